// MonospacedFamily.cpp - a font family whose glyphs line up, whatever the machine prefers for "monospace".
#include "widgets/MonospacedFamily.hpp"

#include "widgets/TextStyles.hpp"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

namespace postlark {

bool MonospacedFamily::glyphsLineUp(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal i = metrics.horizontalAdvance(QLatin1Char('i'));
    return i > 0 && qFuzzyCompare(i, metrics.horizontalAdvance(QLatin1Char('m'))) &&
           qFuzzyCompare(i, metrics.horizontalAdvance(QLatin1Char('W')));
}

QString MonospacedFamily::choose(const QFont& preferred, const QStringList& candidates) {
    if (glyphsLineUp(preferred))
        return preferred.family();
    for (const QString& candidate : candidates) {
        QFont font = preferred;
        font.setFamily(candidate);
        // A family that is not installed falls back to another; only the one asked for counts.
        if (QFontInfo(font).family() == candidate && glyphsLineUp(font))
            return candidate;
    }
    return preferred.family();
}

QString MonospacedFamily::forDesktop() {
    static const QString family = [] {
        QStringList fixed;
        QStringList others;
        for (const QString& candidate : QFontDatabase::families())
            (QFontDatabase::isFixedPitch(candidate) ? fixed : others).append(candidate);
        QFont preferred = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        preferred.setPixelSize(TextStyles::pixelSize(TextStyles::Style::body));
        return choose(preferred, fixed + others);
    }();
    return family;
}

} // namespace postlark
