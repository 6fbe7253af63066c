// ByteCountFormatter.cpp - file sizes as people read them: "999 bytes", "1 KB", "1.5 MB", "5 GB".
#include "text/ByteCountFormatter.hpp"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <cmath>
#include <cstdio>

namespace postlark {

namespace {

struct Unit {
    const char* name;
    double size;
    int decimals;
};

// Decimal units, each with the most fraction digits it shows; decimals also indexes digits_.
constexpr Unit units[] = {{"KB", 1e3, 0}, {"MB", 1e6, 1}, {"GB", 1e9, 2}};

// Rounds half away from zero to the unit's decimals, so the choice of unit sees the value as it
// will be shown.
double rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

} // namespace

ByteCountFormatter::ByteCountFormatter(const std::string& locale) {
    const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    // digits_[d] shows up to d fraction digits and, with a minimum of 0, drops trailing zeros.
    for (int decimals = 0; decimals < 3; ++decimals)
        digits_[decimals] = std::make_unique<icu::number::LocalizedNumberFormatter>(
            icu::number::NumberFormatter::withLocale(where)
                .precision(icu::number::Precision::minMaxFraction(0, decimals))
                .roundingMode(UNUM_ROUND_HALFUP));
}

ByteCountFormatter::~ByteCountFormatter() = default;

const ByteCountFormatter& ByteCountFormatter::shared() {
    // A function-local static is built once, on the first call, with the process's default locale.
    static const ByteCountFormatter formatter;
    return formatter;
}

std::string ByteCountFormatter::format(std::int64_t bytes) const {
    if (bytes == 0)
        return "Zero bytes";
    const auto number = [this](double value, int decimals) {
        UErrorCode status = U_ZERO_ERROR;
        std::string text;
        digits_[decimals]->formatDouble(value, status).toString(status).toUTF8String(text);
        // On ICU failure the snprintf fallback keeps trailing zeros and has no digit grouping.
        if (U_FAILURE(status)) {
            char fallback[64];
            std::snprintf(fallback, sizeof fallback, "%.*f", decimals, value);
            return std::string(fallback);
        }
        return text;
    };

    // Works on the magnitude and reapplies the sign after rounding, so -1,500,000 bytes shows as
    // -1.5 MB.
    const double magnitude = std::fabs(double(bytes));
    const double sign = bytes < 0 ? -1.0 : 1.0;
    // Under 1,000 the count is shown whole, and only 1 and -1 take the singular "byte".
    if (magnitude < units[0].size)
        return number(double(bytes), 0) + (magnitude == 1 ? " byte" : " bytes");
    // The largest unit whose rounded value is at least 1; a value that rounds up to 1,000 of one
    // unit is shown as 1 of the next (999,999 bytes is "1 MB", not "1,000 KB").
    std::size_t chosen = 0;
    // chosen starts at KB, and each later unit that still rounds to 1 or more replaces it. For
    // example, 999,999 bytes is 0.999999 MB, which rounds to 1.0 at one decimal, so MB is chosen.
    for (std::size_t i = 1; i < std::size(units); ++i)
        if (rounded(magnitude / units[i].size, units[i].decimals) >= 1.0)
            chosen = i;
    const Unit& unit = units[chosen];
    return number(sign * rounded(magnitude / unit.size, unit.decimals), unit.decimals) + " " + unit.name;
}

} // namespace postlark
