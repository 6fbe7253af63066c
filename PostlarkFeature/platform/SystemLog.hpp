// SystemLog.hpp - one-line diagnostics on standard error with the application's prefix.
#pragma once

#include <string>
#include <string_view>

namespace postlark {

/// Writes "[Postlark] " + line + "\n" to standard error in a single write, so lines from different
/// threads never interleave. The line is written as `escapedLogText` gives it: a file name or other
/// outside text it carries can neither break it nor put raw bytes into the log. Never log secrets
/// (the API token) through it.
void systemLog(std::string_view line);

/// `text` as one printable line of UTF-8: a backslash becomes "\\", a line feed "\n", a carriage
/// return "\r", a tab "\t", any other control character (C0, DEL) and every byte that is not part of
/// valid UTF-8 "\xHH", and a C1 control or a line or paragraph separator "\u" and four hexadecimal
/// digits. Everything else is copied unchanged.
std::string escapedLogText(std::string_view text);

} // namespace postlark
