#pragma once

namespace nivora {

// Where the creation of a plan is, in the order the phases are reported: the
// controller reports the first three, the plan builder the last.
enum class PlanCreationPhase { loadingAssets, generating, saving, opening };

} // namespace nivora
