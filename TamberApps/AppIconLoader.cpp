// AppIconLoader.cpp - downloads and decodes the catalogue entries' icons, once each.
#include "TamberApps/AppIconLoader.hpp"

#include "TamberChangelog/LinkGate.hpp"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>

#include <utility>

namespace tamber {

namespace {

// Enough for a 2048 by 2048 icon at 32 bits a pixel; a small file that declares a huge image fails.
constexpr int allocationLimitMiB = 16;

} // namespace

AppIconLoader::AppIconLoader(PoolRunner runOnPool, QObject* parent)
    : QObject(parent), runOnPool_(std::move(runOnPool)), cancel_(std::make_shared<std::atomic<bool>>(false)) {
}

AppIconLoader::~AppIconLoader() {
    cancel_->store(true);
}

QImage AppIconLoader::icon(const QUrl& url) {
    auto found = icons_.find(url);
    if (found != icons_.end())
        return found->image;
    // The same gate as links: an icon address of another scheme is never fetched.
    if (!LinkGate::isOpenable(url)) {
        icons_.insert(url, Slot{Status::failed, {}});
        return {};
    }
    icons_.insert(url, Slot{});
    QPointer<AppIconLoader> loader(this);
    runOnPool_([loader, url, cancel = cancel_] {
        FeedFetcher::FetchResult fetched = FeedFetcher::fetch(url, FeedFetcher::catalogueLimits(), cancel);
        QImage image = fetched.ok ? decode(fetched.body) : QImage();
        postToMainThread([loader, url, image = std::move(image)] {
            if (!loader)
                return;
            Slot& slot = loader->icons_[url];
            slot.status = image.isNull() ? Status::failed : Status::loaded;
            slot.image = image;
            if (!image.isNull())
                emit loader->iconLoaded(url);
        });
    });
    return {};
}

QImage AppIconLoader::decode(std::string_view bytes) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg" && format != "jpg")
        return {};
    reader.setAllocationLimit(allocationLimitMiB);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    reader.setScaledSize(size.scaled(iconSize, iconSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read();
}

} // namespace tamber
