// AppsCatalog.cpp - the process's one app catalogue, shared by the menu and the settings tab.
#include "TamberApps/AppsCatalog.hpp"

#include "TamberApps/AppsCache.hpp"
#include "TamberApps/AppsLoader.hpp"
#include "TamberChangelog/MakerEndpoints.hpp"

#include <QPointer>

#include <cstdlib>
#include <utility>

namespace tamber {

// A cached list fills `apps_` before any view connects, so views can show rows before the first
// download ends. No signal is emitted here. A missing or undecodable cache leaves the list empty.
AppsCatalog::AppsCatalog(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    if (std::optional<AppsFeed> cached = AppsCache::load(options_.cacheFile))
        apps_ = std::move(cached->apps);
}

void AppsCatalog::loadIfNeeded(const QUrl& feedURL, Completion done) {
    // `hasLoaded_` is set only by a successful `finish`, so after a failed or cancelled download
    // the next call downloads again.
    if (hasLoaded_) {
        if (done)
            done();
        return;
    }
    refresh(feedURL, std::move(done));
}

void AppsCatalog::refresh(const QUrl& feedURL, Completion done, CancelFlag cancel) {
    // A call made while a download runs gets its `done` at once, before the running download's
    // result arrives. Its `feedURL` and `cancel` are dropped.
    if (isLoading_) {
        if (done)
            done();
        return;
    }
    isLoading_ = true;
    // The guard lets the main-thread callback see whether the catalogue was destroyed while the
    // pool worked. The result is then dropped, but `done` still runs.
    QPointer<AppsCatalog> catalog(this);
    // `cacheFile` and `limits` are captured as copies, so the pool task reads no member of the
    // catalogue from another thread.
    options_.runOnPool([catalog, feedURL, cacheFile = options_.cacheFile, limits = options_.limits,
                        cancel = std::move(cancel), done = std::move(done)]() mutable {
        DecodeResult<AppsFeed> result = AppsLoader::load(feedURL, cacheFile, cancel, limits);
        postToMainThread([catalog, result = std::move(result), done = std::move(done)]() mutable {
            if (catalog)
                catalog->finish(std::move(result));
            if (done)
                done();
        });
    });
}

// `isLoading_` is cleared whatever the outcome, so the next `refresh` can start a download.
void AppsCatalog::finish(DecodeResult<AppsFeed> result) {
    isLoading_ = false;
    if (result.ok()) {
        hasLoaded_ = true;
        // Entries compare field by field. A download identical to the cached list replaces nothing
        // and emits no `appsChanged`.
        if (result.value->apps != apps_) {
            apps_ = std::move(result.value->apps);
            emit appsChanged();
        }
        setLoadError(std::nullopt);
        return;
    }
    // For example, an empty list and a network failure set the fetcher's sentence. Three cached
    // entries and the same failure clear the error, because the list is still shown.
    setLoadError(apps_.empty() ? std::optional<QString>(result.error) : std::nullopt);
}

void AppsCatalog::setLoadError(std::optional<QString> error) {
    if (error == loadError_)
        return;
    loadError_ = std::move(error);
    emit loadErrorChanged();
}

// Case is ignored, so the identifier "postlark" drops a slug "Postlark". Entries are copied in
// document order.
std::vector<AppsFeed::Entry> AppsCatalog::appsExcluding(const QString& identifier) const {
    std::vector<AppsFeed::Entry> kept;
    kept.reserve(apps_.size());
    for (const AppsFeed::Entry& entry : apps_)
        if (entry.slug.compare(identifier, Qt::CaseInsensitive) != 0)
            kept.push_back(entry);
    return kept;
}

QUrl AppsCatalog::feedURLFor(const char* environmentValue) {
    // A null or empty value falls through to the site's "/apps.json", as does a value QUrl's
    // strict mode rejects.
    if (environmentValue && *environmentValue) {
        QUrl url(QString::fromLocal8Bit(environmentValue), QUrl::StrictMode);
        if (url.isValid())
            return url;
    }
    return MakerEndpoints::sitePage(QStringLiteral("/apps.json"));
}

QUrl AppsCatalog::defaultFeedURL() {
    // A function-local static reads the environment once, on the first call. Later changes to the
    // variable are not seen.
    static const QUrl url = feedURLFor(std::getenv("TAMBER_APPS_FEED_URL"));
    return url;
}

} // namespace tamber
