// PlainTextHTMLTest.cpp - plain-text bodies turned into preview paragraphs, checked against ICU.
#include "text/PlainTextHTML.hpp"

#include "text/ICURegex.hpp"
#include "text/UnicodeSets.hpp"

#include "RepeatedText.hpp"

#include <gtest/gtest.h>

#include <random>

namespace postlark {
namespace {

// One table row: instance name, plain-text body, and the exact preview HTML expected.
struct ConversionCase {
    const char* name;
    std::string body;
    std::string html;
};

void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << c.name;
}

// The opening tag of each paragraph, shared by the expected rows and the reference conversion.
const std::string para = "<p style=\"margin: 0 0 1em 0;\">";

const ConversionCase conversionCases[] = {
    {"SingleWord", "hello", para + "hello</p>"},
    {"TwoParagraphs", "one\ntwo\n\n\nthree", para + "one<br>two</p>" + para + "three</p>"},
    {"MarkerKeepsBody", "  <b>x</b> <p>see www.a.com\n\n", "<b>x</b> <p>see www.a.com"},
    {"EveryMarker", "a<div>b", "a<div>b"},
    {"BrMarkerWithoutClose", "x<br", "x<br"},
    {"DocumentWithoutMarkers", "<html><body><span>Hi</span> there</body></html>", para + "Hi there</p>"},
    {"UpperCaseParagraphStripped", "<P>Hi</P>", para + "Hi</p>"},
    {"WwwGetsScheme", "see www.example.com now",
     para + "see <a href=\"http://www.example.com\">www.example.com</a> now</p>"},
    {"HttpsLinked", "go https://a.b/c?d=1",
     para + "go <a href=\"https://a.b/c?d=1\">https://a.b/c?d=1</a></p>"},
    {"TrailingStopAndParenTaken", "(http://a.b/x).",
     para + "(<a href=\"http://a.b/x).\">http://a.b/x).</a></p>"},
    {"UpperCaseSchemeNotLinked", "HTTP://A.B WWW.C.D", para + "HTTP://A.B WWW.C.D</p>"},
    {"BlankLinesOnly", " \n\n \n\n\t", ""},
    {"EmptyBody", "", ""},
    {"LoneLessThanAndAmpersandStay", "a < b & c", para + "a < b & c</p>"},
    {"BoldTagRemoved", "a <b>bold</b> word", para + "a bold word</p>"},
    {"SchemeWithoutAddress", "http:// x", para + "http:// x</p>"},
    {"UnclosedTagBeforeAddressStays", "<a href=\"www.x.y",
     para + "<a href=\"<a href=\"http://www.x.y\">www.x.y</a></p>"},
    {"IllFormedBytesStayInAddress", "www.a\xFF\xFE b",
     para + "<a href=\"http://www.a\xFF\xFE\">www.a\xFF\xFE</a> b</p>"},
    {"NoBreakSpaceEndsAddress", "www.a.b\xC2\xA0z",
     para + "<a href=\"http://www.a.b\">www.a.b</a>\xC2\xA0z</p>"},
};

class PlainTextHTMLConversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(PlainTextHTMLConversion, GivesThePreviewHTML) {
    EXPECT_EQ(PlainTextHTML::convert(GetParam().body), GetParam().html);
}

INSTANTIATE_TEST_SUITE_P(Bodies, PlainTextHTMLConversion, testing::ValuesIn(conversionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The conversion written with the regular expressions it stands in for, as the reference.
std::string convertWithRegex(std::string_view body) {
    // Tags are removed with nothing in their place, so "a <b>bold</b> word" keeps its single
    // spaces.
    static const ICURegex tags("<[^>]+>");
    static const ICURegex links("(https?://[^\\s<>\"]+|www\\.[^\\s<>\"]+)");
    static const ICURegex wwwTargets("<a href=\"www\\.");
    std::string text(UnicodeSets::trimmed(body));
    // The markers are checked on the trimmed body, before tags are stripped. Any one of them
    // returns that body unchanged.
    for (const char* marker : {"<p>", "<div>", "<br", "<table", "<img"}) {
        if (text.find(marker) != std::string::npos)
            return text;
    }
    text = tags.replaceAll(text, "");
    // The anchor is built from the matched text itself, which goes into both the href and the
    // visible text.
    text = links.replaceAll(text, [&](const RegexMatch& m) {
        const std::string address(m.text(text));
        return "<a href=\"" + address + "\">" + address + "</a>";
    });
    text = wwwTargets.replaceAll(text, "<a href=\"http://www.");
    std::string out;
    std::size_t start = 0;
    while (true) {
        // Paragraphs split at each "\n\n". In "one\ntwo\n\n\nthree", the first block is "one\ntwo"
        // and the rest, "\nthree", trims to "three".
        const std::size_t split = text.find("\n\n", start);
        // When no split is left, the count passed to substr runs past the end; substr clamps it,
        // and the block is the rest of the text.
        const std::string_view block =
            UnicodeSets::trimmed(std::string_view(text).substr(start, split - start));
        // Blocks that trim to nothing add no paragraph, so a body of blank lines gives "".
        if (!block.empty()) {
            std::string lines(block);
            // Each line feed inside a block becomes "<br>". The search resumes at the same index,
            // which now holds "<", not a line feed.
            for (std::size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at))
                lines.replace(at, 1, "<br>");
            out += para + lines + "</p>";
        }
        if (split == std::string::npos)
            return out;
        // Skips both line feeds of the split. A third line feed starts the next block and is
        // trimmed away.
        start = split + 2;
    }
}

TEST(PlainTextHTML, MatchesTheRegularExpressionsOnRandomBodies) {
    const std::vector<std::string> pieces = {
        "<",        ">",    "\"",      " ",   "\n",  "\t", "a",        ".",
        "/",        ":",    "h",       "t",   "p",   "s",  "w",        "http://",
        "https://", "www.", "<p>",     "<b>", "<P>", "\r", "\xC2\xA0", "\xE2\x80\xA8",
        "\xC2\x85", "\x0B", "\xC3\xA9"};
    // A fixed seed gives the same 6000 bodies on each run, each of zero to fifteen pieces.
    std::mt19937 random(2026);
    for (int n = 0; n < 6000; ++n) {
        std::string body;
        const std::size_t length = random() % 16;
        for (std::size_t i = 0; i < length; ++i)
            body += pieces[random() % pieces.size()];
        ASSERT_EQ(PlainTextHTML::convert(body), convertWithRegex(body)) << testing::PrintToString(body);
    }
}

TEST(PlainTextHTML, HostileBodiesComplete) {
    // Quadratic for the regular expressions; these only have to finish.
    using testing_support::repeatedTo;
    const std::string openers = repeatedTo("<", 1'000'000);
    // With no ">", nothing is a tag, so the whole run lands in one paragraph unchanged.
    EXPECT_EQ(PlainTextHTML::convert(openers), para + openers + "</p>");
    const std::string schemes = repeatedTo("http://", 1'000'000);
    // The run of schemes is one address, since ":" and "/" are address characters. Wrapping adds 9
    // bytes for '<a href="', 2 for '">' and 4 for "</a>", plus 4 for "</p>": 19 beyond the
    // paragraph tag and the address written twice.
    EXPECT_EQ(PlainTextHTML::convert(schemes).size(), 2 * schemes.size() + para.size() + 19);
}

} // namespace
} // namespace postlark
