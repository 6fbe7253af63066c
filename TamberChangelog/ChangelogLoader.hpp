// ChangelogLoader.hpp - downloads and decodes a changelog document.
#pragma once

#include "TamberChangelog/ChangelogFeed.hpp"
#include "TamberChangelog/FeedFetcher.hpp"

#include <QUrl>

namespace tamber {

/// Downloads the changelog with one capped GET and decodes whatever body arrives (an error status
/// with a valid document still yields it). Nothing is cached. Blocking: call it on the pool. The
/// error is the fetcher's or the decoder's sentence.
struct ChangelogLoader {
    static DecodeResult<ChangelogFeed>
    load(const QUrl& feedURL, const CancelFlag& cancel = {},
         const FeedFetcher::Limits& limits = FeedFetcher::changelogLimits());
};

} // namespace tamber
