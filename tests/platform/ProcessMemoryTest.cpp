// ProcessMemoryTest.cpp - the resident memory figure from /proc/self/statm.
#include "platform/ProcessMemory.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace postlark {
namespace {

// The second statm field counts resident pages. For example, 300 pages × 4096 bytes = 1228800. A
// missing, non-numeric or negative field, a zero page size, or a product that overflows gives 0.
TEST(ProcessMemory, ResidentPagesTimesPageSize) {
    struct Row {
        std::string statm;
        long pageSize;
        std::int64_t expected;
    };
    for (const Row& row : {
             Row{"2500 300 120 10 0 900 0\n", 4096, 300 * 4096},
             Row{"2500 300", 16384, 300 * 16384},
             Row{"", 4096, 0},
             Row{"2500", 4096, 0},
             Row{"2500 x 120", 4096, 0},
             Row{"2500 -3 120", 4096, 0},
             Row{"2500 300 120", 0, 0},
             Row{"1 9223372036854775807 0", 4096, 0},
         }) {
        SCOPED_TRACE(row.statm);
        EXPECT_EQ(ProcessMemory::residentBytes(row.statm, row.pageSize), row.expected);
    }
}

// On the live process the figure is positive and a whole number of pages.
TEST(ProcessMemory, ThisProcessIsResidentInWholePages) {
    const std::int64_t resident = ProcessMemory::residentBytes();
    EXPECT_GT(resident, 0);
    EXPECT_EQ(resident % ::sysconf(_SC_PAGESIZE), 0);
}

} // namespace
} // namespace postlark
