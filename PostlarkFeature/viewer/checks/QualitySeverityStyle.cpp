// QualitySeverityStyle.cpp - colours, symbols and words of quality severities and checklist categories.
#include "viewer/checks/QualitySeverityStyle.hpp"

#include <array>
#include <utility>

namespace postlark {

// The word comes from `displayName` for every severity and is converted from UTF-8. Only the tint,
// the capsule colour and the symbol change from case to case.
QualitySeverityStyle QualitySeverityStyle::of(EmailCheckSeverity severity) {
    const QString word = QString::fromUtf8(displayName(severity));
    switch (severity) {
    case EmailCheckSeverity::error:
        return {QColor::fromRgbF(1.0f, 0.58f, 0.6f), QColor::fromRgbF(0.9f, 0.25f, 0.2f),
                QStringLiteral("xmark.octagon.fill"), word};
    case EmailCheckSeverity::warning:
        return {QColor::fromRgbF(1.0f, 0.45f, 0.18f), QColor::fromRgbF(0.99f, 0.45f, 0.18f),
                QStringLiteral("exclamationmark.triangle.fill"), word};
    case EmailCheckSeverity::info:
        return {QColor::fromRgbF(0.6f, 0.76f, 1.0f), QColor::fromRgbF(0.2f, 0.5f, 0.9f),
                QStringLiteral("info.circle.fill"), word};
    }
    // Reached only for a value outside the three severities. It gives a default style with invalid
    // colours and empty strings.
    return {};
}

QColor QualitySeverityStyle::categoryColor(const QString& category) {
    // The table is built once, on the first call. Matching is exact and case-sensitive QString
    // equality, so "content & ux" or a trailing space falls through to the blue below.
    static const std::array<std::pair<QString, QColor>, 5> colors = {{
        {QStringLiteral("Content & UX"), QColor::fromRgbF(0.26f, 0.62f, 0.96f)},
        {QStringLiteral("Deliverability"), QColor::fromRgbF(0.47f, 0.78f, 0.45f)},
        {QStringLiteral("Rendering & Compatibility"), QColor::fromRgbF(0.8f, 0.55f, 0.97f)},
        {QStringLiteral("Structure & Code"), QColor::fromRgbF(0.98f, 0.66f, 0.43f)},
        {QStringLiteral("Assets & Links"), QColor::fromRgbF(0.51f, 0.73f, 0.96f)},
    }};
    // A linear scan over five entries; the first entry with equal text wins.
    for (const auto& [text, color] : colors) {
        if (text == category)
            return color;
    }
    return QColor::fromRgbF(0.0f, 0.48f, 1.0f); // the desktop's standard blue
}

} // namespace postlark
