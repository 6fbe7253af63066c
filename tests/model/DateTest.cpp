// DateTest.cpp - the fixed-format date texts the records write.
#include "model/Date.hpp"

#include <gtest/gtest.h>

namespace postlark {
namespace {

TEST(DateTest, ISO8601DropsTheFractionInUTC) {
    EXPECT_EQ(Date::fromUnix(0.999).iso8601(), "1970-01-01T00:00:00Z");
    EXPECT_EQ(Date::fromUnix(-0.5).iso8601(), "1969-12-31T23:59:59Z");
}

} // namespace
} // namespace postlark
