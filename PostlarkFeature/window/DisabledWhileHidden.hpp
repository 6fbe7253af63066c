// DisabledWhileHidden.hpp - keeps a container disabled while it is hidden.
#pragma once

#include <QObject>

class QStackedWidget;
class QWidget;

namespace postlark {

/// Keeps a container (a stacked page, a slot the window shows or hides) or a control disabled
/// while it is hidden. Assistive technology still sees hidden widgets; disabled, no control inside
/// can be pressed through it or reported enabled. The controls keep their own enabled state, which
/// Qt gives back when the container is enabled again. Use it on widgets whose enabled state nothing
/// else sets, or that only Qt itself enables (it is disabled again while hidden).
///
/// Threading: main thread. Ownership: a QObject child of the guarded widget. Errors: none.
class DisabledWhileHidden final : public QObject {
    Q_OBJECT

public:
    /// Guards `container` from now on.
    static void apply(QWidget* container);
    /// Guards each page `pages` holds now.
    static void applyToPages(QStackedWidget* pages);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit DisabledWhileHidden(QWidget* container);
};

} // namespace postlark
