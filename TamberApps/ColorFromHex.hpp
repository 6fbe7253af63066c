// ColorFromHex.hpp - an entry's tint from its "color" text.
#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace tamber {

/// Reads six hexadecimal digits, optionally after one "#" and an optional "+" (what the catalogue's
/// publisher's integer parser tolerates), with spaces and tabs trimmed from both ends. Anything
/// else (line breaks, "0x", "-", other lengths) gives no colour; callers use the accent colour then.
/// Pure; any thread.
std::optional<QColor> colorFromHex(const QString& text);

} // namespace tamber
