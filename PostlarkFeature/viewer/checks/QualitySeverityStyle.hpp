// QualitySeverityStyle.hpp - colours, symbols and words of quality severities and checklist categories.
#pragma once

#include "checks/EmailCheckSeverity.hpp"

#include <QColor>
#include <QString>

namespace postlark {

/// How a severity is drawn in the quality report: the tint of its cards (drawn at `tintOpacity`),
/// the fill of its capsule, its symbol and its word. A plain value; main thread or any.
struct QualitySeverityStyle {
    static constexpr double tintOpacity = 0.1;

    QColor tint;
    QColor capsule;
    QString symbolName;
    QString word;

    static QualitySeverityStyle of(EmailCheckSeverity severity);
    /// The checkmark colour of a checklist section, by exact category text; blue for any other.
    static QColor categoryColor(const QString& category);
};

} // namespace postlark
