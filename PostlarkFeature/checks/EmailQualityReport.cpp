// EmailQualityReport.cpp - the quality validator's result for one message.
#include "checks/EmailQualityReport.hpp"

#include <algorithm>

namespace postlark {

void EmailQualityReport::sortInReportOrder(std::vector<EmailCheckResult>& checks) {
    // std::string compares bytes as unsigned char, which for UTF-8 is code point order.
    std::stable_sort(checks.begin(), checks.end(), [](const EmailCheckResult& a, const EmailCheckResult& b) {
        if (a.severity != b.severity)
            return a.severity > b.severity;
        if (a.category != b.category)
            return rawValue(a.category) < rawValue(b.category);
        return a.title < b.title;
    });
}

void EmailQualityReport::sortInReportOrder(std::vector<EmailResourceIssue>& issues) {
    auto higher = [](const EmailResourceIssue& a, const EmailResourceIssue& b) {
        return a.severity > b.severity;
    };
    // Millions of issues of one kind are common on hostile mail; the stable sort would copy them all.
    if (std::is_sorted(issues.begin(), issues.end(), higher))
        return;
    std::stable_sort(issues.begin(), issues.end(), higher);
}

EmailCheckSeverity EmailQualityReport::overallSeverityOf(const std::vector<EmailCheckResult>& checks) {
    EmailCheckSeverity highest = EmailCheckSeverity::info;
    for (const EmailCheckResult& check : checks)
        highest = std::max(highest, check.severity);
    return highest;
}

} // namespace postlark
