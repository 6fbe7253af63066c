// GlyphAdvances.hpp - whether a font shows text in lined-up columns, as a reader sees it.
#pragma once

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace postlark::testing {

/// Succeeds when "i", "m" and "W" advance alike in `font`; the message names the family and the
/// three advances. (Qt's fixed-pitch flag is fontconfig's, false for some monospaced families.)
inline ::testing::AssertionResult glyphsLineUp(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal i = metrics.horizontalAdvance(QStringLiteral("i"));
    const qreal m = metrics.horizontalAdvance(QStringLiteral("m"));
    const qreal w = metrics.horizontalAdvance(QStringLiteral("W"));
    auto result = i > 0 && i == m && m == w ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
    return result << QFontInfo(font).family().toStdString() << ": i " << i << ", m " << m << ", W " << w;
}

} // namespace postlark::testing
