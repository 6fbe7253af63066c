// QualityVerdict.cpp - the summary texts a quality report's severity mix gives.
#include "viewer/checks/QualityVerdict.hpp"

namespace postlark {

QualityVerdict QualityVerdict::of(const EmailQualityReport& report) {
    // Shown verbatim: these texts are picked from a table, not looked up.
    switch (report.overallSeverity) {
    case EmailCheckSeverity::error:
        return {QStringLiteral("Needs immediate attention"),
                QStringLiteral("Resolve the highlighted errors before sending to avoid rendering and "
                               "deliverability issues.")};
    case EmailCheckSeverity::warning:
        return {QStringLiteral("Some refinements recommended"),
                QStringLiteral("Review the warnings to polish compatibility and accessibility.")};
    case EmailCheckSeverity::info:
        if (report.checks.empty())
            return {QStringLiteral("Looks strong overall"), QString()};
        return {QStringLiteral("Looks strong overall"),
                QStringLiteral("The automated checks did not find serious problems.")};
    }
    return {};
}

} // namespace postlark
