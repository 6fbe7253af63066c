// EmailQualityValidatorTest.cpp - the quality rules, the score and hostile bodies.
#include "checks/EmailQualityValidator.hpp"

#include "RepeatedText.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace postlark {
namespace {

// Held apart from goodPage so rows can swap out this exact text through goodPageWith.
const std::string viewport = R"(<meta name="viewport" content="width=device-width">)";

// A page that passes every rule; rows break one thing at a time.
const std::string goodPage =
    "<html><head>" + viewport +
    "<style>@media (max-width:600px){} @media (prefers-color-scheme: dark){}</style></head>"
    "<body><table><tr><td><h1>News</h1><img src=\"https://example.com/a.png\" alt=\"logo\">"
    "<a href=\"https://example.com/u\">Unsubscribe</a></td></tr></table></body></html>";

// Replaces only the first occurrence. from must be present: otherwise find returns npos and
// replace throws out_of_range.
std::string goodPageWith(std::string_view from, std::string_view to) {
    std::string page = goodPage;
    page.replace(page.find(from), from.size(), to);
    return page;
}

// Inserts body right after the heading inside the table cell, so the page keeps its head, styles
// and unsubscribe link.
std::string goodPageWithBody(std::string_view body) {
    return goodPageWith("<h1>News</h1>", std::string("<h1>News</h1>") + std::string(body));
}

// A row's message parts. html or text left as nullopt is an absent part, and titles lists the
// expected findings in report order.
struct RuleCase {
    const char* name;
    std::optional<std::string> html;
    std::optional<std::string> text;
    std::vector<std::string> titles;
    int score;
    EmailCheckSeverity overall;
    std::vector<std::string> links;  // "severity kind resource"
    std::vector<std::string> images; // "severity kind resource"
};

// Only the name is printed, so a failing row shows up without its long HTML.
void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

// Issues written with a short name for their description; an unknown description is written whole.
std::vector<std::string> describe(const std::vector<EmailResourceIssue>& issues) {
    // Keys must match the validator's descriptions exactly. A description missing here is printed
    // whole, so a reworded message shows in the diff instead of as a short name. std::less<> lets
    // find take the description in its own type.
    static const std::map<std::string, std::string, std::less<>> kinds = {
        {"Anchor tag is missing an href, so it will not be clickable.", "no-href"},
        {"Placeholder link detected. Replace # with the final destination URL.", "placeholder"},
        {"JavaScript links do not work in email clients.", "script"},
        {"Relative or unsupported link detected. Consider using absolute URLs for tracking and safety.",
         "unsupported"},
        {"Image source attribute is empty, so it will not render.", "no-src"},
        {"Image loads over HTTP. Many clients block mixed content; prefer HTTPS.", "http"},
    };
    std::vector<std::string> lines;
    for (const EmailResourceIssue& issue : issues) {
        auto kind = kinds.find(issue.description);
        // Any severity other than error is written as warning.
        std::string word = issue.severity == EmailCheckSeverity::error ? "error" : "warning";
        // For example, an error with the JavaScript description on JAVASCRIPT:go() becomes "error
        // script JAVASCRIPT:go()".
        lines.push_back(word + " " + (kind == kinds.end() ? std::string(issue.description) : kind->second) +
                        " " + issue.resource);
    }
    return lines;
}

using S = EmailCheckSeverity;

// The scores fit 18 off per error and 7 per warning, for findings and issues alike, with no
// semantic headings costing nothing and a floor of 0. PlainParagraph has seven warnings, so 100 -
// 49 = 51. AnchorTargets has three error issues and three warning issues, so 100 - 54 - 21 = 25.
// Issues move only the score, which is why EmptySourceIsAnErrorOnlyAmongIssues stays info. Issues
// are listed errors first, each group in document order.
const RuleCase ruleCases[] = {
    {"AllGood", goodPage, "Hi", {}, 100, S::info, {}, {}},
    {"NoHTML", std::nullopt, std::nullopt, {"Missing HTML body"}, 82, S::error, {}, {}},
    {"BlankHTML", " \n\t\xC2\xA0", "Hi", {"Missing HTML body"}, 82, S::error, {}, {}},
    {"PlainParagraph",
     "<p>Just a few plain words.</p>",
     std::nullopt,
     {"Plain-text part missing", "Unsubscribe link not detected", "Dark mode not detected",
      "Missing viewport meta tag", "No responsive media queries", "Layout is not table-based",
      "No inline styling found", "No semantic headings"},
     51,
     S::warning,
     {},
     {}},
    {"BlankTextBody", goodPage, " \r\n", {"Plain-text part missing"}, 93, S::warning, {}, {}},
    {"Script",
     goodPageWithBody("<SCRIPT>go()</SCRIPT>"),
     "Hi",
     {"JavaScript detected"},
     82,
     S::error,
     {},
     {}},
    {"StyleAttributeWithoutBlock",
     goodPageWith("<style>@media (max-width:600px){} @media (prefers-color-scheme: dark){}</style>",
                  "<p style=\"color:red\">@media prefers-color-scheme</p>"),
     "Hi",
     {},
     100,
     S::info,
     {},
     {}},
    {"ViewportInSingleQuotes",
     goodPageWith(viewport, "<meta name='viewport'>"),
     "Hi",
     {"Missing viewport meta tag"},
     93,
     S::warning,
     {},
     {}},
    {"ViewportUnquoted",
     goodPageWith(viewport, "<meta name=viewport>"),
     "Hi",
     {"Missing viewport meta tag"},
     93,
     S::warning,
     {},
     {}},
    {"ViewportInCapitals",
     goodPageWith(viewport, R"(<META NAME = "VIEWPORT">)"),
     "Hi",
     {},
     100,
     S::info,
     {},
     {}},
    {"WalkStopsAtFirstImageWithoutAlt",
     goodPageWithBody(R"(<img src="http://a/1.png" alt="x"><img src="https://a/2.png"><img src="" alt="y">)"),
     "Hi",
     {"Image missing alt text"},
     86,
     S::warning,
     {},
     {"warning http http://a/1.png"}},
    {"EmptySourceIsAnErrorOnlyAmongIssues",
     goodPageWithBody(R"(<img src="" alt="e">)"),
     "Hi",
     {},
     82,
     S::info,
     {},
     {R"(error no-src <img src="" alt="e">)"}},
    {"HTTPInCapitals",
     goodPageWithBody(R"(<img src="HTTP://A/B.png" alt="">)"),
     "Hi",
     {},
     93,
     S::info,
     {},
     {"warning http HTTP://A/B.png"}},
    {"AnchorTargets",
     goodPageWithBody(
         R"x(<a href="#">1</a><a href=" #">2</a><a href="#top">3</a><a href="JAVASCRIPT:go()">4</a>)x"
         R"(<a href="page.html">5</a><a href="HTTPS://x">6</a><a name=n>7</a><abbr title=t>)"),
     "Hi",
     {},
     25,
     S::info,
     {"error script JAVASCRIPT:go()", "error no-href <a name=n>", "error no-href <abbr title=t>",
      R"(warning placeholder <a href="#">)", "warning unsupported  #", "warning unsupported page.html"},
     {}},
    {"ScriptLinkLeavesOverallWarning",
     goodPageWithBody(R"x(<a href="javascript:void(0)">x</a>)x"),
     std::nullopt,
     {"Plain-text part missing"},
     75,
     S::warning,
     {"error script javascript:void(0)"},
     {}},
    {"UnsubscribeOnlyInText",
     goodPageWith("Unsubscribe", "Preferences"),
     "unsubscribe: reply STOP",
     {"Unsubscribe link not detected"},
     93,
     S::warning,
     {},
     {}},
    {"FontWithoutFallback",
     goodPageWithBody(
         "\n<p style=\"font-family: Arial, sans-serif;\">a</p>\n<p style=\"font-family: Georgia;\">b</p>"
         "\n<p style=\"font-family: monospace;\">c</p>\n"),
     "Hi",
     {"Font stack lacks fallback"},
     93,
     S::warning,
     {},
     {}},
    {"SerifInsideAName",
     goodPageWithBody("<p style=\"font-family: Microsoft Sans Serif;\">a</p>"),
     "Hi",
     {},
     100,
     S::info,
     {},
     {}},
    {"OnlyLowHeadings",
     goodPageWith("<h1>News</h1>", "<h4>a</h4><H5>b</H5><h6>c</h6>"),
     "Hi",
     {"No semantic headings"},
     100,
     S::info,
     {},
     {}},
    {"EveryRuleBroken",
     "<script>x</script><img src=''><a>1</a><a>2</a><a>3</a><p style=\"font-family: Georgia\">",
     std::nullopt,
     {"JavaScript detected", "Image missing alt text", "Plain-text part missing",
      "Unsubscribe link not detected", "Dark mode not detected", "Font stack lacks fallback",
      "Missing viewport meta tag", "No responsive media queries", "Layout is not table-based",
      "No semantic headings"},
     0,
     S::error,
     {"error no-href <a>", "error no-href <a>", "error no-href <a>"},
     {"error no-src <img src=''>"}},
};

class EmailQualityRules : public testing::TestWithParam<RuleCase> {};

// Only titles are compared here; message, category, hint and ids are checked in FindingTexts.
TEST_P(EmailQualityRules, FindingsScoreAndIssues) {
    const RuleCase& c = GetParam();
    EmailMessage message;
    message.htmlBody = c.html;
    message.textBody = c.text;
    EmailQualityReport report = EmailQualityValidator::validate(message);
    std::vector<std::string> titles;
    for (const EmailCheckResult& check : report.checks)
        titles.push_back(check.title);
    EXPECT_EQ(titles, c.titles);
    EXPECT_EQ(report.score, c.score);
    EXPECT_EQ(report.overallSeverity, c.overall);
    // describe turns each issue into "severity kind resource", so order, severity and resource are
    // all compared.
    EXPECT_EQ(describe(report.brokenLinks), c.links);
    EXPECT_EQ(describe(report.brokenImages), c.images);
}

INSTANTIATE_TEST_SUITE_P(Rows, EmailQualityRules, testing::ValuesIn(ruleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The body has a table and inline style but no viewport, no headings and no font fallback, so
// those findings exist to be looked up by title.
TEST(EmailQualityValidator, FindingTexts) {
    EmailMessage message;
    message.htmlBody = "<table style=x><tr><td>\n<p style=\"font-family: Georgia;\">b</p>";
    EmailQualityReport report = EmailQualityValidator::validate(message);
    // emplace keeps the first check of a given title. The at calls below throw, and so fail the
    // test, when a title is missing.
    std::map<std::string, EmailCheckResult> byTitle;
    for (const EmailCheckResult& check : report.checks)
        byTitle.emplace(check.title, check);
    // The message names the value taken from the style attribute, here Georgia without its
    // semicolon.
    const EmailCheckResult& font = byTitle.at("Font stack lacks fallback");
    EXPECT_EQ(
        font.message,
        "Font declaration Georgia does not include a fallback, which can cause inconsistent typography.");
    EXPECT_EQ(font.category, EmailCheckCategory::compatibility);
    // A finding may have no hint at all; this one's is nullopt.
    EXPECT_EQ(byTitle.at("No semantic headings").hint, std::nullopt);
    EXPECT_EQ(byTitle.at("Missing viewport meta tag").hint,
              R"(Add <meta name="viewport" content="width=device-width, initial-scale=1"> to the head.)");
    // Only the first two ids are compared for being distinct.
    EXPECT_NE(report.checks[0].id, report.checks[1].id);
}

using testing_support::repeatedTo;

TEST(EmailQualityValidator, HostileBodies) {
    // 7 << 20 is 7,340,032 bytes.
    constexpr std::size_t size = 7 << 20;
    EmailMessage message;
    message.textBody = "text";

    // Openers without ">": every scan would backtrack quadratically as a regular expression.
    for (std::string_view opener : {"<img ", "<a ", "<meta name = ", "<p "}) {
        SCOPED_TRACE(std::string(opener));
        message.htmlBody = repeatedTo(opener, size);
        EmailQualityReport report = EmailQualityValidator::validate(message);
        EXPECT_TRUE(report.brokenLinks.empty());
        EXPECT_TRUE(report.brokenImages.empty());
        // Every unclosed opener must leave both issue lists empty and give the same seven
        // findings, whichever opener fills the body.
        EXPECT_EQ(report.checks.size(), 7u);
    }

    std::string value = repeatedTo("a", size);
    // Both the source and the alt are 7 MiB long, and the HTTP warning must carry the whole source
    // as its resource.
    message.htmlBody = "<table><img src=\"http://" + value + "\" alt=\"" + value + "\">";
    EmailQualityReport huge = EmailQualityValidator::validate(message);
    ASSERT_EQ(huge.brokenImages.size(), 1u);
    EXPECT_EQ(huge.brokenImages[0].resource, "http://" + value);

    message.htmlBody = repeatedTo("<a>", size);
    EmailQualityReport anchors = EmailQualityValidator::validate(message);
    // 7,340,032 / 3 leaves remainder 1, so size / 3 + 1 = 2,446,678 anchors are expected, each a
    // no-href error, and the last one is a whole "<a>".
    EXPECT_EQ(anchors.brokenLinks.size(), size / 3 + 1);
    EXPECT_EQ(anchors.brokenLinks.back().resource, "<a>");
    // About 2.4 million errors take the score far below zero, and it is held at 0.
    EXPECT_EQ(anchors.score, 0);
}

} // namespace
} // namespace postlark
