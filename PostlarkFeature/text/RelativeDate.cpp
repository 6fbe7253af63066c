// RelativeDate.cpp - "2 min. ago": a point in time relative to another, in short numeric units.
#include "text/RelativeDate.hpp"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>

namespace postlark {

RelativeDate::RelativeDate(const std::string& locale, const std::string& timeZone) {
    const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::RelativeDateTimeFormatter>(where, nullptr, UDAT_STYLE_SHORT,
                                                                      UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return;
    std::unique_ptr<icu::TimeZone> zone(
        timeZone.empty() ? icu::TimeZone::createDefault()
                         : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zone.release(), where, status));
    if (U_FAILURE(status))
        return;
    formatter_ = std::move(formatter);
    calendar_ = std::move(calendar);
}

RelativeDate::~RelativeDate() = default;

const RelativeDate& RelativeDate::shared() {
    static const RelativeDate formatter;
    return formatter;
}

std::string RelativeDate::format(double dateUnixSeconds, double nowUnixSeconds) const {
    if (!formatter_ || !std::isfinite(dateUnixSeconds) || !std::isfinite(nowUnixSeconds))
        return {};
    struct Unit {
        UCalendarDateFields field;
        URelativeDateTimeUnit unit;
    };
    static constexpr Unit units[] = {
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},         {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK}, {UCAL_DATE, UDAT_REL_UNIT_DAY},
        {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},  {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
        {UCAL_SECOND, UDAT_REL_UNIT_SECOND}};

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(calendar_->clone());
    calendar->setTime(nowUnixSeconds * 1000.0, status);
    const UDate target = std::min(dateUnixSeconds, nowUnixSeconds) * 1000.0;
    // Each difference moves the calendar on by the whole units counted, so the next, smaller unit
    // counts only the remainder: the first non-zero one is the largest. With none, negative zero:
    // ICU reads the sign, and "0 sec. ago" is past where a plain zero would be "in 0 sec.".
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    double offset = -0.0;
    for (const Unit& candidate : units) {
        const int32_t difference = calendar->fieldDifference(target, candidate.field, status);
        if (U_FAILURE(status))
            return {};
        if (difference != 0) {
            unit = candidate.unit;
            offset = difference;
            break;
        }
    }
    icu::UnicodeString text;
    formatter_->formatNumeric(offset, unit, text, status);
    if (U_FAILURE(status))
        return {};
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

} // namespace postlark
