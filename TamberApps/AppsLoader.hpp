// AppsLoader.hpp - downloads and decodes the app catalogue, caching what decoded.
#pragma once

#include "TamberApps/AppsFeed.hpp"
#include "TamberChangelog/FeedFetcher.hpp"

#include <QString>
#include <QUrl>

namespace tamber {

/// One capped GET of the catalogue; whatever body arrives goes to the decoder (a 500 with a valid
/// catalogue is a success). Only a body that decodes is written to `cacheFile`, exactly as received.
/// Blocking: call it on the pool. The error is the fetcher's or the decoder's sentence.
struct AppsLoader {
    static DecodeResult<AppsFeed> load(const QUrl& feedURL, const QString& cacheFile,
                                       const CancelFlag& cancel = {},
                                       const FeedFetcher::Limits& limits = FeedFetcher::catalogueLimits());
};

} // namespace tamber
