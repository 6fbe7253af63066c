// URLDetectorTest.cpp - web addresses found in plain text.
#include "text/URLDetector.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace postlark {
namespace {

// Runs the plain-text link detector over named table cases and checks both the list of URLs it
// reports and that each match's begin and end still point at the text as written. A case's name
// becomes both the generated test name and its printed description, through PrintTo and the naming
// lambda at the end of the instantiation. A last test feeds one link followed by two million
// trailing characters to check that trimming them finishes.
struct DetectorCase {
    const char* name;
    std::string text;
    std::vector<std::string> urls;
};

// Found by argument-dependent lookup from gtest's printer, so a failing case shows its name and
// quoted text rather than the struct's raw bytes.
void PrintTo(const DetectorCase& c, std::ostream* os) {
    *os << c.name << ": " << testing::PrintToString(c.text);
}

class URLDetection : public testing::TestWithParam<DetectorCase> {};

TEST_P(URLDetection, FindsTheLinks) {
    const DetectorCase& c = GetParam();
    std::vector<std::string> urls;
    for (const URLDetector::Match& match : URLDetector::matches(c.text)) {
        urls.push_back(match.url);
        // The range is where the link stands in the text ("www." links gain their scheme).
        std::string written = c.text.substr(match.begin, match.end - match.begin);
        EXPECT_TRUE(match.url == written || match.url == "http://" + written) << match.url;
    }
    // Comparing whole vectors also checks order and that nothing extra is found.
    EXPECT_EQ(urls, c.urls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, URLDetection,
    testing::Values(
        DetectorCase{"SchemesInAnyCase",
                     "see http://a.example/x and HTTPS://B.example/Y?q=1&r=2#f",
                     {"http://a.example/x", "HTTPS://B.example/Y?q=1&r=2#f"}},
        DetectorCase{"TrailingPunctuationDropped",
                     "Go to https://a.example/reset. Or https://b.example/x?, then https://c.example/';",
                     {"https://a.example/reset", "https://b.example/x", "https://c.example/"}},
        DetectorCase{
            "InnerPunctuationKept", "https://a.example/a.b,c;d:e!f?g", {"https://a.example/a.b,c;d:e!f?g"}},
        DetectorCase{"UnpairedClosersDropped",
                     "(see https://a.example/x) [https://b.example/y]",
                     {"https://a.example/x", "https://b.example/y"}},
        DetectorCase{"PairedBracketsKept",
                     "https://a.example/wiki/Foo_(bar) and (https://b.example/[1]).",
                     {"https://a.example/wiki/Foo_(bar)", "https://b.example/[1]"}},
        DetectorCase{
            "EndsAtSpaceControlAngleAndQuote",
            "<https://a.example/x>\"https://b.example/y\"\thttps://c.example/z\x01w "
            "https://d.example/\xC2\xA0tail",
            {"https://a.example/x", "https://b.example/y", "https://c.example/z", "https://d.example/"}},
        DetectorCase{"NonASCIIKept", "https://a.example/caf\xC3\xA9 x", {"https://a.example/caf\xC3\xA9"}},
        DetectorCase{"WWWCompleted",
                     "www.example.com/a, WWW.B.example.",
                     {"http://www.example.com/a", "http://WWW.B.example"}},
        DetectorCase{"WWWAfterWordCharacterIgnored", "awww.example.com caf\xC3\xA9www.x.example", {}},
        DetectorCase{"WWWAfterPunctuation", "(www.example.com)", {"http://www.example.com"}},
        DetectorCase{"MailAddressesAreNotLinks", "ann@example.com, mailto:bob@example.com", {}},
        DetectorCase{"OtherSchemesAreNotLinks", "ftp://a.example tel:+123 file:///etc", {}},
        DetectorCase{"BareSchemeIsNoLink", "http:// https://. www. and", {}},
        DetectorCase{"SchemeInsideWordStillStarts", "xhttps://a.example", {"https://a.example"}}),
    [](const testing::TestParamInfo<DetectorCase>& info) { return std::string(info.param.name); });

TEST(URLDetection, LongRunsStayLinear) {
    // A link ending in a million unpaired closing brackets and dots only has to finish (counting the
    // brackets again for each dropped character would be quadratic).
    std::string closers = "https://a.example/" + std::string(1'000'000, ')') + std::string(1'000'000, '.');
    // All brackets are unpaired and all dots trail, so every one of the two million characters is
    // trimmed and exactly one match remains.
    ASSERT_EQ(URLDetector::matches(closers).size(), 1u);
    EXPECT_EQ(URLDetector::matches(closers)[0].url, "https://a.example/");
}

} // namespace
} // namespace postlark
