// PlainTextTest.cpp - plain text, HTML entity decoding and preview of parsed messages.
#include "model/EmailParser.hpp"

#include <gtest/gtest.h>

namespace postlark {
namespace {

// Each row holds the two inputs and the expected plain text and preview; nullopt stands for an
// absent body or result.
struct BodiesCase {
    const char* name;
    std::optional<std::string> textBody;
    std::optional<std::string> htmlBody;
    std::optional<std::string> plainText;
    std::optional<std::string> preview;
};

// GoogleTest finds this overload by argument-dependent lookup and prints only the row name in
// failure messages.
void PrintTo(const BodiesCase& c, std::ostream* os) {
    *os << c.name;
}

class PlainTextAndPreview : public testing::TestWithParam<BodiesCase> {};

TEST_P(PlainTextAndPreview, ChoosesTheSourceAndDerivesBoth) {
    const BodiesCase& c = GetParam();
    // Both results come from a single call, so the choice of source body is checked together with
    // what is derived from it.
    auto [plain, preview] = EmailParser::plainTextAndPreview(c.textBody, c.htmlBody);
    EXPECT_EQ(plain, c.plainText);
    EXPECT_EQ(preview, c.preview);
}

// The table shows several rules. The ends of a text body are trimmed but inner line breaks and
// spaces are kept. A non-blank text body wins even when the HTML is longer. A blank text body
// falls back to HTML. With no visible text, both results are nullopt. A tag that never closes
// stays as text.
INSTANTIATE_TEST_SUITE_P(
    Table, PlainTextAndPreview,
    testing::Values(
        BodiesCase{"TextBodyTrimmedInnerKept", "  Hello\n\n  world  ", std::nullopt, "Hello\n\n  world",
                   "Hello world"},
        BodiesCase{"HTMLParagraphAndScript", std::nullopt, "<p>Hi&nbsp;there</p><script>x()</script>",
                   "Hi there", "Hi there"},
        BodiesCase{"HTMLLineBreak", std::nullopt, "a<br>b", "a\nb", "a b"},
        BodiesCase{"HTMLInlineTags", std::nullopt, "a<span>b</span>c", "a b c", "a b c"},
        BodiesCase{"EntitiesAfterTags", std::nullopt, "&lt;b&gt;bold&lt;/b&gt;", "<b>bold</b>",
                   "<b>bold</b>"},
        BodiesCase{"StyleAndClosingTagsEndLines", std::nullopt,
                   "<STYLE>p{}</style><h1>Title</H1><div>x</DIV><table><tr><td>1</td></tr></table>",
                   "Title\n x\n   1", "Title x 1"},
        BodiesCase{"UnclosedTagStays", std::nullopt, "a < b", "a < b", "a < b"},
        BodiesCase{"TextBodyWinsOverRicherHTML", "short", "<p>much longer html text</p>", "short", "short"},
        BodiesCase{"BlankTextBodyFallsBackToHTML", " \r\n\t", "<b>html</b>", "html", "html"},
        BodiesCase{"BlankTextBodyWithoutHTML", "   ", std::nullopt, std::nullopt, std::nullopt},
        BodiesCase{"NoBodies", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        BodiesCase{"HTMLWithoutVisibleText", std::nullopt, "<script>x</script><br>&nbsp;", std::nullopt,
                   std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Each row holds an entity input and the text it must decode to.
struct EntityCase {
    const char* name;
    std::string input;
    std::string expected;
};

void PrintTo(const EntityCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeHTMLEntities : public testing::TestWithParam<EntityCase> {};

TEST_P(DecodeHTMLEntities, DecodesNamedAndDecimalReferences) {
    EXPECT_EQ(EmailParser::decodeHTMLEntities(GetParam().input), GetParam().expected);
}

// Only the listed names and decimal references of up to seven digits are decoded: "&#0000065;"
// becomes "A" but the eight-digit "&#00000065;" stays. "&amp;lt;" ends as "<", so an escaped
// entity is decoded a second time. Surrogates, values too high, hex, other or upper-case names,
// and references without a semicolon stay as written.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeHTMLEntities,
    testing::Values(EntityCase{"Named", "&nbsp;&amp;&lt;&gt;&quot;&#39;&apos;", " &<>\"''"},
                    EntityCase{"EscapedEntityDecodedTwice", "&amp;lt; &amp;#65;", "< A"},
                    EntityCase{"EmojiReference", "&#128512;", "\xF0\x9F\x98\x80"},
                    EntityCase{"SurrogateStays", "&#55296;", "&#55296;"},
                    EntityCase{"SevenNinesStays", "&#9999999;", "&#9999999;"},
                    EntityCase{"EightDigitsStay", "&#00000065;", "&#00000065;"},
                    EntityCase{"LeadingZeros", "&#0000065;", "A"},
                    EntityCase{"HexAndOtherNamedStay", "&#x41; &eacute; &NBSP;", "&#x41; &eacute; &NBSP;"},
                    EntityCase{"UnterminatedStays", "&#65 &amp", "&#65 &amp"},
                    EntityCase{"MultiByteAround", "\xC3\xA9&#233;\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MakePreview, CollapsesWhiteSpaceAndCutsByCharacters) {
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    struct Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    // The limit counts whole clusters, not code points or bytes. With limit 3, two family clusters
    // and one flag are kept. With limit 2, two letters are kept, each with its combining mark.
    const Case cases[] = {
        {std::string(250, 'x'), 200, std::string(200, 'x')},
        {std::string(200, 'x'), 200, std::string(200, 'x')},
        {" a \t\r\n b\xE2\x80\xA8\xC2\xA0"
         "c ",
         200, "a b c"},
        {family + family + flag + flag, 3, family + family + flag},
        {"e\xCC\x81"
         "e\xCC\x81"
         "e\xCC\x81",
         2,
         "e\xCC\x81"
         "e\xCC\x81"},
        {"ab  cd", 3, "ab "},
        {"\n\n", 200, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(EmailParser::makePreview(c.text, c.limit), c.expected);
    }
}

// The input is several megabytes, so this test mainly checks that the call returns. The
// expectations pin the shape of the result.
TEST(PlainTextAndPreview, HostileMegabytesOfHTMLComplete) {
    // Unterminated tags and elements that make the regular expressions backtrack quadratically.
    std::string html = "<p>start</p>";
    for (int i = 0; i < 150'000; ++i)
        html += "<script>";
    for (int i = 0; i < 150'000; ++i)
        html += "</p <br &#9; ";
    for (int i = 0; i < 150'000; ++i)
        html += "<style x";
    html += std::string(3'000'000, '<');
    auto [plain, preview] = EmailParser::plainTextAndPreview(std::nullopt, html);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(preview);
    // The closing p tag ends the first line. The unterminated markup after it is kept as text
    // rather than removed.
    EXPECT_EQ(plain->substr(0, 7), "start\n ");
    EXPECT_EQ(plain->back(), '<');
    // The preview is exactly makePreview over the plain text with a limit of 200.
    EXPECT_EQ(*preview, EmailParser::makePreview(*plain, 200));
    // The script openers leave no text. "&#9;" decodes to a tab, which collapses with the
    // following space into one.
    EXPECT_EQ(preview->substr(0, 21), "start </p <br </p <br");
}

} // namespace
} // namespace postlark
