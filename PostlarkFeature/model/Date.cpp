// Date.cpp - points in time as seconds since 2001-01-01 00:00:00 UTC.
#include "model/Date.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace postlark {

std::string Date::iso8601() const {
    // A hand-edited record may hold any number; outside the years 0-9999 it would not fit the form
    // (nor, converted, a time_t), so it reads as the epoch.
    constexpr double firstSecondOf0000 = -62167219200.0;
    constexpr double lastSecondOf9999 = 253402300799.0;
    double seconds = std::floor(unixSeconds());
    if (!(seconds >= firstSecondOf0000 && seconds <= lastSecondOf9999))
        seconds = 0;
    auto whole = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&whole, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

} // namespace postlark
