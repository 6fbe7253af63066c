// QualityReportSection.cpp - the findings sections of a quality report, each capped for display.
#include "viewer/checks/QualityReportSection.hpp"

#include <QCoreApplication>
#include <QLocale>

namespace postlark {

namespace {

// Keeps pointers to the first `rowLimit` rows and only counts the rest, so 1,200 matching rows
// give 500 pointers and a `hidden` of 700. The pointer is taken from `row` itself, so `row` must
// be an element of the report's own lists and not a copy.
template <typename Row> void addRows(std::vector<const Row*>& shown, std::size_t& hidden, const Row& row) {
    if (shown.size() < QualityReportSection::rowLimit)
        shown.push_back(&row);
    else
        ++hidden;
}

// Walks every check once in report order and keeps only those whose severity equals `severity`
// exactly; `hiddenCount` starts at 0 from the member default, so the count covers this one
// severity only.
QualityReportSection checksSection(QualityReportSection::Kind kind, const EmailQualityReport& report,
                                   EmailCheckSeverity severity) {
    QualityReportSection section;
    section.kind = kind;
    for (const EmailCheckResult& check : report.checks) {
        if (check.severity == severity)
            addRows(section.checks, section.hiddenCount, check);
    }
    return section;
}

// Takes every issue of the given list with no filter; only the row cap applies.
QualityReportSection issuesSection(QualityReportSection::Kind kind,
                                   const std::vector<EmailResourceIssue>& issues) {
    QualityReportSection section;
    section.kind = kind;
    for (const EmailResourceIssue& issue : issues)
        addRows(section.issues, section.hiddenCount, issue);
    return section;
}

bool isEmpty(const QualityReportSection& section) {
    return section.checks.empty() && section.issues.empty();
}

} // namespace

// Builds all five sections in display order first and then keeps the non-empty ones. A row is
// always shown before any is hidden, so a section with hidden rows also has shown ones and is
// never dropped.
std::vector<QualityReportSection> QualityReportSection::sections(const EmailQualityReport& report) {
    using enum Kind;
    QualityReportSection all[] = {
        checksSection(errors, report, EmailCheckSeverity::error),
        checksSection(warnings, report, EmailCheckSeverity::warning),
        issuesSection(links, report.brokenLinks),
        issuesSection(images, report.brokenImages),
        checksSection(suggestions, report, EmailCheckSeverity::info),
    };
    std::vector<QualityReportSection> shown;
    // Moving out of `all` is fine because the local array is not read again once the loop ends.
    for (QualityReportSection& section : all) {
        if (!isEmpty(section))
            shown.push_back(std::move(section));
    }
    return shown;
}

QString QualityReportSection::heading(Kind kind) {
    // "Errors", "Warnings", "Suggestions" and the plural words are shown verbatim; only the
    // "%1 issues" frame is translated.
    const auto issues = [](const char* word) {
        return QCoreApplication::translate("EmailChecksView", "%1 issues").arg(QLatin1String(word));
    };
    switch (kind) {
    case Kind::errors:
        return QStringLiteral("Errors");
    case Kind::warnings:
        return QStringLiteral("Warnings");
    case Kind::links:
        return issues("Links");
    case Kind::images:
        return issues("Images");
    case Kind::suggestions:
        return QStringLiteral("Suggestions");
    }
    // Reached only for a `Kind` value outside the five enumerators; it gives an empty heading.
    return {};
}

QString QualityReportSection::symbolName(Kind kind) {
    switch (kind) {
    case Kind::errors:
        return QStringLiteral("xmark.octagon.fill");
    case Kind::warnings:
        return QStringLiteral("exclamationmark.triangle.fill");
    case Kind::links:
        return QStringLiteral("link.badge.plus");
    case Kind::images:
        return QStringLiteral("photo.fill");
    case Kind::suggestions:
        return QStringLiteral("info.circle.fill");
    }
    return {};
}

// `QLocale()` is the default locale, so the count gets that locale's digit grouping; in an English
// locale 1234 becomes "1,234".
QString QualityReportSection::moreText(std::size_t hiddenCount) {
    return QCoreApplication::translate("EmailChecksView", "… and %1 more")
        .arg(QLocale().toString(static_cast<qulonglong>(hiddenCount)));
}

} // namespace postlark
