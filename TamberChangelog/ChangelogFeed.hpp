// ChangelogFeed.hpp - the maker's changelog document: released versions, their groups and changes.
#pragma once

#include "TamberChangelog/DecodeResult.hpp"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string_view>
#include <vector>

namespace tamber {

/// The changelog document of one application, as decoded; never written back. Plain values that may
/// cross threads. Texts stay exactly as decoded.
struct ChangelogFeed {
    /// One group of changes ("new", "improved", "fixed" or any other kind).
    struct Section {
        QString name;
        QString type;
        QStringList items; // one line of inline Markdown each
        bool operator==(const Section&) const = default;
    };

    /// One released version; `version` is its identity within a document.
    struct Entry {
        QString version;
        std::int64_t build = 0;
        QString date; // yyyy-MM-dd as published
        std::vector<Section> sections;
        bool operator==(const Entry&) const = default;

        const QString& id() const { return version; }
        /// The date in the user's medium style, or the text as written when it is not yyyy-MM-dd.
        QString formattedDate() const;
    };

    std::int64_t schema = 0;
    QString app;
    std::vector<Entry> versions; // the first is the latest
    bool operator==(const ChangelogFeed&) const = default;

    /// Decodes a document: every key present, non-null and of its type, integers within int64,
    /// unknown keys ignored, arrays possibly empty. Pure; any thread.
    static DecodeResult<ChangelogFeed> decode(std::string_view bytes);
};

} // namespace tamber
