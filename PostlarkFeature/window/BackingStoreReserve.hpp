// BackingStoreReserve.hpp - keeps a top-level window's backing store ahead of the window while it is resized.
#pragma once

#include <QObject>
#include <QSize>

#include <optional>

class QBackingStore;
class QWidget;

namespace postlark {

/// On X11 a window's backing store lives in a shared-memory segment that Qt replaces whenever the
/// window needs more than the segment holds, or half of it or less; the next paint then touches every
/// page of the new segment for the first time, which costs far more than the painting itself. Dragged
/// larger, a window got a new segment, and paid for a whole window of fresh memory, at every step.
///
/// This filter replaces the segment itself, before Qt would, with one that leaves room: half again the
/// window's area, so the window may grow by half or shrink by a quarter before the next replacement;
/// or, once the window is over half its screen, the screen's area, which holds for every size from
/// there up to the screen. It maps every page of a new segment in one call before the paint, which
/// would otherwise fault on each. The memory held beyond the window's own is at most half the
/// window's, or what the screen holds beyond it.
///
/// It watches the window's show and resize events; on other platforms it does nothing.
///
/// Threading: main thread. Ownership: a QObject child of the window it watches. Errors: none; where
/// the kernel cannot map the pages ahead, the paint faults them in as before.
class BackingStoreReserve final : public QObject {
public:
    /// What to do when the window has become `window` on a screen of `screen` and the store's segment
    /// holds `reservedArea` pixels.
    struct Step {
        /// The size to ask the store for (the window's width, and rows below it); none when the store
        /// keeps its segment.
        std::optional<QSize> request;
        /// The pixels the segment holds afterwards.
        qint64 reservedArea = 0;
    };
    static Step step(QSize window, QSize screen, qint64 reservedArea);

    explicit BackingStoreReserve(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowResized();
    /// Maps every page of the store's buffer now, in one call.
    static void mapPages(QBackingStore* store);

    QWidget* window_;
    qint64 reservedArea_ = 0;
};

} // namespace postlark
