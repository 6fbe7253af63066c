// FeedFetcher.hpp - one capped HTTP GET for the maker's documents and icons.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace tamber {

/// A cancel flag shared between the main thread (which sets it) and a fetch on the pool (which
/// reads it while the transfer runs).
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

/// Downloads one document with a plain GET through libcurl and hands back its body, whatever the
/// status: the maker's documents are judged by their decoder, never by the status line or headers.
/// Only http and https, also for redirects (at most 5); TLS peer and host checks on; no HTTP cache.
/// The body is capped by the write callback and the whole transfer by a total time; a set cancel
/// flag ends the transfer at the next progress report.
///
/// Threading: `fetch` blocks, so it runs on the pool; any number may run at once. Errors are one
/// readable sentence in `FetchResult::error` (translated), never an exception.
class FeedFetcher {
    Q_DECLARE_TR_FUNCTIONS(FeedFetcher)

public:
    struct Limits {
        std::size_t maxBytes = 0;
        std::chrono::milliseconds totalTime{0};
        long maxRedirects = 5;
    };
    /// The changelog: 2 MiB, 60 s.
    static Limits changelogLimits();
    /// The app catalogue and its icons: 1 MiB, 10 s.
    static Limits catalogueLimits();

    struct FetchResult {
        bool ok = false;
        std::string body;
        QString error;
    };

    static FetchResult fetch(const QUrl& url, const Limits& limits, const CancelFlag& cancel = {});
};

} // namespace tamber
