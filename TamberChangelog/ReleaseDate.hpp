// ReleaseDate.hpp - a published yyyy-MM-dd day in the user's date style.
#pragma once

#include <QString>

namespace tamber {

/// Formats release days. Stateless; any thread (a new ICU formatter per call).
struct ReleaseDate {
    /// `text` of exactly four, two and two ASCII digits joined by hyphens, naming a real day, in ICU's
    /// medium date style of the default QLocale ("Jan 31, 2025", "31.01.2025"); anything else comes
    /// back unchanged. The day is read and written in UTC: a local midnight does not exist on some
    /// days (a DST change at 00:00), and a day needs no time zone.
    static QString format(const QString& text);
};

} // namespace tamber
