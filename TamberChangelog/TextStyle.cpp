// TextStyle.cpp - the named text sizes and colours shared by the changelog and catalogue views.
#include "TamberChangelog/TextStyle.hpp"

#include <QWidget>

namespace tamber {

QFont TextStyle::font(const QFont& base, qreal scale, QFont::Weight weight) {
    QFont font = base;
    // Scales the point size and keeps family and style: a 13-point base at caption (0.85) gives
    // 11.05 points.
    font.setPointSizeF(base.pointSizeF() * scale);
    font.setWeight(weight);
    return font;
}

QColor TextStyle::withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QColor TextStyle::secondary(const QPalette& palette, QPalette::ColorRole role) {
    // Keeps the role's colour and lowers only its alpha, so secondary text follows the palette's
    // light or dark text colour.
    return withAlpha(palette.color(role), 0.62);
}

void TextStyle::makeCaption(QWidget& widget) {
    widget.setFont(font(widget.font(), caption));
    QPalette palette = widget.palette();
    // Only WindowText is changed, so other roles of the widget's palette keep their values.
    palette.setColor(QPalette::WindowText, secondary(palette));
    widget.setPalette(palette);
}

// Each break or tab becomes exactly one space rather than being removed, so "a\nb" becomes "a b".
// Consecutive breaks are not merged, and the length stays the same.
QString TextStyle::singleLine(QString text) {
    for (QChar& c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r' || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    return text;
}

} // namespace tamber
