// MCPSessionStore.cpp - the agent endpoint's issued and live session ids.
#include "agent/MCPSessionStore.hpp"

#include "model/UUID.hpp"
#include "text/CaseFolding.hpp"

#include <algorithm>

namespace postlark {

std::string MCPSessionStore::issueSession() {
    // The id is created and lower-cased before the lock is taken, so the lock covers only the two
    // containers.
    std::string id = CaseFolding::asciiLowercased(UUID::random().string());
    std::lock_guard guard(lock);
    live.insert(id);
    order.push_back(id);
    // Evicts from the front of issue order. The 65th id issued drops the first from both `order`
    // and `live`, which keeps the two in step at 64.
    while (order.size() > capacity) {
        live.erase(order.front());
        order.erase(order.begin());
    }
    return id;
}

bool MCPSessionStore::removeSession(std::string_view id) {
    std::lock_guard guard(lock);
    auto found = live.find(std::string(id));
    if (found == live.end())
        return false;
    live.erase(found);
    // The id is removed from `order` only after it was found in `live`. Each id is held once, so
    // this erases one entry.
    std::erase(order, id);
    return true;
}

bool MCPSessionStore::contains(std::string_view id) {
    std::lock_guard guard(lock);
    return live.contains(std::string(id));
}

} // namespace postlark
