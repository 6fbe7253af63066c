// SecondaryText.hpp - draws a widget's text in the secondary label colour of the window it sits in.
#pragma once

#include <QObject>

class QWidget;

namespace postlark {

/// The secondary label colour is the inherited window text at reduced strength, so it must be worked
/// out again whenever the widget moves into a window with another palette (a widget is often built
/// before its parent joins the dark main window). `apply` sets the colour as the widget's own
/// window text (labels and `SymbolLabel` paint with it; a text edit's text too) and keeps it current.
///
/// Threading: main thread. Ownership: the watcher is a QObject child of the widget. Errors: none.
class SecondaryText final : public QObject {
    Q_OBJECT

public:
    /// Colours `widget` now and on every later palette change; returns it.
    template <class Widget> static Widget* apply(Widget* widget) {
        install(widget);
        return widget;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SecondaryText(QWidget* widget);
    static void install(QWidget* widget);
    static void recolour(QWidget* widget);
};

} // namespace postlark
