// MCPSessionStore.hpp - the agent endpoint's issued and live session ids.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace postlark {

/// The session ids of the agent endpoint, in issue order and as the set still live. Built empty by
/// each start of the HTTP API listener, so sessions do not survive a restart. Shared by every
/// connection of a run; `lock` guards both members.
struct MCPSessionStore {
    std::mutex lock;
    std::vector<std::string> order;
    std::set<std::string> live;
};

} // namespace postlark
