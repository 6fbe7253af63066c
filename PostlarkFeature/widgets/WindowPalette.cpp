// WindowPalette.cpp - the named colours shared by the main window and the message viewer.
#include "widgets/WindowPalette.hpp"

#include "widgets/Opacity.hpp"

namespace postlark {

namespace {

// Equal channels from one fraction in 0 to 1. For example, 0.11 gives about 28 of 255 in each
// channel.
QColor grey(double white) {
    return QColor::fromRgbF(float(white), float(white), float(white));
}

/// The palette's window text with its alpha scaled, so a palette that already draws text translucent
/// keeps that relation.
QColor windowText(const QPalette& palette, double alpha) {
    // Reads the Active group only, so these colours do not change when the window loses focus or
    // is disabled.
    return withOpacity(palette.color(QPalette::Active, QPalette::WindowText), alpha);
}

} // namespace

// A function-local static, built on the first call. The returned reference stays valid for the
// life of the process.
const QColor& WindowPalette::gray11() {
    static const QColor colour = grey(0.11);
    return colour;
}
const QColor& WindowPalette::gray16() {
    static const QColor colour = grey(0.16);
    return colour;
}
const QColor& WindowPalette::gray19() {
    static const QColor colour = grey(0.19);
    return colour;
}
const QColor& WindowPalette::gray21() {
    static const QColor colour = grey(0.21);
    return colour;
}
const QColor& WindowPalette::gray25() {
    static const QColor colour = grey(0.25);
    return colour;
}
const QColor& WindowPalette::gray28() {
    static const QColor colour = grey(0.28);
    return colour;
}
const QColor& WindowPalette::accentBlue() {
    // Fixed values that no palette changes.
    static const QColor colour(76, 151, 252);
    return colour;
}

// The window text at opacity 0.55.
QColor WindowPalette::secondaryLabel(const QPalette& palette) {
    return windowText(palette, 0.55);
}
// The chip fill and the separator both use the window text at 0.1.
QColor WindowPalette::quaternaryLabel(const QPalette& palette) {
    return windowText(palette, 0.1);
}
QColor WindowPalette::separator(const QPalette& palette) {
    return windowText(palette, 0.1);
}
QColor WindowPalette::label85(const QPalette& palette) {
    return windowText(palette, 0.85);
}
// `withOpacity` is applied on top of the secondary label's 0.55. With the alpha scaled twice, the
// result is about 0.33 of the window text.
QColor WindowPalette::disabledSymbol(const QPalette& palette) {
    return withOpacity(secondaryLabel(palette), 0.6);
}

const QColor& WindowPalette::systemAccent() {
    // Fixed system colours, independent of the palette passed to the dynamic ones.
    static const QColor colour(10, 132, 255);
    return colour;
}
const QColor& WindowPalette::systemOrange() {
    static const QColor colour(255, 159, 10);
    return colour;
}
const QColor& WindowPalette::systemGreen() {
    static const QColor colour(48, 209, 88);
    return colour;
}
const QColor& WindowPalette::systemRed() {
    static const QColor colour(255, 69, 58);
    return colour;
}
const QColor& WindowPalette::systemGray() {
    static const QColor colour(152, 152, 157);
    return colour;
}

} // namespace postlark
