// NestedScroll.hpp - whether a pane inside a scrolling column keeps a wheel turn.
#pragma once

#include <QScrollBar>
#include <QWheelEvent>

namespace postlark {

/// Whether `bar` can move in the direction of `event`'s vertical turn. A pane that scrolls inside
/// the column takes the turn only then; at either end it ignores the event, so the column scrolls
/// on as one page. Threading: main thread. Errors: none.
inline bool wheelScrollsInside(const QScrollBar& bar, const QWheelEvent& event) {
    const int delta = event.angleDelta().y();
    return (delta > 0 && bar.value() > bar.minimum()) || (delta < 0 && bar.value() < bar.maximum());
}

} // namespace postlark
