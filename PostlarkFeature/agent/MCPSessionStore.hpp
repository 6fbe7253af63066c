// MCPSessionStore.hpp - the agent endpoint's issued and live session ids.
#pragma once

#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// The session ids of the agent endpoint, in issue order and as the set still live, at most
/// `capacity` of them: issuing one more evicts the oldest. Built empty by each start of the HTTP API
/// listener, so sessions do not survive a restart.
///
/// Shared by every connection of a run and safe to use from any thread: each operation takes `lock`
/// once, for that operation only. Invariant whenever `lock` is free: `order` and `live` hold the
/// same ids, each once, at most `capacity`. Never fails (short of memory).
struct MCPSessionStore {
    static constexpr std::size_t capacity = 64;

    std::mutex lock;
    std::vector<std::string> order;
    std::set<std::string> live;

    /// A new random id (lower-case UUID text), already live.
    std::string issueSession();
    /// Ends the session; whether it was live.
    bool removeSession(std::string_view id);
    /// Whether the id (compared exactly) is live.
    bool contains(std::string_view id);
};

} // namespace postlark
