// RelativeDate.hpp - "2 min. ago": a point in time relative to another, in short numeric units.
#pragma once

#include <unicode/uversion.h>

#include <memory>
#include <string>

U_NAMESPACE_BEGIN
class Calendar;
class RelativeDateTimeFormatter;
U_NAMESPACE_END

namespace postlark {

/// Formats the time from a past event to `now` with ICU's relative formatter in the short style
/// with numeric wording ("3 days ago"), in the largest calendar unit that is not zero: years,
/// months, weeks, days, hours, minutes, then seconds (so 10 days ago is "1 wk. ago"). Calendar
/// units follow the local time zone, so a day is a calendar day.
///
/// What it dates has happened (a message captured, a report made), so it never reads as coming: a
/// date at or after `now`, or less than a second before it (a "now" taken a moment before the
/// capture), reads as the smallest past value, "0 sec. ago".
///
/// Costly to build (locale data), so the views share `shared()`, made once on first use.
/// Threading: `format` is const and may run on several threads at once (each call works on its
/// own calendar copy). Ownership: owns its ICU objects. Errors: if ICU cannot build the formatter
/// (missing locale data) `format` returns an empty text.
class RelativeDate {
public:
    /// `locale` as an ICU locale name ("en_US"); empty: the process's default locale. `timeZone`
    /// as an Olson name; empty: the default zone.
    explicit RelativeDate(const std::string& locale = {}, const std::string& timeZone = {});
    ~RelativeDate();
    RelativeDate(const RelativeDate&) = delete;
    RelativeDate& operator=(const RelativeDate&) = delete;

    /// The one formatter of the process, in the default locale and zone.
    static const RelativeDate& shared();

    /// `date` relative to `now`, both as seconds since 1970-01-01 UTC; UTF-8.
    std::string format(double dateUnixSeconds, double nowUnixSeconds) const;

private:
    std::unique_ptr<icu::RelativeDateTimeFormatter> formatter_;
    std::unique_ptr<icu::Calendar> calendar_;
};

} // namespace postlark
