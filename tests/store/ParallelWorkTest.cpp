// ParallelWorkTest.cpp - every index once, nested and concurrent calls, kept order and failures.
#include "store/ParallelWork.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <numeric>
#include <ostream>
#include <stdexcept>
#include <string>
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

// Each index has its own atomic counter, so concurrent increments from helper threads do not race.
// A count other than 1 means an index was skipped or run twice. With a count of 0 the vector is
// empty and the loop checks nothing, so that row only checks that forEach returns.
TEST_P(ParallelWorkEach, RunsEveryIndexExactlyOnce) {
    const EachCase& row = GetParam();
    // The vector is sized once up front and never resized, since std::atomic can be neither copied
    // nor moved.
    std::vector<std::atomic<int>> runs(row.count);
    // The arguments are, in order: the index count, the work for one index, the row's per-thread
    // minimum and its load kind.
    ParallelWork::forEach(
        row.count, [&](std::size_t i) { runs[i].fetch_add(1); }, row.minimumPerThread, row.load);
    for (std::size_t i = 0; i < row.count; ++i)
        ASSERT_EQ(runs[i].load(), 1) << "index " << i;
}

// The rows are: no items; one item; 100 items against a minimum of 128, fewer than one thread's
// share; 10000 items at a minimum of 1; and 5000 CPU-bound items at 16. The generator turns each
// row's name into the test suffix, so a name must stay a valid identifier.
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
    // Counts every inner index across all callers. The expected total is 8 callers × 64 outer × 64
    // inner = 32768.
    std::atomic<std::size_t> total{0};
    auto outer = [&] {
        ParallelWork::forEach(
            64,
            [&](std::size_t) {
                // The inner forEach runs inside the outer call's work, possibly on a helper thread
                // of the outer call.
                ParallelWork::forEach(
                    64, [&](std::size_t) { total.fetch_add(1); }, 1, ParallelWork::Load::io);
            },
            1, ParallelWork::Load::io);
    };
    // Eight threads run the same nested call at once, so every forEach competes for the same
    // helpers.
    std::vector<std::thread> callers;
    for (int t = 0; t < 8; ++t)
        callers.emplace_back(outer);
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(total.load(), 8u * 64u * 64u);
}

// One selectInto row: a half-open range [begin, end) of items, the chunk size passed through, and
// the most entries the result may hold.
struct SelectCase {
    const char* name;
    std::size_t begin;
    std::size_t end;
    std::size_t chunk;
    std::size_t limit;
};

// gtest prints the row by its name alone when a case fails, rather than dumping the struct's
// bytes.
void PrintTo(const SelectCase& selectCase, std::ostream* out) {
    *out << selectCase.name;
}

class ParallelWorkSelect : public ::testing::TestWithParam<SelectCase> {};

TEST_P(ParallelWorkSelect, KeepsOrderWithinTheRangeUpToTheLimit) {
    const SelectCase& selectCase = GetParam();
    std::vector<int> items(2000);
    std::iota(items.begin(), items.end(), 0);
    // The -1 must survive at the front: selectInto appends to the result rather than replacing it.
    std::vector<int> result{-1}; // what the result held before is kept and counts to the limit
    // The predicate gets the first item index of a chunk and its count, and writes one flag per
    // item into kept. Here it writes 1 for every multiple of 3.
    ParallelWork::selectInto(
        result, items, selectCase.begin, selectCase.end, selectCase.chunk,
        [&](std::size_t first, std::size_t count, char* kept) {
            for (std::size_t i = 0; i < count; ++i)
                kept[i] = items[first + i] % 3 == 0 ? 1 : 0;
        },
        selectCase.limit, 16);
    // The reference is built sequentially, so its order and its cut-off are the ones selectInto
    // must match. For middle_slice_limited (begin 300, limit 100) it holds -1 and then the 99
    // multiples of 3 from 300 to 594.
    std::vector<int> expected{-1};
    for (std::size_t i = selectCase.begin; i < selectCase.end && expected.size() < selectCase.limit; ++i)
        if (items[i] % 3 == 0)
            expected.push_back(items[i]);
    EXPECT_EQ(result, expected);
}

// Chunk 256 over 2000 items gives 7 full chunks (1792 items) and a short last chunk of 208. The
// limited slice stops well before end 1700.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ParallelWorkSelect,
    ::testing::Values(SelectCase{"whole_one_by_one", 0, 2000, 1, std::numeric_limits<std::size_t>::max()},
                      SelectCase{"whole_in_chunks_with_a_short_last", 0, 2000, 256,
                                 std::numeric_limits<std::size_t>::max()},
                      SelectCase{"middle_slice_limited", 300, 1700, 32, 100}),
    [](const ::testing::TestParamInfo<SelectCase>& info) { return std::string(info.param.name); });

TEST(ParallelWork, SelectRethrowsAfterEveryItemRan) {
    std::vector<int> items(2000);
    std::iota(items.begin(), items.end(), 0);
    std::atomic<int> ran{0};
    std::vector<int> result;
    // With chunk 1 each predicate call sees exactly one item, so the throw at item 7 is a single
    // call among 2000.
    EXPECT_THROW(ParallelWork::selectInto(
                     result, items, 0, items.size(), 1,
                     [&](std::size_t first, std::size_t, char* kept) {
                         ran.fetch_add(1);
                         if (items[first] == 7)
                             throw std::runtime_error("unreadable");
                         *kept = 1;
                     },
                     std::numeric_limits<std::size_t>::max(), 16),
                 std::runtime_error);
    // Every one of the 2000 calls ran despite the throw at item 7, so selectInto finishes all
    // chunks before rethrowing.
    EXPECT_EQ(ran.load(), 2000);
}

} // namespace
} // namespace postlark
