// AppsLoader.cpp - downloads and decodes the app catalogue, caching what decoded.
#include "TamberApps/AppsLoader.hpp"

#include "TamberApps/AppsCache.hpp"

namespace tamber {

DecodeResult<AppsFeed> AppsLoader::load(const QUrl& feedURL, const QString& cacheFile,
                                        const CancelFlag& cancel, const FeedFetcher::Limits& limits) {
    FeedFetcher::FetchResult fetched = FeedFetcher::fetch(feedURL, limits, cancel);
    // A failed fetch returns the fetcher's sentence and leaves the cache file untouched.
    if (!fetched.ok)
        return {std::nullopt, fetched.error};
    DecodeResult<AppsFeed> decoded = AppsFeed::decode(fetched.body);
    // Only a decodable body is saved, so a broken download never replaces the last good copy. The
    // save's outcome does not change the result.
    if (decoded.ok())
        AppsCache::save(cacheFile, fetched.body);
    return decoded;
}

} // namespace tamber
