// BackingStoreReserve.cpp - keeps a top-level window's backing store ahead of the window while it is resized.
#include "window/BackingStoreReserve.hpp"

#include <QBackingStore>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace postlark {

BackingStoreReserve::BackingStoreReserve(QWidget* window) : QObject(window), window_(window) {
    // Other platforms' stores keep their buffers differently.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        window_->installEventFilter(this);
}

BackingStoreReserve::Step BackingStoreReserve::step(QSize window, QSize screen, qint64 reservedArea) {
    const qint64 area = qint64(window.width()) * window.height();
    if (area <= 0)
        return Step{std::nullopt, reservedArea};
    // Qt keeps the segment while the window needs it and more than half of it.
    if (area <= reservedArea && 2 * area > reservedArea)
        return Step{std::nullopt, reservedArea};
    // Rows of the window's width below it: half again as many pixels, so a window may grow by half or
    // shrink by a quarter before the next replacement; or, where the window is over half its screen,
    // the screen's worth, which holds for any size from there up to the screen.
    const qint64 screenArea = qint64(screen.width()) * screen.height();
    const qint64 room = area < screenArea && screenArea < 2 * area ? screenArea : area + area / 2;
    const int rows = int(room / window.width());
    const QSize roomy(window.width(), rows);
    return Step{roomy, qint64(roomy.width()) * roomy.height()};
}

bool BackingStoreReserve::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        windowResized();
    return false;
}

void BackingStoreReserve::windowResized() {
    QBackingStore* store = window_->backingStore();
    QScreen* screen = window_->screen();
    if (!store || !screen)
        return;
    const Step next = step(window_->size(), screen->availableSize(), reservedArea_);
    reservedArea_ = next.reservedArea;
    if (!next.request)
        return;
    // The store takes the larger size now and the window's own when the window next paints, keeping
    // the larger segment.
    store->resize(*next.request);
    mapPages(store);
    window_->update();
}

void BackingStoreReserve::mapPages(QBackingStore* store) {
#ifdef MADV_POPULATE_WRITE
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return;
    const auto* image = static_cast<const QImage*>(device);
    const auto start = reinterpret_cast<std::uintptr_t>(image->constBits());
    const auto end = start + std::uintptr_t(image->sizeInBytes());
    const auto first = start & ~(std::uintptr_t(::sysconf(_SC_PAGESIZE)) - 1);
    // Maps the pages without writing them; a kernel without it (before 5.14) refuses and the paint
    // faults them in as before.
    ::madvise(reinterpret_cast<void*>(first), std::size_t(end - first), MADV_POPULATE_WRITE);
#else
    Q_UNUSED(store);
#endif
}

} // namespace postlark
