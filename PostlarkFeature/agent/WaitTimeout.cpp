// WaitTimeout.cpp - the time-out of a wait as the wait route and the wait tool read it.
#include "agent/WaitTimeout.hpp"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <string>

namespace postlark {

namespace {

// strtod follows LC_NUMERIC, which a desktop toolkit sets from the environment: under a German
// locale "2.5" would stop at the ".". A locale object of our own keeps the reading fixed.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::optional<double> WaitTimeout::parseText(std::string_view text) {
    // strtod skips leading white space itself; the rule refuses it.
    if (text.empty() || isCSpace(text.front()))
        return std::nullopt;
    locale_t locale = cLocale();
    if (locale == static_cast<locale_t>(nullptr))
        return std::nullopt;
    // strtod needs a terminated string; an embedded NUL then ends the reading early and fails the
    // whole-text test below.
    const std::string terminated(text);
    char* end = nullptr;
    double value = strtod_l(terminated.c_str(), &end, locale);
    if (end != terminated.c_str() + terminated.size())
        return std::nullopt;
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

double WaitTimeout::clamped(double seconds) {
    if (!(seconds > 0))
        return 0;
    return seconds < maximumSeconds ? seconds : maximumSeconds;
}

} // namespace postlark
