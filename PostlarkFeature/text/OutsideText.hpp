// OutsideText.hpp - text from mail and other outside sources made safe to show in a line or a title.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace postlark {

/// What a text from outside (a subject, a sender, a mailbox or file name, a tag, an error text)
/// shows as in a title, a one-line slot, a table cell, a menu or a notification. Such a text must
/// not break the slot's line, cut itself short or reorder what a person reads:
///
/// - C0 and C1 controls (NUL included, so nothing is cut at a NUL), DEL, U+2028 and U+2029 become
///   spaces; with `LineBreaks::kept` (a slot of several lines) CR, LF, U+2028 and U+2029 stay.
/// - Bidirectional controls (the embeddings and overrides U+202A-U+202E, the isolates
///   U+2066-U+2069 and the marks U+200E, U+200F, U+061C) become `directionMark`, a visible,
///   direction-neutral U+FFFD. An override then has no reach at all: "Invoice <RLO>fdp.exe" reads
///   "Invoice �fdp.exe", not "Invoice exe.pdf", and one inside a display name cannot run into the
///   address, the date or the next column. Isolating the text instead would leave both the spoof
///   inside the text and an override in one part of a header value running into the next.
///
/// Every replaced character and its replacement lie in the Basic Multilingual Plane, so a UTF-16
/// text keeps its length and every position in it. Stored texts are never changed: callers apply
/// this to the copy they show. Pure; any thread; linear in the text.
struct OutsideText {
    enum class LineBreaks { asSpaces, kept };

    /// Shown in place of a bidirectional control.
    static constexpr char32_t directionMark = 0xFFFD;

    /// What the code point `c` shows as.
    static char32_t shownAs(char32_t c, LineBreaks breaks = LineBreaks::asSpaces);
    /// `text` (UTF-8) as shown, as well-formed UTF-8: ill-formed bytes become U+FFFD.
    static std::string shown(std::string_view text, LineBreaks breaks = LineBreaks::asSpaces);
    /// Replaces each of the `count` UTF-16 units at `units` by what it shows as, in place (no
    /// replaced character is a surrogate, so pairs pass unchanged). Answers whether any changed.
    static bool makeShown(char16_t* units, std::size_t count, LineBreaks breaks = LineBreaks::asSpaces);
    /// Whether some unit of the UTF-16 text would change (to skip a copy when none would).
    static bool needsChange(const char16_t* units, std::size_t count,
                            LineBreaks breaks = LineBreaks::asSpaces);
};

} // namespace postlark
