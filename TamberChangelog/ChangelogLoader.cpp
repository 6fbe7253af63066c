// ChangelogLoader.cpp - downloads and decodes a changelog document.
#include "TamberChangelog/ChangelogLoader.hpp"

namespace tamber {

DecodeResult<ChangelogFeed> ChangelogLoader::load(const QUrl& feedURL, const CancelFlag& cancel,
                                                  const FeedFetcher::Limits& limits) {
    FeedFetcher::FetchResult fetched = FeedFetcher::fetch(feedURL, limits, cancel);
    // A failed fetch passes the fetcher's sentence on with no value; any body that arrived,
    // whatever its status, goes to the decoder.
    if (!fetched.ok)
        return {std::nullopt, fetched.error};
    return ChangelogFeed::decode(fetched.body);
}

} // namespace tamber
