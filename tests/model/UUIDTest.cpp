// UUIDTest.cpp - UUID text form and parsing.
#include "model/UUID.hpp"

#include <gtest/gtest.h>

#include <set>

namespace postlark {
namespace {

// A random id's text is 36 characters: 32 hex digits and 4 hyphens.
TEST(UUID, TextFormIsUpperCaseAndRoundTrips) {
    auto id = UUID::random();
    auto text = id.string();
    ASSERT_EQ(text.size(), 36u);
    // Index 14 is the first character of the third group: 8 digits, a hyphen, 4 digits and another
    // hyphen come before it.
    EXPECT_EQ(text[14], '4') << "version 4";
    for (char c : text)
        EXPECT_FALSE(c >= 'a' && c <= 'z') << text;
    EXPECT_EQ(UUID::parse(text), id);
}

TEST(UUID, ParseAcceptsEitherCaseAndRejectsMalformed) {
    auto lower = UUID::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->string(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    // Rejected inputs are empty text, no hyphens, 35 and 37 characters, a plus in place of a
    // hyphen, and a non-hex first character.
    for (const char* bad : {"", "0A1B2C3D4E5F4A6B8C7D9E0F1A2B3C4D", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4",
                            "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4DX", "0A1B2C3D-4E5F-4A6B-8C7D+9E0F1A2B3C4D",
                            "GA1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(UUID::parse(bad));
    }
}

TEST(UUID, RandomIdsDiffer) {
    // std::set needs an ordering on UUID. A set of 1000 means no two generated ids compared equal.
    std::set<UUID> seen;
    for (int i = 0; i < 1000; ++i)
        seen.insert(UUID::random());
    EXPECT_EQ(seen.size(), 1000u);
}

} // namespace
} // namespace postlark
