// EmailQualityScanningTest.cpp - the validator's tag, attribute and font-family scans.
#include "checks/EmailQualityValidator.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace postlark {
namespace {

// Each scan's results written as one line per tag, so a table row states them in full.
std::string describeImages(std::string_view html) {
    // Fields are joined by " | " and each tag ends its line with a newline. An empty src therefore
    // shows as two spaces between the bars, as in the SrcsetIsNoSource row, and no tags at all
    // give an empty string.
    std::string text;
    for (const auto& tag : EmailQualityValidator::imageTags(html))
        text += std::string(tag.rawTag) + " | " + std::string(tag.src) + " | " + (tag.hasAlt ? "alt" : "-") +
                "\n";
    return text;
}

std::string describeAnchors(std::string_view html) {
    std::string text;
    // An anchor line carries only the raw tag and its href. A tag such as <abbr>, which anchorTags
    // reports without an href, gets an empty second field.
    for (const auto& tag : EmailQualityValidator::anchorTags(html))
        text += std::string(tag.rawTag) + " | " + std::string(tag.href) + "\n";
    return text;
}

std::string describeFonts(std::string_view html) {
    std::string text;
    // Values are written one per line exactly as returned, so a row's expected text also pins
    // where each value ends.
    for (std::string_view value : EmailQualityValidator::fontFamilyValues(html))
        text += std::string(value) + "\n";
    return text;
}

// One table row: name becomes the test's name, scan chooses which describe function runs, html is
// its input and expected is the exact text it must return.
struct ScanCase {
    const char* name;
    std::string (*scan)(std::string_view);
    const char* html;
    const char* expected;
};

// gtest finds this PrintTo by argument-dependent lookup and uses it to label a failing row with
// its name and its quoted HTML.
void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << c.name << ": " << testing::PrintToString(std::string(c.html));
}

// Rows pin down the choices a scan makes: which of two source attributes wins, that an alt with a
// value counts while a bare alt does not, and that tags inside comments and scripts are still
// found.
const ScanCase scanCases[] = {
    {"UpperCaseImage", describeImages, R"(<IMG SRC="a.png">)", "<IMG SRC=\"a.png\"> | a.png | -\n"},
    {"EmptyAltCounts", describeImages, R"(<img src=x alt="">)", "<img src=x alt=\"\"> | x | alt\n"},
    {"AltWithoutValue", describeImages, "<img src=x alt>", "<img src=x alt> | x | -\n"},
    {"UnquotedSource", describeImages, "<img src=pic.png width=1>",
     "<img src=pic.png width=1> | pic.png | -\n"},
    {"DataSrcFirstWins", describeImages, "<img data-src='lazy.png' src='real.png'>",
     "<img data-src='lazy.png' src='real.png'> | lazy.png | -\n"},
    {"SrcsetIsNoSource", describeImages, "<img srcset=\"a 1x\">", "<img srcset=\"a 1x\"> |  | -\n"},
    {"DataAltCountsAsAlt", describeImages, "<img src=a data-alt=b>", "<img src=a data-alt=b> | a | alt\n"},
    {"LongSFoldsToS", describeImages, "<img \xC5\xBFrc=x>", "<img \xC5\xBFrc=x> | x | -\n"},
    {"OverTwoLines", describeImages, "<img\nsrc=\"a\" alt=b>", "<img\nsrc=\"a\" alt=b> | a | alt\n"},
    {"OpenerInsideTag", describeImages, "<img <img src=a>", "<img <img src=a> | a | -\n"},
    {"SpacesAroundEquals", describeImages, "<img src \xC2\xA0= \"s\">",
     "<img src \xC2\xA0= \"s\"> | s | -\n"},
    {"AbbrIsAnAnchor", describeAnchors, "<abbr title=x>y</abbr><a href=\"/p\">q</a>",
     "<abbr title=x> | \n<a href=\"/p\"> | /p\n"},
    {"AnchorOverTwoLines", describeAnchors, "<A\nHREF='x'>", "<A\nHREF='x'> | x\n"},
    {"InsideCommentAndScript", describeAnchors, "<!-- <a href=c> --><script>'<a href=s>'</script>",
     "<a href=c> | c\n<a href=s> | s\n"},
    {"InlineStyleRunsToLineEnd", describeFonts, "<p style=\"font-family: Arial\">Hi</p> there\nnext",
     "Arial\">Hi</p> there\n"},
    {"QuotedStackStaysWhole", describeFonts, "font-family: 'Helvetica Neue', Arial; color: red",
     "'Helvetica Neue', Arial\n"},
    {"SeveralDeclarations", describeFonts, "FONT-FAMILY :Georgia;\nfont-family:\tmonospace ;",
     "Georgia\nmonospace\n"},
};

class EmailQualityScanning : public testing::TestWithParam<ScanCase> {};

TEST_P(EmailQualityScanning, FindsTheTagsAndValues) {
    // The whole described text is compared, so a missing, extra or reordered tag fails the row.
    EXPECT_EQ(GetParam().scan(GetParam().html), GetParam().expected);
}

// Each row's name becomes the test name, so names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Rows, EmailQualityScanning, testing::ValuesIn(scanCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EmailQualityScanning, AttributeValueForms) {
    struct Row {
        const char* name;
        const char* tag;
        std::optional<std::string> value;
    };
    // An attribute with an empty quoted value gives an empty string. An attribute written with no
    // '=', or matching only as the prefix of a longer name such as hreflang, gives nullopt.
    const Row rows[] = {
        {"href", R"(<a href="x y">)", "x y"}, {"href", "<a href=''>", ""},
        {"href", "<a href = bare>", "bare"},  {"href", "<a hreflang=en>", std::nullopt},
        {"href", "<a href>", std::nullopt},   {"src", "<img SRC='q'>", "q"},
        {"title", "<abbr title=\"t\">", "t"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tag);
        auto value = EmailQualityValidator::attributeValue(row.name, row.tag);
        // The result is turned into optional<string> before comparing, whatever type
        // attributeValue holds its value in.
        EXPECT_EQ(value ? std::optional<std::string>(*value) : std::nullopt, row.value);
    }
}

} // namespace
} // namespace postlark
