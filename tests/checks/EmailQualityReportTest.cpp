// EmailQualityReportTest.cpp - severities, categories, report order and the factor checklist.
#include "checks/EmailQualityReport.hpp"

#include "checks/EmailQualityValidator.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace postlark {
namespace {

// Raw values run from 0 to 2. Anything outside that range gives nullopt. Severities order info <
// warning < error.
TEST(EmailCheckSeverity, RawValues) {
    EXPECT_EQ(severityFromRawValue(0), EmailCheckSeverity::info);
    EXPECT_EQ(severityFromRawValue(1), EmailCheckSeverity::warning);
    EXPECT_EQ(severityFromRawValue(2), EmailCheckSeverity::error);
    EXPECT_EQ(severityFromRawValue(3), std::nullopt);
    EXPECT_EQ(severityFromRawValue(-1), std::nullopt);
    EXPECT_EQ(rawValue(EmailCheckSeverity::error), 2);
    EXPECT_EQ(displayName(EmailCheckSeverity::warning), "Warning");
    EXPECT_GT(EmailCheckSeverity::warning, EmailCheckSeverity::info);
    EXPECT_LT(EmailCheckSeverity::warning, EmailCheckSeverity::error);
    EXPECT_GE(EmailCheckSeverity::error, EmailCheckSeverity::error);
}

TEST(EmailCheckCategory, RawValues) {
    // A category's raw value is its display name, and lookup is case-sensitive.
    EXPECT_EQ(categoryFromRawValue("Rendering & Compatibility"), EmailCheckCategory::compatibility);
    EXPECT_EQ(categoryFromRawValue("Assets & Links"), EmailCheckCategory::resources);
    EXPECT_EQ(categoryFromRawValue("rendering & compatibility"), std::nullopt);
    EXPECT_EQ(rawValue(EmailCheckCategory::content), "Content & UX");
}

EmailCheckResult finding(EmailCheckCategory category, EmailCheckSeverity severity, std::string title) {
    return EmailCheckResult{UUID::random(), category, severity, std::move(title), "", std::nullopt};
}

std::vector<std::string> titlesOf(const std::vector<EmailCheckResult>& checks) {
    std::vector<std::string> titles;
    for (const EmailCheckResult& check : checks)
        titles.push_back(check.title);
    return titles;
}

TEST(EmailQualityReport, FindingsInReportOrder) {
    using C = EmailCheckCategory;
    using S = EmailCheckSeverity;
    // The expected order sorts by severity, error first. Among equal severities it goes content,
    // deliverability, compatibility, structure, and then title, as the two structure warnings
    // show.
    std::vector<EmailCheckResult> checks = {
        finding(C::structure, S::warning, "Layout is not table-based"),
        finding(C::structure, S::error, "JavaScript detected"),
        finding(C::structure, S::warning, "No inline styling found"),
        finding(C::compatibility, S::warning, "Missing viewport meta tag"),
        finding(C::content, S::warning, "Image missing alt text"),
        finding(C::deliverability, S::warning, "Plain-text part missing"),
        finding(C::content, S::info, "No semantic headings"),
    };
    EmailQualityReport::sortInReportOrder(checks);
    EXPECT_EQ(
        titlesOf(checks),
        (std::vector<std::string>{"JavaScript detected", "Image missing alt text", "Plain-text part missing",
                                  "Missing viewport meta tag", "Layout is not table-based",
                                  "No inline styling found", "No semantic headings"}));
}

TEST(EmailQualityReport, TitlesCompareByCodePointAndEqualOnesKeepTheirOrder) {
    using C = EmailCheckCategory;
    using S = EmailCheckSeverity;
    std::vector<EmailCheckResult> checks = {
        finding(C::content, S::warning, "\xC3\xA9t\xC3\xA9"), // é sorts after every ASCII letter
        finding(C::content, S::warning, "zebra"),
        finding(C::content, S::warning, "Zebra"),
        finding(C::content, S::warning, "Zebra"),
    };
    // The id is taken before sorting so the test can confirm the first of the two equal titles is
    // still first afterwards.
    const UUID firstZebra = checks[2].id;
    EmailQualityReport::sortInReportOrder(checks);
    EXPECT_EQ(titlesOf(checks), (std::vector<std::string>{"Zebra", "Zebra", "zebra", "\xC3\xA9t\xC3\xA9"}));
    EXPECT_EQ(checks[0].id, firstZebra);
}

TEST(EmailQualityReport, BrokenResourcesBySeverityOnly) {
    // Broken resources are ordered by severity alone. The error comes first, then the two warnings
    // in the order they were given.
    std::vector<EmailResourceIssue> links = {
        {UUID::random(), "#", "placeholder", EmailCheckSeverity::warning},
        {UUID::random(), "javascript:x()", "script", EmailCheckSeverity::error},
        {UUID::random(), "a/b", "unsupported", EmailCheckSeverity::warning},
    };
    EmailQualityReport::sortInReportOrder(links);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].description, "script");
    EXPECT_EQ(links[1].description, "placeholder");
    EXPECT_EQ(links[2].description, "unsupported");
}

TEST(EmailQualityReport, OverallSeverityComesFromFindingsOnly) {
    // With no findings the overall severity is info. Otherwise it is the highest severity among
    // the findings.
    EXPECT_EQ(EmailQualityReport::overallSeverityOf({}), EmailCheckSeverity::info);
    EXPECT_EQ(EmailQualityReport::overallSeverityOf(
                  {finding(EmailCheckCategory::content, EmailCheckSeverity::info, "a"),
                   finding(EmailCheckCategory::content, EmailCheckSeverity::warning, "b")}),
              EmailCheckSeverity::warning);
}

TEST(EmailQualityValidator, FactorsAreBuiltOnceForAllThreads) {
    // Collects factor ids in list order, so two calls compare equal only when they give the same
    // factors in the same order.
    auto ids = [] {
        std::vector<UUID> ids;
        for (const EmailQualityFactor& factor : EmailQualityValidator::factors())
            ids.push_back(factor.id);
        return ids;
    };
    // std::launch::async forces a separate thread, so its factors() call can race with the main
    // thread's first call.
    auto other = std::async(std::launch::async, ids);
    std::vector<UUID> first = ids();
    // The checklist has exactly 16 factors. The second, concurrent call and a later third call
    // must all give the same list.
    EXPECT_EQ(first.size(), 16u);
    EXPECT_EQ(other.get(), first);
    EXPECT_EQ(ids(), first);
    const auto& factors = EmailQualityValidator::factors();
    // Indexes 7 and 15 fix the positions of two known factors. The last factor's category is the
    // plain word "Deliverability".
    EXPECT_EQ(factors[7].title, "Avoid JavaScript");
    EXPECT_EQ(factors[15].title, "Plain-text fallback");
    EXPECT_EQ(factors[15].category, "Deliverability");
}

} // namespace
} // namespace postlark
