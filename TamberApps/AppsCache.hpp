// AppsCache.hpp - the catalogue's copy on disk.
#pragma once

#include "TamberApps/AppsFeed.hpp"

#include <QString>

#include <optional>
#include <string_view>

namespace tamber {

/// The last catalogue that decoded, kept as the bytes that arrived, in one file. Stateless; any
/// thread (the loader writes from the pool, the catalogue reads on the main thread at start).
/// Failures are never reported: a missing, unreadable, oversized or undecodable file reads as no
/// cache, and a failed write leaves the old file.
struct AppsCache {
    /// At most this much is read; a larger file counts as no cache.
    static constexpr qint64 maxBytes = 1024 * 1024;

    /// "tamber-apps.json" in a folder named `applicationIdentifier` ("org.postlark.Postlark") inside
    /// $XDG_CACHE_HOME (default ~/.cache); without an identifier the maker's own fallback folder (its
    /// web domain's labels reversed, then "tamber"). Empty when no caches folder can be found.
    static QString defaultFile(const QString& applicationIdentifier);
    /// The reverse-DNS folder name used when the host has no identifier ("com.tarnwright.tamber").
    static QString fallbackIdentifier();

    static std::optional<AppsFeed> load(const QString& file);
    /// Writes `bytes` atomically (a temporary file, then rename), making the folder first.
    static void save(const QString& file, std::string_view bytes);
};

} // namespace tamber
