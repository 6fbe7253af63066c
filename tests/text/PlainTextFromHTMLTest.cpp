// PlainTextFromHTMLTest.cpp - the visible text of HTML, against the replacements it stands in for.
#include "text/PlainTextFromHTML.hpp"

#include "text/ICURegex.hpp"

#include "RepeatedText.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace postlark {
namespace {

// One table row: the instance name, the HTML given, and the plain text expected.
struct TextCase {
    const char* name;
    std::string html;
    std::string text;
};

// Prints only the row name, so gtest failure output names the row and not the raw HTML.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class PlainTextFromHTMLCases : public testing::TestWithParam<TextCase> {};

TEST_P(PlainTextFromHTMLCases, GivesTheVisibleText) {
    EXPECT_EQ(plainTextFromHTML(GetParam().html), GetParam().text);
}

// The rows follow referencePlainText. In "ParagraphWithBreak", "<br>" and "</p>" become line feeds
// before the tag pass turns "<p>" into a space. "</script >" does not close a script, so both tags
// become spaces and "x" stays. "&amp;lt;" becomes "&lt;" and then "<", because "&lt;" is replaced
// after "&amp;". "&amp;nbsp;" keeps "&nbsp;", because "&nbsp;" is replaced before "&amp;".
INSTANTIATE_TEST_SUITE_P(
    Rows, PlainTextFromHTMLCases,
    testing::Values(
        TextCase{"ParagraphWithBreak", "<p>one<br>two</p>", " one\ntwo\n"},
        TextCase{"UpperCaseScriptWithAttributes", "<SCRIPT type=\"x\">var a = 1;</SCRIPT>word", " word"},
        TextCase{"TwoStyles", "<style>a{}</style><style>b{}</style>", "  "},
        TextCase{"Ampersand", "fish &amp; chips", "fish & chips"},
        TextCase{"TwoNonBreakingSpaces", "a&nbsp;&nbsp;b", "a  b"},
        TextCase{"UnclosedLessThan", "1 < 2", "1 < 2"}, TextCase{"LoneGreaterThan", "2 > 1", "2 > 1"},
        TextCase{"EmptyAngleBrackets", "a<>b", "a<>b"},
        TextCase{"NameBeginningWithScript", "<scripted>x</script>y", " y"},
        TextCase{"ClosingTagWithSpace", "<script>x</script >y", " x y"},
        TextCase{"EncodedTagStaysText", "&lt;b&gt;", "<b>"}, TextCase{"DoublyEncoded", "&amp;lt;", "<"},
        TextCase{"EscapedNonBreakingSpaceStays", "&amp;nbsp;", "&nbsp;"},
        TextCase{"OtherEntitiesStay", "&copy; &#169; &AMP;", "&copy; &#169; &AMP;"},
        TextCase{"QuotesAndApostrophes", "&quot;&#39;&apos;", "\"''"},
        TextCase{"HeadingsAndRows", "<h1>T</h1><tr><td>c</td></tr></DIV>", " T\n  c \n\n"},
        TextCase{"CommentIsATag", "a<!-- c -->b", "a b"},
        TextCase{"LongSOpensScript",
                 "<\xC5\xBF"
                 "cript>x</script>y",
                 " y"},
        TextCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

/// The four expressions and seven literal replacements, as ICU and plain finds apply them.
std::string referencePlainText(std::string_view html) {
    // The lazy "[\s\S]*?" ends each script at the first closing tag after it and may cross line
    // feeds. Case-insensitive matching also lets folded characters such as the long s spell the
    // name.
    static const ICURegex script("<script[^>]*>[\\s\\S]*?</script>", UREGEX_CASE_INSENSITIVE);
    static const ICURegex style("<style[^>]*>[\\s\\S]*?</style>", UREGEX_CASE_INSENSITIVE);
    // Break tags become line feeds. Any attributes up to the first ">" go with them.
    static const ICURegex breaks("<(br|/p|/div|/tr|/h[1-6])[^>]*>", UREGEX_CASE_INSENSITIVE);
    // Needs at least one character between the brackets, so "a<>b" and a lone "<" stay as text.
    static const ICURegex tags("<[^>]+>");
    // The order matters. Scripts and styles go first, so their contents vanish instead of
    // surviving as text once the general tag pass strips only their tags. Breaks go before the
    // general pass, or they would become spaces.
    std::string text = script.replaceAll(html, " ");
    text = style.replaceAll(text, " ");
    text = breaks.replaceAll(text, "\n");
    text = tags.replaceAll(text, " ");
    // Applied in this order, each on the output of the one before. A "&nbsp;" made by the "&amp;"
    // pass therefore stays, while a "&lt;" made by it becomes "<".
    const std::array<std::pair<std::string, std::string>, 7> entities{{{"&nbsp;", " "},
                                                                       {"&amp;", "&"},
                                                                       {"&lt;", "<"},
                                                                       {"&gt;", ">"},
                                                                       {"&quot;", "\""},
                                                                       {"&#39;", "'"},
                                                                       {"&apos;", "'"}}};
    // One left-to-right pass per entity. Output is never rescanned for the same entity, so
    // "&amp;amp;" becomes "&amp;" and not "&".
    for (const auto& [entity, replacement] : entities) {
        std::string out;
        std::size_t from = 0;
        // Each search resumes after the last match, so matches never overlap.
        for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, from)) {
            out.append(text, from, at - from).append(replacement);
            from = at + entity.size();
        }
        // Copies the text after the last match, or all of it when there was none.
        text = out.append(text, from);
    }
    return text;
}

TEST(PlainTextFromHTML, MatchesTheExpressionsOnRandomInputs) {
    // Pieces that make tags and entities likely, with characters that fold to ASCII as ICU folds
    // them (long s, the Kelvin sign) and a non-ASCII letter.
    const std::vector<std::string> pieces = {
        "<",        ">",       "/",         " ",      "\n",       "s",    "S",        "c",
        "r",        "i",       "p",         "t",      "y",        "l",    "e",        "b",
        "d",        "v",       "h",         "1",      "7",        "k",    "\xC5\xBF", "\xE2\x84\xAA",
        "\xC3\xA9", "<script", "</script>", "<STYLE", "</style>", "<br",  "</p",      "</div",
        "</tr",     "</h2",    "&",         "&amp;",  "&lt;",     "&gt;", "&nbsp;",   "&quot;",
        "&#39;",    "&apos;",  "amp;",      "lt;"};
    // A fixed seed gives the same 5000 inputs on every run.
    std::mt19937 random(9171);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    // Inputs of zero to fourteen pieces. Whole fragments such as "<script" and "&amp;" make real
    // tags and entities common.
    std::uniform_int_distribution<int> length(0, 14);
    for (int n = 0; n < 5000; ++n) {
        std::string input;
        for (int i = length(random); i > 0; --i)
            input += pieces[pick(random)];
        ASSERT_EQ(plainTextFromHTML(input), referencePlainText(input)) << "input: " << input;
    }
}

// 10u << 20 is 10,485,760 bytes of repeated "<script x".
TEST(PlainTextFromHTML, UnclosedScriptOfTenMegabytesCompletes) {
    // Each "<script" without a closing tag rescans the rest of the text as an expression; the
    // scanner passes over it once. A quadratic pass would not finish within the test's time.
    const std::string html = testing_support::repeatedTo("<script x", 10u << 20);
    const std::string text = plainTextFromHTML(html);
    // The input has no ">" at all, so no tag, element or break can match, and the text keeps its
    // length.
    EXPECT_EQ(text.size(), html.size());
    EXPECT_EQ(text.substr(0, 9), "<script x");
}

} // namespace
} // namespace postlark
