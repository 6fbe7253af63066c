// MCPSessionStoreTest.cpp - issuing, evicting and removing agent session ids, also from many threads.
#include "agent/MCPSessionStore.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace postlark {
namespace {

// Reads the store's internals under its own lock. order must hold no duplicates and exactly the
// ids in live, and live must stay within capacity.
void expectInvariant(MCPSessionStore& store) {
    std::lock_guard guard(store.lock);
    std::set<std::string> ordered(store.order.begin(), store.order.end());
    EXPECT_EQ(ordered.size(), store.order.size()) << "an id appears twice in the issue order";
    EXPECT_EQ(ordered, store.live);
    EXPECT_LE(store.live.size(), MCPSessionStore::capacity);
}

// An id has 36 characters, with dashes at offsets 8, 13, 18 and 23 and lower-case hex everywhere
// else. contains compares exactly, so the upper-case form is not found.
TEST(MCPSessionStoreTest, IdsAreLowerCaseUUIDTexts) {
    MCPSessionStore store;
    auto id = store.issueSession();
    ASSERT_EQ(id.size(), 36u);
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(id[i], '-');
        else
            EXPECT_TRUE((id[i] >= '0' && id[i] <= '9') || (id[i] >= 'a' && id[i] <= 'f')) << id;
    }
    EXPECT_TRUE(store.contains(id));
    std::string upper = id;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_FALSE(store.contains(upper)) << "ids compare exactly";
    EXPECT_NE(store.issueSession(), id);
}

// After 65 ids are issued, only the first is gone. Eviction follows issue order, and removeSession
// returns true only for a live id: false once removed, false for an evicted one.
TEST(MCPSessionStoreTest, TheSixtyFifthIdEvictsTheOldest) {
    MCPSessionStore store;
    std::vector<std::string> ids;
    for (int i = 0; i < 65; ++i)
        ids.push_back(store.issueSession());
    EXPECT_FALSE(store.contains(ids[0]));
    for (int i = 1; i < 65; ++i)
        EXPECT_TRUE(store.contains(ids[i])) << i;
    expectInvariant(store);

    // A removed id leaves room: the next one evicts nothing.
    EXPECT_TRUE(store.removeSession(ids[10]));
    EXPECT_FALSE(store.removeSession(ids[10]));
    EXPECT_FALSE(store.removeSession(ids[0]));
    // Removing an id freed a slot, so this issue keeps ids[1], now the oldest survivor.
    auto next = store.issueSession();
    EXPECT_TRUE(store.contains(ids[1]));
    EXPECT_TRUE(store.contains(next));
    expectInvariant(store);
}

// Eight threads each issue 500 ids, removing some and querying others. After 4000 issues the store
// must be full and still consistent.
TEST(MCPSessionStoreTest, ConcurrentIssuingAndRemovingKeepsTheInvariant) {
    MCPSessionStore store;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&store, t] {
            std::vector<std::string> mine;
            for (int i = 0; i < 500; ++i) {
                mine.push_back(store.issueSession());
                if ((i + t) % 3 == 0)
                    store.removeSession(mine[mine.size() / 2]);
                store.contains(mine.front());
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    expectInvariant(store);
    std::lock_guard guard(store.lock);
    EXPECT_EQ(store.live.size(), MCPSessionStore::capacity);
}

} // namespace
} // namespace postlark
