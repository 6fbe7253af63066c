// DarkWindowAppearance.cpp - forces the dark look on one window and the popups it opens.
#include "widgets/DarkWindowAppearance.hpp"

#include "widgets/WindowPalette.hpp"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>
#include <QWidget>

namespace postlark {

namespace {

/// One Fusion style for every dark window; QWidget::setStyle does not take ownership, so the
/// application object owns it and deletes it at exit.
QStyle* fusionStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        style = QStyleFactory::create(QStringLiteral("Fusion"));
        style->setParent(qApp);
    }
    return style;
}

/// Gives each tooltip the palette of the window it is shown over: QToolTip keeps one palette for
/// the whole application.
class ToolTipPaletteFilter final : public QObject {
public:
    explicit ToolTipPaletteFilter(QObject* parent) : QObject(parent), system_(QToolTip::palette()) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only tooltip events are looked at; every other event passes at the cost of one comparison.
        if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
            const QWidget* window = static_cast<QWidget*>(watched)->window();
            const QPalette& wanted =
                DarkWindowAppearance::isDark(window) ? DarkWindowAppearance::palette() : system_;
            if (QToolTip::palette().cacheKey() != wanted.cacheKey())
                QToolTip::setPalette(wanted);
        }
        return false;
    }

private:
    QPalette system_;
};

void installToolTipPaletteFilter() {
    static QPointer<ToolTipPaletteFilter> filter;
    if (filter)
        return;
    filter = new ToolTipPaletteFilter(qApp);
    qApp->installEventFilter(filter);
}

QPalette makeDarkPalette() {
    const QColor text(Qt::white);
    const QColor dimmed(255, 255, 255, 90);
    QPalette palette;
    palette.setColor(QPalette::Window, WindowPalette::gray19());
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, WindowPalette::gray16());
    palette.setColor(QPalette::AlternateBase, WindowPalette::gray21());
    palette.setColor(QPalette::ToolTipBase, WindowPalette::gray25());
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 110));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, WindowPalette::gray25());
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, WindowPalette::systemRed());
    palette.setColor(QPalette::Light, WindowPalette::gray28());
    palette.setColor(QPalette::Midlight, WindowPalette::gray25());
    palette.setColor(QPalette::Mid, WindowPalette::gray21());
    palette.setColor(QPalette::Dark, WindowPalette::gray11());
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, WindowPalette::systemAccent());
    palette.setColor(QPalette::HighlightedText, text);
    palette.setColor(QPalette::Link, WindowPalette::systemAccent());
    palette.setColor(QPalette::LinkVisited, WindowPalette::systemAccent().lighter(120));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, WindowPalette::gray28());
    return palette;
}

} // namespace

const QPalette& DarkWindowAppearance::palette() {
    static const QPalette dark = makeDarkPalette();
    return dark;
}

void DarkWindowAppearance::applyTo(QWidget* window) {
    window->setStyle(fusionStyle());
    window->setPalette(palette());
    installToolTipPaletteFilter();
}

bool DarkWindowAppearance::isDark(const QWidget* window) {
    return window && window->palette().color(QPalette::Window).lightnessF() < 0.5;
}

void DarkWindowAppearance::propagateTo(QWidget* popup) {
    popup->setAttribute(Qt::WA_WindowPropagation);
    // The attribute carries palette and font only; the style is not inherited by top-level
    // widgets, so it is set here.
    popup->setStyle(fusionStyle());
}

} // namespace postlark
