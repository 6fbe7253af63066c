// WaitTimeout.hpp - the time-out of a wait as the wait route and the wait tool read it.
#pragma once

#include <optional>
#include <string_view>

namespace postlark {

/// Reads and bounds the seconds a wait may take. Text is read as the C library reads a double in
/// the "C" locale, whatever locale the process runs under: decimal, hexadecimal ("0x10", "0x1p4"),
/// a sign, an exponent. Values that are not finite count as no number.
///
/// Pure functions; safe on any thread (the "C" locale object is made once, thread-safely, and only
/// read afterwards). Nothing is thrown.
struct WaitTimeout {
    static constexpr double defaultSeconds = 30;
    static constexpr double maximumSeconds = 300;

    /// The number `text` spells: the whole text must be consumed, its first byte must not be white
    /// space, and the value must be finite. Nothing otherwise (the empty text included).
    static std::optional<double> parseText(std::string_view text);
    /// `seconds` bounded to [0, maximumSeconds]; -0 and NaN give 0.
    static double clamped(double seconds);
};

} // namespace postlark
