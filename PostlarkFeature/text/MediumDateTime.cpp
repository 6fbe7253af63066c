// MediumDateTime.cpp - a moment as medium-style date and time text in the user's locale.
#include "text/MediumDateTime.hpp"

#include "text/UTF8.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace postlark {

// Used only by `shared()`, this takes ICU's default locale and time zone and sets no zone of its
// own.
MediumDateTime::MediumDateTime()
    : format_(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kMedium)) {}

MediumDateTime::MediumDateTime(const icu::Locale& locale, const icu::TimeZone& zone)
    : format_(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kMedium,
                                                      locale)) {
    // ICU may fail to build the formatter. A null `format_` is kept and later formats to empty
    // text, so the zone is set only on a built one.
    if (format_)
        format_->setTimeZone(zone);
}

MediumDateTime::~MediumDateTime() = default;

const MediumDateTime& MediumDateTime::shared() {
    // A function-local static is built once, on the first call, even when several threads call at
    // once.
    static const MediumDateTime formatter;
    return formatter;
}

std::string MediumDateTime::format(double unixSeconds) const {
    if (!format_)
        return {};
    icu::UnicodeString text;
    {
        // The lock covers only the ICU call; the UTF-8 conversion below works on the local result.
        const std::lock_guard lock(mutex_);
        // ICU takes milliseconds since the epoch, so 1.5 seconds becomes 1500.0.
        format_->format(unixSeconds * 1000.0, text);
    }
    return UTF8::fromUnicodeString(text);
}

} // namespace postlark
