// MediumDateTime.hpp - a moment as medium-style date and time text in the user's locale.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class DateFormat;
class Locale;
class TimeZone;
U_NAMESPACE_END

namespace postlark {

/// Formats moments with ICU's medium date style and medium time style ("Dec 13, 2026, 2:44:51 AM"
/// in English, United States). ICU formatters are costly to build and not safe for concurrent use,
/// so `shared()` builds one for the process on first use (the user's locale and time zone as ICU
/// reads them then) and `format` serialises its callers. Nothing fails: a formatter ICU cannot
/// build formats to the empty text.
class MediumDateTime {
public:
    MediumDateTime(const icu::Locale& locale, const icu::TimeZone& zone);
    ~MediumDateTime();
    MediumDateTime(const MediumDateTime&) = delete;
    MediumDateTime& operator=(const MediumDateTime&) = delete;

    /// The process's formatter, in the default locale and time zone.
    static const MediumDateTime& shared();

    /// The moment `unixSeconds` after the Unix epoch, as UTF-8 text.
    std::string format(double unixSeconds) const;

private:
    MediumDateTime();

    std::unique_ptr<icu::DateFormat> format_;
    mutable std::mutex mutex_;
};

} // namespace postlark
