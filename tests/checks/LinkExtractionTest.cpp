// LinkExtractionTest.cpp - the addresses a message links to, from its HTML and text bodies.
#include "checks/LinkExtraction.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace postlark {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// Moves both parts in, so an absent part stays nullopt.
EmailMessage messageWith(std::optional<std::string> html, std::optional<std::string> text) {
    EmailMessage message;
    message.htmlBody = std::move(html);
    message.textBody = std::move(text);
    return message;
}

// A pair of message bodies and the addresses expected from them, in order.
struct ExtractionRow {
    const char* name;
    std::optional<std::string> html;
    std::optional<std::string> text;
    std::vector<std::string> links;
};

void PrintTo(const ExtractionRow& row, std::ostream* out) {
    *out << row.name;
}

class ExtractLinks : public testing::TestWithParam<ExtractionRow> {};

// ElementsAreArray fixes both count and order, so a duplicate or reordered address fails the row.
TEST_P(ExtractLinks, ListsEachAddressOnceInFirstSeenOrder) {
    EXPECT_THAT(extractLinks(messageWith(GetParam().html, GetParam().text)),
                ElementsAreArray(GetParam().links));
}

// In AmpBeforeNumericReference, &amp; is decoded first and each step runs once: "a&amp;#38;b"
// becomes "a&#38;b" and then "a&b", while "c&#38;amp;d" becomes only "c&amp;d". Duplicates are
// matched by exact text, so both scheme spellings stay. All href values come before any src, and a
// src already seen as an href is dropped. The text body shares the seen set, is not entity-decoded
// and loses surrounding brackets and trailing punctuation. Only http and https addresses written
// with "//" are kept.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ExtractLinks,
    testing::Values(
        ExtractionRow{"AmpersandEntityDecoded",
                      R"(<a href="https://a.dev/?x=1&amp;y=2">a</a> <a href="https://a.dev/?x=1&y=2">b</a>)",
                      std::nullopt,
                      {"https://a.dev/?x=1&y=2"}},
        ExtractionRow{"AmpBeforeNumericReference",
                      R"(<a href="https://a.dev/?a&amp;#38;b"></a><a href="https://a.dev/?c&#38;amp;d"></a>)",
                      std::nullopt,
                      {"https://a.dev/?a&b", "https://a.dev/?c&amp;d"}},
        ExtractionRow{"SchemeCaseIgnoredOnlyForTheTest",
                      R"(<a href="HTTP://A.dev/X"></a><a href="http://A.dev/X"></a>)",
                      std::nullopt,
                      {"HTTP://A.dev/X", "http://A.dev/X"}},
        ExtractionRow{"AllHrefsBeforeSrcs",
                      R"(<img src="https://a.dev/logo.png"><a href="https://a.dev/"></a>)"
                      R"(<img src="https://a.dev/"><a href="https://a.dev/b"></a>)",
                      std::nullopt,
                      {"https://a.dev/", "https://a.dev/b", "https://a.dev/logo.png"}},
        ExtractionRow{"TextAfterHtmlSharingTheSeenSet",
                      R"(<a href="https://a.dev/x">x</a>)",
                      "See https://b.dev/y and https://a.dev/x.",
                      {"https://a.dev/x", "https://b.dev/y"}},
        ExtractionRow{"TextPunctuationAndBrackets",
                      std::nullopt,
                      "(see https://a.dev/x), [https://b.dev/y] then https://c.dev/z?!.\nHTTPS://D.dev;",
                      {"https://a.dev/x", "https://b.dev/y", "https://c.dev/z", "HTTPS://D.dev"}},
        ExtractionRow{
            "TextKeepsEntities", std::nullopt, "https://a.dev/?a=1&amp;b=2", {"https://a.dev/?a=1&amp;b=2"}},
        ExtractionRow{
            "QuotingStylesAndSpacing",
            "<a href='https://a.dev/s'></a><a href=https://a.dev/u>u</a><a HREF = \"https://a.dev/w\"></a>"
            "<a href=\" \n https://a.dev/t \t\"></a>",
            std::nullopt,
            {"https://a.dev/s", "https://a.dev/u", "https://a.dev/w", "https://a.dev/t"}},
        ExtractionRow{"AttributeNameAfterNonLetter",
                      R"(<div data-href="https://a.dev/d"></div><use xlink:href="https://a.dev/x"/>)"
                      R"(<a nohref="https://a.dev/no"></a>)",
                      std::nullopt,
                      {"https://a.dev/d", "https://a.dev/x"}},
        ExtractionRow{"OnlyWebSchemes",
                      R"(<a href=""></a><a href=''></a><a href="mailto:a@b.dev"></a><a href="#top"></a>)"
                      R"(<a href="{{unsubscribe}}"></a><img src="cid:logo"><a href="/relative"></a>)"
                      R"(<a href="ftp://a.dev/f"></a><a href="http:/a.dev"></a>)",
                      "mailto:a@b.dev ftp://a.dev/",
                      {}},
        ExtractionRow{"NoBodies", std::nullopt, std::nullopt, {}}),
    [](const testing::TestParamInfo<ExtractionRow>& info) { return std::string(info.param.name); });

// A large value or a run of near-matches must not make the scan quadratic; these finish at once.
TEST(ExtractLinksLarge, HugeValuesAndRunsOfNearMatches) {
    // 7 * 1024 * 1024 is 7,340,032 characters of 'a', and the whole value must come back intact.
    const std::string huge(7 * 1024 * 1024, 'a');
    EXPECT_THAT(extractLinks(messageWith("<a href=\"https://a.dev/" + huge + "\">", std::nullopt)),
                ElementsAre("https://a.dev/" + huge));
    EXPECT_THAT(extractLinks(messageWith("<a href=\"https://a.dev/" + huge, std::nullopt)), IsEmpty())
        << "an unclosed quote leaves a value starting with the quote";

    // 700,000 repeats of the 9-character "href src " make 6,300,000 characters of attribute names
    // with no '=' after them, in both bodies.
    std::string nearMatches;
    for (int i = 0; i < 700'000; ++i)
        nearMatches += "href src ";
    EXPECT_THAT(extractLinks(
                    messageWith(nearMatches + "<a href=\"https://a.dev/\">", nearMatches + "https://b.dev/")),
                ElementsAre("https://a.dev/", "https://b.dev/"));

    std::string schemes;
    for (int i = 0; i < 1'000'000; ++i)
        schemes += "http:/";
    EXPECT_THAT(extractLinks(messageWith(std::nullopt, schemes + "/x")), ElementsAre("http://x"));
}

} // namespace
} // namespace postlark
