// CaseFoldingTest.cpp - Unicode default lower-casing.
#include "text/CaseFolding.hpp"

#include <gtest/gtest.h>

namespace postlark {
namespace {

TEST(CaseFolding, LowercasesWithTheRootLocale) {
    // Each pair is input bytes and the expected UTF-8 output. Some rows change byte length, so the
    // output is not a same-length mapping of the input.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"Invoice-2024_A@B.c", "invoice-2024_a@b.c"},
        {"\xC3\x80\xC3\x89\xC3\x8E", "\xC3\xA0\xC3\xA9\xC3\xAE"}, // ÀÉÎ
        {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"}, // ΣΑΣ: final sigma
        {"I\xC4\xB0", "ii\xCC\x87"},                              // no Turkish rules
        {"\xE2\x84\xAA", "k"},                                    // Kelvin sign
        {"A\xFF", "a\xEF\xBF\xBD"},                               // ill-formed byte repaired
    };
    for (const auto& [input, expected] : cases) {
        // PrintToString escapes the raw bytes, so a failing row shows which multi-byte input it
        // was.
        SCOPED_TRACE(testing::PrintToString(input));
        EXPECT_EQ(CaseFolding::lowercased(input), expected);
    }
    // "Works" is one letter longer, so it must not compare equal whatever the case.
    EXPECT_TRUE(CaseFolding::equalIgnoringCase("Work", "wORK"));
    EXPECT_FALSE(CaseFolding::equalIgnoringCase("Work", "Works"));
}

} // namespace
} // namespace postlark
