// TextStyles.cpp - the one table of text sizes the windows use.
#include "widgets/TextStyles.hpp"

#include "widgets/MonospacedFamily.hpp"

#include <QFontDatabase>
#include <QGuiApplication>

namespace postlark {

namespace {

struct StyleRow {
    int pixelSize;
    QFont::Weight weight;
};

/// Sizes a step above the compact desktop scale the layouts were drawn for, because Linux
/// desktop fonts render smaller at the same pixel size.
StyleRow row(TextStyles::Style style) {
    using Style = TextStyles::Style;
    switch (style) {
    case Style::largeTitle:
        return {26, QFont::Normal};
    case Style::title:
        return {22, QFont::Normal};
    case Style::title2:
        return {18, QFont::Normal};
    case Style::title3:
        return {16, QFont::Normal};
    case Style::headline:
        return {14, QFont::DemiBold};
    case Style::body:
        return {14, QFont::Normal};
    case Style::callout:
        return {13, QFont::Normal};
    case Style::subheadline:
        return {12, QFont::Normal};
    case Style::footnote:
        return {11, QFont::Normal};
    case Style::caption:
        return {11, QFont::Normal};
    case Style::caption2:
        return {10, QFont::Normal};
    }
    return {14, QFont::Normal};
}

} // namespace

int TextStyles::pixelSize(Style style) {
    return row(style).pixelSize;
}

QFont TextStyles::font(Style style) {
    return font(style, QGuiApplication::font());
}

QFont TextStyles::font(Style style, QFont base) {
    const StyleRow r = row(style);
    base.setPixelSize(r.pixelSize);
    base.setWeight(r.weight);
    return base;
}

QFont TextStyles::systemFont(int pixelSize, QFont::Weight weight) {
    QFont f = QGuiApplication::font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QFont TextStyles::monospacedFont(int pixelSize, QFont::Weight weight) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setFamily(MonospacedFamily::forDesktop());
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

} // namespace postlark
