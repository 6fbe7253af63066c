// TextStyle.hpp - the named text sizes and colours shared by the changelog and catalogue views.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QWidget;

namespace tamber {

/// The platform's named styles mapped onto the widget's own font and palette: sizes are scales of
/// the base font, secondary and tertiary text a translucent text colour. Stateless; main thread.
struct TextStyle {
    static constexpr qreal caption2 = 0.8;
    static constexpr qreal caption = 0.85;
    static constexpr qreal callout = 0.95;
    static constexpr qreal headline = 1.1;
    static constexpr qreal title3 = 1.25;

    static QFont font(const QFont& base, qreal scale, QFont::Weight weight = QFont::Normal);
    /// Text of lesser weight: the palette's `role` colour at 62 %.
    static QColor secondary(const QPalette& palette, QPalette::ColorRole role = QPalette::WindowText);
    /// `color` at `alpha` (0 to 1).
    static QColor withAlpha(QColor color, qreal alpha);
    /// Sets `widget` in the caption size and the secondary colour.
    static void makeCaption(QWidget& widget);
    /// Feed text for one line (a card's title, a menu item): tabs and line breaks become spaces.
    static QString singleLine(QString text);
};

} // namespace tamber
