// AppsFeed.hpp - the maker's app catalogue document.
#pragma once

#include "TamberChangelog/DecodeResult.hpp"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tamber {

/// The catalogue of the maker's applications, as decoded; never written back (the cache keeps the
/// downloaded bytes). Plain values that may cross threads. Texts stay exactly as decoded.
struct AppsFeed {
    /// One application; `slug` is its identity within a document.
    struct Entry {
        QString slug;
        QString name;
        QString tagline;
        QString description;
        QUrl url;
        std::optional<QUrl> icon;
        QString color;
        bool operator==(const Entry&) const = default;

        const QString& id() const { return slug; }
        /// The tagline, or the description where the tagline is empty.
        const QString& subtitle() const { return tagline.isEmpty() ? description : tagline; }
    };

    std::int64_t schema = 0;
    std::vector<Entry> apps;
    bool operator==(const AppsFeed&) const = default;

    /// Decodes a document: "schema" (int64) and "apps" required; per entry "slug", "name" and "url"
    /// required and non-null, "tagline", "description", "icon" and "color" optional (absent or null
    /// give empty texts and no icon); "url" and "icon" non-empty and valid in QUrl's strict mode.
    /// Unknown keys are ignored. Pure; any thread.
    static DecodeResult<AppsFeed> decode(std::string_view bytes);
};

} // namespace tamber
