// Date.hpp - points in time as seconds since 2001-01-01 00:00:00 UTC.
#pragma once

#include <chrono>
#include <string>

// moc preprocesses with the compiler's default standard, older than C++20, and cannot parse <compare>;
// it needs nothing from it, so a header moc reads may include the model before or after Qt.
#ifndef Q_MOC_RUN
#include <compare>
#endif

namespace postlark {

/// A point in time, held as seconds (with fraction) since 2001-01-01 00:00:00 UTC, the form the
/// store writes into metadata.json.
struct Date {
    /// Seconds between 1970-01-01 and 2001-01-01.
    static constexpr double referenceToUnix = 978307200.0;

    double secondsSinceReference = 0;

    static Date now() {
        auto since = std::chrono::system_clock::now().time_since_epoch();
        return fromUnix(std::chrono::duration<double>(since).count());
    }
    static Date fromUnix(double seconds) { return Date{seconds - referenceToUnix}; }
    double unixSeconds() const { return secondsSinceReference + referenceToUnix; }
    /// 2024-03-05T14:07:09Z: ISO 8601 in UTC, the fraction of a second dropped.
    std::string iso8601() const;

    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date&, const Date&) = default;
};

} // namespace postlark
