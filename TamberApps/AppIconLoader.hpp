// AppIconLoader.hpp - downloads and decodes the catalogue entries' icons, once each.
#pragma once

#include "TamberChangelog/FeedFetcher.hpp"
#include "TamberChangelog/PoolRunner.hpp"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QUrl>

#include <string_view>

namespace tamber {

/// Fetches icons on demand: the first `icon` call for an address starts its download; later calls
/// answer the image once it arrived. Only http and https addresses are fetched, at most 1 MiB and
/// 10 s each; only PNG and JPEG are decoded, under an allocation limit, straight to at most 48 by 48
/// pixels. A failed icon is not tried again; callers show the placeholder for it.
///
/// Threading: main thread; downloads and decoding run through `runOnPool`, results come back queued
/// and are dropped when the loader is gone. Its destructor cancels downloads still running.
class AppIconLoader : public QObject {
    Q_OBJECT

public:
    static constexpr int iconSize = 48;

    explicit AppIconLoader(PoolRunner runOnPool, QObject* parent = nullptr);
    ~AppIconLoader() override;

    /// The icon at `url`, or a null image while it loads, after it failed, or for a refused address.
    QImage icon(const QUrl& url);

    /// Decodes icon bytes as the loader does (PNG or JPEG only, scaled to fit 48 by 48). Any thread.
    static QImage decode(std::string_view bytes);

signals:
    /// An icon arrived (not sent for failures).
    void iconLoaded(const QUrl& url);

private:
    enum class Status { loading, loaded, failed };
    struct Slot {
        Status status = Status::loading;
        QImage image;
    };

    PoolRunner runOnPool_;
    CancelFlag cancel_;
    QHash<QUrl, Slot> icons_;
};

} // namespace tamber
