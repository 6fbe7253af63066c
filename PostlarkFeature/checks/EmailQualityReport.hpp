// EmailQualityReport.hpp - the quality validator's result for one message.
#pragma once

#include "checks/EmailCheckResult.hpp"
#include "checks/EmailCheckSeverity.hpp"
#include "checks/EmailResourceIssue.hpp"
#include "model/Date.hpp"

#include <vector>

namespace postlark {

/// The quality validator's result for one message: a score from 0 to 100, the findings and the
/// broken links and images, each list in report order. `overallSeverity` is the highest severity
/// among `checks` only (`info` when there are none). A plain immutable value; the static helpers
/// establish report order and the overall severity and cannot fail.
struct EmailQualityReport {
    int score = 100;
    std::vector<EmailCheckResult> checks;
    std::vector<EmailResourceIssue> brokenLinks;
    std::vector<EmailResourceIssue> brokenImages;
    EmailCheckSeverity overallSeverity = EmailCheckSeverity::info;
    Date generatedAt;

    /// Report order: severity descending, then category title, then title (both in code point
    /// order); equal findings keep their order.
    static void sortInReportOrder(std::vector<EmailCheckResult>& checks);
    /// Report order of issues: severity descending; equal severities keep their order.
    static void sortInReportOrder(std::vector<EmailResourceIssue>& issues);
    /// The highest severity among `checks`, or `info` when there are none.
    static EmailCheckSeverity overallSeverityOf(const std::vector<EmailCheckResult>& checks);
};

} // namespace postlark
