#pragma once

// The transactions that the crash writer commits, one after another, and
// that the crash test replays to know what the store must hold.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/store/database_format.h"
#include "engine/json_access.h"

namespace nivora::test {

struct WorkloadChange {
    std::string store;
    std::string key;
    std::optional<Json> value; // none removes the record
};

using StoreState = std::map<std::pair<std::string, std::string>, Json>;

// Transaction `n` (from 1). Its last change always sets the session to n, so
// the stored session tells how many transactions were committed whole.
inline std::vector<WorkloadChange> workloadTransaction(int n)
{
    std::string text;
    for (int i = 0; i < (n % 4 + 1) * 40; ++i)
        text += "بِسْمِ اللَّهِ ";
    std::vector<WorkloadChange> changes;
    changes.push_back({"plans", "p" + std::to_string(n % 7), Json{{"n", n}, {"text", text}}});
    if (n % 3 == 0)
        changes.push_back({"plan_progress", "q" + std::to_string(n / 3 % 5), std::nullopt});
    else
        changes.push_back({"plan_progress", "q" + std::to_string(n % 5), Json{{"current_index", n}}});
    changes.push_back({"meta", "session", Json{{"n", n}}});
    return changes;
}

inline void applyChange(StoreState &state, const WorkloadChange &change)
{
    if (change.value)
        state[{change.store, change.key}] = *change.value;
    else
        state.erase({change.store, change.key});
}

inline StoreState workloadStateAfter(int transactions)
{
    StoreState state;
    for (int n = 1; n <= transactions; ++n) {
        for (const WorkloadChange &change : workloadTransaction(n))
            applyChange(state, change);
    }
    return state;
}

} // namespace nivora::test
