// QualityReportPresentationTest.cpp - verdicts, findings sections with their cap, checklist order.
#include "viewer/checks/FactorChecklistSection.hpp"
#include "viewer/checks/QualityReportSection.hpp"
#include "viewer/checks/QualitySeverityStyle.hpp"
#include "viewer/checks/QualityVerdict.hpp"

#include "checks/EmailQualityValidator.hpp"

#include <gtest/gtest.h>

namespace postlark {
namespace {

using Kind = QualityReportSection::Kind;

// Builds a finding with only a severity and a title; the title defaults to "t" because most cases
// care only about the severity.
EmailCheckResult check(EmailCheckSeverity severity, std::string title = "t") {
    EmailCheckResult c;
    c.severity = severity;
    c.title = std::move(title);
    return c;
}

// A broken-resource entry, always at warning severity; the tests read only its resource and how
// many there are.
EmailResourceIssue issue(std::string resource) {
    EmailResourceIssue i;
    i.resource = std::move(resource);
    i.severity = EmailCheckSeverity::warning;
    return i;
}

/// A report with the given findings in report order; `overallSeverity` as the validator sets it.
EmailQualityReport report(std::vector<EmailCheckResult> checks, std::size_t links = 0,
                          std::size_t images = 0) {
    EmailQualityReport r;
    EmailQualityReport::sortInReportOrder(checks);
    r.overallSeverity = EmailQualityReport::overallSeverityOf(checks);
    r.checks = std::move(checks);
    for (std::size_t i = 0; i < links; ++i)
        r.brokenLinks.push_back(issue("https://l/" + std::to_string(i)));
    for (std::size_t i = 0; i < images; ++i)
        r.brokenImages.push_back(issue("i" + std::to_string(i)));
    return r;
}

constexpr auto error = EmailCheckSeverity::error;
constexpr auto warning = EmailCheckSeverity::warning;
constexpr auto info = EmailCheckSeverity::info;

// One table row: the report, the verdict title and description it should get, and the section
// kinds in their display order.
struct ReportCase {
    const char* name;
    EmailQualityReport report;
    const char* title;
    const char* description; // "" for none
    std::vector<Kind> sections;
};

// Lets googletest print a failing parameter as its name alone, instead of the bytes of the report.
void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

// Read across the rows: the title follows the worst severity (error → "Needs immediate attention",
// warning → "Some refinements recommended", info or nothing → "Looks strong overall"). The
// description is empty only when there are no checks, even if links are broken. Sections run
// errors, warnings, links, images, suggestions, and each appears only when it has rows.
const ReportCase reportCases[] = {
    {"Nothing", report({}), "Looks strong overall", "", {}},
    {"OneWarning",
     report({check(warning)}),
     "Some refinements recommended",
     "Review the warnings to polish compatibility and accessibility.",
     {Kind::warnings}},
    {"InfoOnly",
     report({check(info), check(info)}),
     "Looks strong overall",
     "The automated checks did not find serious problems.",
     {Kind::suggestions}},
    {"LinksButNoChecks", report({}, 2), "Looks strong overall", "", {Kind::links}},
    {"ErrorAmongOthers",
     report({check(info), check(warning), check(error)}, 1, 1),
     "Needs immediate attention",
     "Resolve the highlighted errors before sending to avoid rendering and deliverability issues.",
     {Kind::errors, Kind::warnings, Kind::links, Kind::images, Kind::suggestions}},
    {"ImagesAndSuggestions",
     report({check(info)}, 0, 3),
     "Looks strong overall",
     "The automated checks did not find serious problems.",
     {Kind::images, Kind::suggestions}},
};

class QualityReportPresentation : public testing::TestWithParam<ReportCase> {};

// None of these reports reaches the row cap, so every section must report zero hidden rows.
TEST_P(QualityReportPresentation, VerdictAndSections) {
    const ReportCase& c = GetParam();
    const QualityVerdict verdict = QualityVerdict::of(c.report);
    EXPECT_EQ(verdict.title, QString::fromUtf8(c.title));
    EXPECT_EQ(verdict.description, QString::fromUtf8(c.description));
    std::vector<Kind> kinds;
    for (const QualityReportSection& section : QualityReportSection::sections(c.report)) {
        kinds.push_back(section.kind);
        EXPECT_EQ(section.hiddenCount, 0u);
    }
    EXPECT_EQ(kinds, c.sections);
}

// Each instance is named after its case, so every `name` in the table must be a valid test name.
INSTANTIATE_TEST_SUITE_P(Reports, QualityReportPresentation, testing::ValuesIn(reportCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QualityReportSection, RowsBySeverityInReportOrder) {
    // The findings go in shuffled. The expectations below require one section per severity, worst
    // first, and ascending titles within each section ("e1" before "e2", "i0" before "i1"). With
    // no links or images there are exactly three sections.
    const EmailQualityReport r = report(
        {check(info, "i1"), check(error, "e2"), check(error, "e1"), check(warning, "w1"), check(info, "i0")});
    const auto sections = QualityReportSection::sections(r);
    ASSERT_EQ(sections.size(), 3u);
    const auto titles = [](const QualityReportSection& s) {
        std::vector<std::string> t;
        for (const EmailCheckResult* c : s.checks)
            t.push_back(c->title);
        return t;
    };
    EXPECT_EQ(titles(sections[0]), (std::vector<std::string>{"e1", "e2"}));
    EXPECT_EQ(titles(sections[1]), (std::vector<std::string>{"w1"}));
    EXPECT_EQ(titles(sections[2]), (std::vector<std::string>{"i0", "i1"}));
}

TEST(QualityReportSection, LongListsStopAtTheLimitAndCountTheRest) {
    // Each row is (broken links, rows shown, rows hidden): the cap is 500. For example, 501 links
    // show 500 and hide 1, and 600 show 500 and hide 100.
    const std::tuple<std::size_t, std::size_t, std::size_t> rows[] = {
        {499, 499, 0}, {500, 500, 0}, {501, 500, 1}, {600, 500, 100}};
    for (const auto& [count, shown, hidden] : rows) {
        SCOPED_TRACE(count);
        const EmailQualityReport r = report({}, count);
        const auto sections = QualityReportSection::sections(r);
        ASSERT_EQ(sections.size(), 1u);
        EXPECT_EQ(sections[0].issues.size(), shown);
        EXPECT_EQ(sections[0].hiddenCount, hidden);
        // The kept rows are the first ones: the last one shown is link number `shown - 1`. The
        // report itself keeps all `count` links.
        EXPECT_EQ(sections[0].issues.back()->resource, "https://l/" + std::to_string(shown - 1));
        EXPECT_EQ(r.brokenLinks.size(), count);
    }
    // The same cap holds for check rows: 600 warnings give one warnings section with 100 rows
    // hidden.
    std::vector<EmailCheckResult> many(600, check(warning));
    EXPECT_EQ(QualityReportSection::sections(report(many))[0].hiddenCount, 100u);
    EXPECT_EQ(QualityReportSection::moreText(100), QStringLiteral("… and 100 more"));
}

TEST(QualityReportSection, HeadingsKeepThePluralWords) {
    // The headings keep the plural category word ("Links", "Images") rather than a singular form.
    EXPECT_EQ(QualityReportSection::heading(Kind::links), QStringLiteral("Links issues"));
    EXPECT_EQ(QualityReportSection::heading(Kind::images), QStringLiteral("Images issues"));
}

// Collects the category names of the sections in their given order.
std::vector<std::string> categories(const std::vector<FactorChecklistSection>& sections) {
    std::vector<std::string> names;
    for (const auto& s : sections)
        names.push_back(s.category);
    return names;
}

TEST(FactorChecklistSection, FixedChecklistInCodePointOrder) {
    // The validator's fixed factor list yields four categories, ordered by code point, and 16
    // factors in all. Each category's first title is checked to pin the order within a group.
    const auto sections = FactorChecklistSection::sections(EmailQualityValidator::factors());
    EXPECT_EQ(categories(sections),
              (std::vector<std::string>{"Content & UX", "Deliverability", "Rendering & Compatibility",
                                        "Structure & Code"}));
    std::vector<std::string> firstTitles;
    std::size_t total = 0;
    for (const auto& s : sections) {
        firstTitles.push_back(s.factors.front()->title);
        total += s.factors.size();
    }
    EXPECT_EQ(firstTitles, (std::vector<std::string>{"Clear calls-to-action", "Spam avoidance",
                                                     "Email client coverage", "Table-based structure"}));
    EXPECT_EQ(total, 16u);
}

TEST(FactorChecklistSection, GroupsKeepListOrderAndSortByCodePoints) {
    // Two factors share category "b" with other categories between them. Sorting is by code point,
    // so "Z" comes before "a", and the category that starts with a non-ASCII byte comes last.
    const std::vector<EmailQualityFactor> factors = {
        {UUID::random(), "b", "b1", ""}, {UUID::random(), "\xC3\xA9t\xC3\xA9", "e1", ""},
        {UUID::random(), "Z", "z1", ""}, {UUID::random(), "b", "b2", ""},
        {UUID::random(), "a", "a1", ""},
    };
    const auto sections = FactorChecklistSection::sections(factors);
    EXPECT_EQ(categories(sections), (std::vector<std::string>{"Z", "a", "b", "\xC3\xA9t\xC3\xA9"}));
    // Index 2 is "b". Its factors keep their list order, b1 then b2, even though they were not
    // adjacent in the input.
    ASSERT_EQ(sections[2].factors.size(), 2u);
    EXPECT_EQ(sections[2].factors[0]->title, "b1");
    EXPECT_EQ(sections[2].factors[1]->title, "b2");
}

TEST(QualitySeverityStyle, CategoryColourNeedsTheExactText) {
    // The lookup matches text exactly: another case or a trailing space falls back to the colour
    // an unknown category ("Other") gets.
    const QColor fallback = QualitySeverityStyle::categoryColor(QStringLiteral("Other"));
    EXPECT_NE(QualitySeverityStyle::categoryColor(QStringLiteral("Content & UX")), fallback);
    EXPECT_NE(QualitySeverityStyle::categoryColor(QStringLiteral("Assets & Links")), fallback);
    EXPECT_EQ(QualitySeverityStyle::categoryColor(QStringLiteral("content & ux")), fallback);
    EXPECT_EQ(QualitySeverityStyle::categoryColor(QStringLiteral("Content & UX ")), fallback);
}

} // namespace
} // namespace postlark
