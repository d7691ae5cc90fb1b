#pragma once

#include <string>
#include <string_view>

namespace nivora {

// The worker entry of plan generation: a generation request document as JSON
// text in, the generated plan document as JSON text out. It shares nothing
// with its caller, so it may run on any thread. Failures propagate as the
// engine's exceptions (ArgumentError, StateError, FormatError, ...).
std::string generatePlanWorker(std::string_view requestText);

} // namespace nivora
