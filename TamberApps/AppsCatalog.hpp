// AppsCatalog.hpp - the process's one app catalogue, shared by the menu and the settings tab.
#pragma once

#include "TamberApps/AppsFeed.hpp"
#include "TamberChangelog/FeedFetcher.hpp"
#include "TamberChangelog/PoolRunner.hpp"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace tamber {

/// Holds the maker's app list for the whole process: the disk cache's entries at first, then each
/// successful download. A failed download leaves the list as it was and sets `loadError` only while
/// the list is empty. At most one download runs at a time.
///
/// The host makes one catalogue for the process (the shared one) and hands it to every view; it
/// starts the first download with `loadIfNeeded(defaultFeedURL())`.
///
/// Threading: main thread only. Downloads, decoding and the cache write run through `runOnPool`; the
/// result comes back by a queued call that is dropped when the catalogue is gone. `appsChanged` and
/// `loadErrorChanged` are emitted only when the value changed; `isLoading` and `hasLoaded` notify
/// nobody. Never fails: errors become `loadError`.
class AppsCatalog : public QObject {
    Q_OBJECT

public:
    struct Options {
        PoolRunner runOnPool;
        /// The cache file (normally `AppsCache::defaultFile(identifier)`); empty for none.
        QString cacheFile;
        FeedFetcher::Limits limits = FeedFetcher::catalogueLimits();
    };
    /// Called on the main thread when a `refresh` or `loadIfNeeded` call is over.
    using Completion = std::function<void()>;

    /// Reads the cache; `hasLoaded` stays off, so the first `loadIfNeeded` still downloads.
    explicit AppsCatalog(Options options, QObject* parent = nullptr);

    const std::vector<AppsFeed::Entry>& apps() const { return apps_; }
    const std::optional<QString>& loadError() const { return loadError_; }
    bool isLoading() const { return isLoading_; }
    bool hasLoaded() const { return hasLoaded_; }

    /// Downloads unless a download has succeeded in this process.
    void loadIfNeeded(const QUrl& feedURL, Completion done = {});
    /// Downloads unless one is under way (then `done` runs at once and nothing changes). `cancel`
    /// ends the download early; that counts as a failure.
    void refresh(const QUrl& feedURL, Completion done = {}, CancelFlag cancel = {});

    /// The current list without the entries whose slug equals `identifier` in any letter case.
    std::vector<AppsFeed::Entry> appsExcluding(const QString& identifier) const;

    /// TAMBER_APPS_FEED_URL when it is set to a valid URL, else the maker's "/apps.json"; read once.
    static QUrl defaultFeedURL();
    /// The rule of `defaultFeedURL` for a given environment value (null for unset).
    static QUrl feedURLFor(const char* environmentValue);

signals:
    void appsChanged();
    void loadErrorChanged();

private:
    void finish(DecodeResult<AppsFeed> result);
    void setLoadError(std::optional<QString> error);

    Options options_;
    std::vector<AppsFeed::Entry> apps_;
    std::optional<QString> loadError_;
    bool isLoading_ = false;
    bool hasLoaded_ = false;
};

} // namespace tamber
