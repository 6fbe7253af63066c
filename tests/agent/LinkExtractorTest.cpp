// LinkExtractorTest.cpp - links of a message's bodies as agents receive them.
#include "agent/LinkExtractor.hpp"

#include "RepeatedText.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace postlark {

// Found by the test framework next to the type, so failing rows print their links.
void PrintTo(const LinkExtractor::Link& link, std::ostream* os) {
    *os << "{" << link.url << ", " << (link.text ? "\"" + *link.text + "\"" : std::string("no text")) << ", "
        << link.source << (link.isImage ? ", image" : "") << "}";
}

namespace {

using Link = LinkExtractor::Link;

// An HTML anchor link: source "html", not an image, with the anchor text or nullopt when it has
// none.
Link anchor(std::string url, std::optional<std::string> text) {
    return Link{std::move(url), std::move(text), "html", false};
}
// HTML images never carry text in the expected results.
Link image(std::string url) {
    return Link{std::move(url), std::nullopt, "html", true};
}
// Links found in a text body carry source "text" and no text.
Link textLink(std::string url) {
    return Link{std::move(url), std::nullopt, "text", false};
}

struct ExtractCase {
    const char* name;
    std::optional<std::string> html = {};
    std::optional<std::string> textBody = {};
    // An unset body stays nullopt, which is not the same as an empty one; see
    // EmptyTextBodyHidesPlainText.
    std::optional<std::string> plainTextBody = {};
    // includeImages and unique have no defaults, so every row must set both.
    bool includeImages;
    bool unique;
    std::vector<Link> expected = {};
};

void PrintTo(const ExtractCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkExtraction : public testing::TestWithParam<ExtractCase> {};

TEST_P(LinkExtraction, GivesTheLinks) {
    const ExtractCase& c = GetParam();
    // Only the three bodies are set; the rest of the message keeps its defaults.
    EmailMessage message;
    message.htmlBody = c.html;
    message.textBody = c.textBody;
    message.plainTextBody = c.plainTextBody;
    EXPECT_EQ(LinkExtractor::extract(message, c.includeImages, c.unique), c.expected);
}

// The same URL appears once as an anchor and once as an image, so the two rows that use it show
// what unique removes.
const std::string kMixedBody = "<a href=\"https://u.example/\">U</a><img src=\"https://u.example/\">";

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkExtraction,
    testing::Values(
        ExtractCase{.name = "QuoteStylesAndUpperCaseTags",
                    .html = "<a href=\"https://x.example/a\">A</a><a href='https://x.example/a'>A</a>"
                            "<a href=https://x.example/a>A</a><A HREF=\"https://x.example/a\">A</A>",
                    .includeImages = false,
                    .unique = false,
                    .expected = {anchor("https://x.example/a", "A"), anchor("https://x.example/a", "A"),
                                 anchor("https://x.example/a", "A"), anchor("https://x.example/a", "A")}},
        ExtractCase{.name = "ValueTrimmedAndEntitiesDecoded",
                    .html = "<a href=\"  https://x.example/?a=1&amp;b=2&AMP;c=3 \n\">go</a>",
                    .includeImages = false,
                    .unique = false,
                    .expected = {anchor("https://x.example/?a=1&b=2&c=3", "go")}},
        ExtractCase{.name = "SchemeInCapitalsKeepsItsCase",
                    .html = "<a href=\"HTTPS://X.example/Path\">x</a>",
                    .includeImages = false,
                    .unique = false,
                    .expected = {anchor("HTTPS://X.example/Path", "x")}},
        ExtractCase{
            .name = "OnlyWebLinksWithoutTemplates",
            .html =
                "<a href=\"mailto:a@example.com\">m</a><a href=\"tel:+1\">t</a><a href=\"#\">h</a>"
                "<a href=\"/relative\">r</a><a href=\"\">e</a><a href=\"https://x.example/{{token}}\">p</a>"
                "<a href=\"https://x.example/{% url %}\">q</a><a href=\"https://ok.example\">ok</a>",
            .includeImages = false,
            .unique = false,
            .expected = {anchor("https://ok.example", "ok")}},
        ExtractCase{.name = "AnchorTexts",
                    .html = "<a href=\"https://a.example\"><img src=\"https://i.example/x.png\"></a>"
                            "<a href=\"https://b.example\">  \n </a>"
                            "<a href=\"https://c.example\">Reset\n  your <b>pass</b>word</a>"
                            "<a href=\"https://d.example\">&amp;lt;b&amp;gt; &quot;Hi&#39;&NBSP;there</a>",
                    .includeImages = false,
                    .unique = false,
                    .expected = {anchor("https://a.example", std::nullopt),
                                 anchor("https://b.example", std::nullopt),
                                 anchor("https://c.example", "Reset your pass word"),
                                 anchor("https://d.example", "<b> \"Hi' there")}},
        ExtractCase{.name = "NestedAnchorIsContent",
                    .html = "<a href=\"https://o.example\"><a href=\"https://i.example\">in</a>out</a>",
                    .includeImages = false,
                    .unique = false,
                    .expected = {anchor("https://o.example", "in")}},
        ExtractCase{
            .name = "ImagesAfterAnchorsAndLowerCaseCIDOnly",
            .html = "<img src=\"cid:logo\"><img src=\"CID:big\"><IMG \xC5\xBFrc='https://i.example/p.png'>"
                    "<img src=\"https://i.example/{{x}}.png\"><a href=\"https://a.example\">a</a>",
            .includeImages = true,
            .unique = false,
            .expected = {anchor("https://a.example", "a"), image("cid:logo"),
                         image("https://i.example/p.png")}},
        ExtractCase{.name = "ImagesOnlyOnRequest",
                    .html = "<img src=\"https://i.example/p.png\">",
                    .includeImages = false,
                    .unique = false},
        ExtractCase{.name = "TextLinksAfterHTMLLinks",
                    .html = "<p>see <a href=\"https://h.example\">h</a></p>",
                    .textBody = "text https://t.example/x.",
                    .plainTextBody = "ignored https://p.example",
                    .includeImages = false,
                    .unique = false,
                    .expected = {anchor("https://h.example", "h"), textLink("https://t.example/x")}},
        ExtractCase{.name = "EmptyTextBodyHidesPlainText",
                    .textBody = "",
                    .plainTextBody = "https://p.example",
                    .includeImages = false,
                    .unique = false},
        ExtractCase{.name = "PlainTextWithoutTextBody",
                    .plainTextBody = "go to www.p.example now",
                    .includeImages = false,
                    .unique = false,
                    .expected = {textLink("http://www.p.example")}},
        ExtractCase{.name = "UniqueKeepsTheFirstOfEachURL",
                    .html = kMixedBody,
                    .textBody = "https://u.example/ https://U.example/",
                    .includeImages = true,
                    .unique = true,
                    .expected = {anchor("https://u.example/", "U"), textLink("https://U.example/")}},
        ExtractCase{.name = "WithoutUniqueEveryOccurrenceRemains",
                    .html = kMixedBody,
                    .textBody = "https://u.example/",
                    .includeImages = true,
                    .unique = false,
                    .expected = {anchor("https://u.example/", "U"), image("https://u.example/"),
                                 textLink("https://u.example/")}},
        ExtractCase{.name = "NoBodies", .includeImages = true, .unique = true}),
    [](const testing::TestParamInfo<ExtractCase>& info) { return std::string(info.param.name); });

TEST(LinkExtractorEntities, AppliedInOrderIgnoringCase) {
    // Replacements run one after another in a fixed order and ignore case. "&amp;lt;" becomes "<"
    // because &amp; is replaced before &lt;, but "&amp;amp;" becomes only "&amp;". Numeric and
    // named forms not in the list, and "&amp" without a semicolon, stay as they are. &nbsp;
    // becomes a plain space.
    const std::pair<const char*, const char*> rows[] = {
        {"no entity", "no entity"},
        {"&AMP;&Lt;&gT;&QUOT;&apos;&#39;&#34;&#38;&#X26;&nbsp;", "&<>\"''\"&& "},
        {"&amp;lt;", "<"},
        {"&amp;amp;", "&amp;"},
        {"&#60; &copy; &amp", "&#60; &copy; &amp"},
    };
    for (const auto& [input, expected] : rows) {
        SCOPED_TRACE(input);
        EXPECT_EQ(LinkExtractor::decodeEntities(input), expected);
    }
}

using testing_support::repeatedTo;

// Bodies on which the patterns, run by a backtracking engine, take minutes to days; a quadratic
// extractor shows as a time-out of this test.
TEST(LinkExtractorHostile, LargeBodiesComplete) {
    // 7 MiB is 7340032 bytes for each body.
    const std::size_t size = 7 * 1024 * 1024;
    struct Row {
        const char* name;
        std::string html;
        std::size_t links;
    };
    // This content mixes an entity chain with tags, so both decoding and tag removal run over
    // megabytes inside one anchor.
    const std::string content = repeatedTo("&amp;lt;<b>x</b> ", size);
    // The expected counts: unclosed or sourceless tags give no link. A quote left open across tags
    // still gives one link, and many unquoted hrefs in one tag give one link. In
    // ManyClosedAnchors, 23 is the length of one repeated anchor.
    const Row rows[] = {
        {"UnclosedAnchors", repeatedTo("<a href=\"https://x.example\">t ", size), 0},
        {"AnchorsWithoutTagEnd", repeatedTo("<a ", size), 0},
        {"ImagesWithoutSource", repeatedTo("<img ", size), 0},
        {"UnclosedHrefQuotes", repeatedTo("<a href=\"", size), 0},
        {"UnclosedImageQuotes", repeatedTo("<img src=\"", size), 0},
        {"HrefQuotesSpanningTags", repeatedTo("<a href=\"https://x ", size) + ">t</a>", 1},
        {"UnquotedHrefsInOneTag", "<a " + repeatedTo("href=https://x", size) + ">t</a>", 1},
        {"ManyClosedAnchors", repeatedTo("<a href=https://x>t</a>", size), size / 23 + 1},
        {"LongContent", "<a href=\"https://x.example\">" + content + "</a>" + content, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LinkExtractor::htmlLinks(row.html, true).size(), row.links);
    }
}

} // namespace
} // namespace postlark
