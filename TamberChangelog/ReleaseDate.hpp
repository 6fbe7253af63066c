// ReleaseDate.hpp - a published yyyy-MM-dd day in the user's date style.
#pragma once

#include <QString>

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>

#include <memory>

namespace tamber {

/// Formats release days: a `text` of exactly four, two and two ASCII digits joined by hyphens,
/// naming a real day, comes back in ICU's medium date style of the default QLocale ("Jan 31, 2025",
/// "31.01.2025"); anything else comes back unchanged. The day is read and written in UTC: a local
/// midnight does not exist on some days (a DST change at 00:00), and a day needs no time zone.
///
/// An instance holds its ICU formatters (made for the default locale at construction), so a long
/// changelog makes them once; one instance belongs to one thread at a time.
class ReleaseDate {
public:
    ReleaseDate();
    ~ReleaseDate();
    ReleaseDate(const ReleaseDate&) = delete;
    ReleaseDate& operator=(const ReleaseDate&) = delete;

    QString operator()(const QString& text) const;

    /// One day with formatters made for it alone. Any thread.
    static QString format(const QString& text) { return ReleaseDate()(text); }

private:
    std::unique_ptr<icu::SimpleDateFormat> parser_;
    std::unique_ptr<icu::DateFormat> formatter_;
};

} // namespace tamber
