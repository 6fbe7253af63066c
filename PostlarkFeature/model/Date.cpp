// Date.cpp - points in time as seconds since 2001-01-01 00:00:00 UTC.
#include "model/Date.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace postlark {

std::string Date::iso8601() const {
    double seconds = std::floor(unixSeconds());
    if (!std::isfinite(seconds))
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
