// SecondaryClickGuard.hpp - keeps a list's secondary click to its menu.
#pragma once

#include <QObject>

class QAbstractItemView;

namespace postlark {

/// Keeps the press, release and double click of the secondary button from a list view, so they
/// neither select a row nor move the current one; the menu event the platform sends with the press
/// still reaches the view, which opens the row's menu.
///
/// Threading: main thread. Ownership: a QObject child of the view. Errors: none.
class SecondaryClickGuard final : public QObject {
    Q_OBJECT

public:
    /// Guards `view` from now on.
    static void apply(QAbstractItemView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SecondaryClickGuard(QAbstractItemView* view);
};

} // namespace postlark
