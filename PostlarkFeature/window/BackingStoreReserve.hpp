// BackingStoreReserve.hpp - keeps a top-level window's backing store ahead of the window while it grows.
#pragma once

#include <QObject>
#include <QSize>

#include <optional>

class QWidget;

namespace postlark {

/// On X11 a window's backing store lives in a shared-memory segment that Qt replaces whenever the
/// window needs more than the segment holds, or half of it or less; the next paint then touches every
/// page of the new segment for the first time, which costs far more than the painting itself. Dragged
/// larger, a window got a new segment, and paid for a whole window of fresh memory, at every step.
/// This filter asks the store for more than the window needs whenever the window outgrows it; the
/// store then keeps its segment while the window grows into the room, and the first touch is paid
/// once per reservation.
///
/// It watches the window's show and resize events; on other platforms it does nothing.
///
/// Threading: main thread. Ownership: a QObject child of the window it watches. Errors: none.
class BackingStoreReserve final : public QObject {
public:
    /// How much more than the window a new reservation holds, in area. The store keeps its segment
    /// while the window needs more than half of it: from a reservation the window may grow by half or
    /// shrink by a quarter before the segment is replaced.
    static constexpr double headroom = 1.5;

    /// What to do when the window has become `window` and the store's segment holds `reservedArea`
    /// pixels.
    struct Step {
        /// The size to ask the store for, larger than the window; none when the store keeps its segment
        /// or replaces it with one the size of the shrunk window.
        std::optional<QSize> request;
        /// The pixels the segment holds afterwards.
        qint64 reservedArea = 0;
    };
    static Step step(QSize window, qint64 reservedArea);

    explicit BackingStoreReserve(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowResized();

    QWidget* window_;
    qint64 reservedArea_ = 0;
};

} // namespace postlark
