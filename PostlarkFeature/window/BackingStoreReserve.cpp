// BackingStoreReserve.cpp - keeps a top-level window's backing store ahead of the window while it grows.
#include "window/BackingStoreReserve.hpp"

#include <QBackingStore>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <cmath>

namespace postlark {

BackingStoreReserve::BackingStoreReserve(QWidget* window) : QObject(window), window_(window) {
    // Other platforms' stores keep their buffers differently.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        window_->installEventFilter(this);
}

BackingStoreReserve::Step BackingStoreReserve::step(QSize window, qint64 reservedArea) {
    const qint64 area = qint64(window.width()) * window.height();
    if (area <= 0)
        return Step{std::nullopt, reservedArea};
    if (area <= reservedArea) {
        // Shrunk to half or less, the store replaces its segment with one the window's size.
        return Step{std::nullopt, 2 * area > reservedArea ? reservedArea : area};
    }
    // The extra room goes below the window: rows of the window's width.
    const QSize roomy(window.width(), int(std::ceil(window.height() * headroom)));
    return Step{roomy, qint64(roomy.width()) * roomy.height()};
}

bool BackingStoreReserve::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        windowResized();
    return false;
}

void BackingStoreReserve::windowResized() {
    QBackingStore* store = window_->backingStore();
    if (!store)
        return;
    const Step next = step(window_->size(), reservedArea_);
    reservedArea_ = next.reservedArea;
    if (!next.request)
        return;
    // The store takes the larger size now and the window's own when the window next paints, keeping
    // the larger segment.
    store->resize(*next.request);
    window_->update();
}

} // namespace postlark
