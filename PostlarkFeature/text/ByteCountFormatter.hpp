// ByteCountFormatter.hpp - file sizes as people read them: "999 bytes", "1 KB", "1.5 MB", "5 GB".
#pragma once

#include <unicode/uversion.h>

#include <cstdint>
#include <memory>
#include <string>

U_NAMESPACE_BEGIN
namespace number {
class LocalizedNumberFormatter;
} // namespace number
U_NAMESPACE_END

namespace postlark {

/// Decimal file sizes (1 KB is 1,000 bytes) in bytes, KB, MB or GB, never a larger unit: the
/// largest unit whose value, as rounded, is at least 1. Bytes are whole ("1 byte", "999 bytes"),
/// KB whole, MB with at most one decimal and GB with at most two ("1.5 MB", "2.25 GB"); no
/// trailing zeros; zero is "Zero bytes". Digits, grouping and the decimal sign come from the
/// locale; the unit words are fixed.
///
/// Costly to build (locale data), so the views share `shared()`, made once on first use.
/// Threading: `format` is const and may run on several threads at once. Ownership: owns its ICU
/// formatters. Errors: if ICU cannot format, plain ASCII digits are used.
class ByteCountFormatter {
public:
    /// `locale` as an ICU locale name; empty: the process's default locale.
    explicit ByteCountFormatter(const std::string& locale = {});
    ~ByteCountFormatter();
    ByteCountFormatter(const ByteCountFormatter&) = delete;
    ByteCountFormatter& operator=(const ByteCountFormatter&) = delete;

    static const ByteCountFormatter& shared();

    /// UTF-8.
    std::string format(std::int64_t bytes) const;

private:
    /// Whole numbers, one decimal and two decimals at most.
    std::unique_ptr<icu::number::LocalizedNumberFormatter> digits_[3];
};

} // namespace postlark
