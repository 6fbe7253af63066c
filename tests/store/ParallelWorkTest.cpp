// ParallelWorkTest.cpp - every index once, nested and concurrent calls, kept order and failures.
#include "store/ParallelWork.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

namespace postlark {
namespace {

struct EachCase {
    const char* name;
    std::size_t count;
    std::size_t minimumPerThread;
    ParallelWork::Load load;
};

class ParallelWorkEach : public testing::TestWithParam<EachCase> {};

TEST_P(ParallelWorkEach, RunsEveryIndexExactlyOnce) {
    const EachCase& row = GetParam();
    std::vector<std::atomic<int>> runs(row.count);
    ParallelWork::forEach(
        row.count, [&](std::size_t i) { runs[i].fetch_add(1); }, row.minimumPerThread, row.load);
    for (std::size_t i = 0; i < row.count; ++i)
        ASSERT_EQ(runs[i].load(), 1) << "index " << i;
}

INSTANTIATE_TEST_SUITE_P(Table, ParallelWorkEach,
                         testing::Values(EachCase{"Empty", 0, 1, ParallelWork::Load::cpu},
                                         EachCase{"OneItem", 1, 1, ParallelWork::Load::io},
                                         EachCase{"BelowOneThreadsShare", 100, 128, ParallelWork::Load::cpu},
                                         EachCase{"ManySmallPieces", 10000, 1, ParallelWork::Load::io},
                                         EachCase{"CPUBound", 5000, 16, ParallelWork::Load::cpu}),
                         [](const auto& info) { return std::string(info.param.name); });

// A helper still queued behind busy ones must never be waited for: calls made from inside work,
// and from many threads at once, all return.
TEST(ParallelWork, NestedAndConcurrentCallsAllFinish) {
    std::atomic<std::size_t> total{0};
    auto outer = [&] {
        ParallelWork::forEach(
            64,
            [&](std::size_t) {
                ParallelWork::forEach(
                    64, [&](std::size_t) { total.fetch_add(1); }, 1, ParallelWork::Load::io);
            },
            1, ParallelWork::Load::io);
    };
    std::vector<std::thread> callers;
    for (int t = 0; t < 8; ++t)
        callers.emplace_back(outer);
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(total.load(), 8u * 64u * 64u);
}

TEST(ParallelWork, SelectKeepsOrderAndRethrowsAfterEveryItemRan) {
    std::vector<int> items(2000);
    std::iota(items.begin(), items.end(), 0);
    EXPECT_EQ(ParallelWork::select(
                  items, [](int i) { return i % 3 == 0; }, 16),
              [&] {
                  std::vector<int> expected;
                  for (int i : items)
                      if (i % 3 == 0)
                          expected.push_back(i);
                  return expected;
              }());

    std::atomic<int> ran{0};
    EXPECT_THROW(ParallelWork::select(
                     items,
                     [&](int i) {
                         ran.fetch_add(1);
                         if (i == 7)
                             throw std::runtime_error("unreadable");
                         return true;
                     },
                     16),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 2000);
}

} // namespace
} // namespace postlark
