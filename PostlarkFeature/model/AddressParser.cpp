// AddressParser.cpp - single-pass scanners over grapheme clusters.
#include "model/AddressParser.hpp"

#include "model/HeaderDecoding.hpp"
#include "text/Graphemes.hpp"
#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

#include <algorithm>

namespace postlark {

namespace {

// Empty text counts as ASCII, so clustersOf returns an empty list through the fast path.
bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

/// The clusters of `text`, as views into it.
std::vector<std::string_view> clustersOf(std::string_view text) {
    std::vector<std::string_view> clusters;
    if (isASCII(text)) {
        // In ASCII text every character is a cluster of its own except CR LF, which is one.
        clusters.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            // For example, "a\r\nb" gives "a", "\r\n", "b", while a lone CR at the end stays one
            // cluster. The i += length - 1 step skips the LF because the loop adds one more.
            std::size_t length = (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            clusters.push_back(text.substr(i, length));
            i += length - 1;
        }
        return clusters;
    }
    // Every other text goes through Graphemes::forEach, whose callback returns true for each
    // cluster.
    Graphemes::forEach(text, [&](std::string_view cluster) {
        clusters.push_back(cluster);
        return true;
    });
    return clusters;
}

/// Well-formed UTF-8, repaired only when needed, so cluster views always hold valid text.
std::string wellFormed(std::string_view text) {
    // The views from clustersOf point into the returned string, so callers hold it in a local
    // (text at 194 and 263, wellFormedText at 382) for as long as the views are used.
    return UTF8::isValid(text) ? std::string(text) : repairUTF8(text);
}

// A multi-byte cluster never matches, so a quote or comma followed by a combining mark is ordinary
// text, not a delimiter.
bool is(std::string_view cluster, char c) {
    return cluster.size() == 1 && cluster[0] == c;
}

/// White space as a character: its first code point has the White_Space property.
bool isWhiteSpace(std::string_view cluster) {
    if (cluster.empty())
        return false;
    std::size_t pos = 0;
    // Only the first code point is tested, so a space followed by a combining mark still counts as
    // white space.
    return UnicodeSets::isRegexSpace(UTF8::decode(cluster, pos));
}

bool isLineBreak(std::string_view cluster) {
    // A CR LF pair is one cluster, so it needs its own test beside the single CR and LF.
    return is(cluster, '\r') || is(cluster, '\n') || cluster == "\r\n";
}

// Empty text gives true, so finish() drops an empty item; ",," yields no items.
bool isWhiteSpaceOnly(std::string_view text) {
    for (std::string_view cluster : clustersOf(text))
        if (!isWhiteSpace(cluster))
            return false;
    return true;
}

/// Every run of white space becomes one space; runs at either end go.
std::string collapsedWhiteSpace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pendingSpace = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t start = pos;
        char32_t c = UTF8::decode(text, pos);
        if (UnicodeSets::isWhitespaceOrNewline(c)) {
            // The flag is set only once something has been written, which drops a leading run. A
            // trailing run is never flushed, since the space is written only before the next
            // non-blank: "  a \t b  " becomes "a b".
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace)
            out.push_back(' ');
        pendingSpace = false;
        // The original bytes of the code point are copied rather than re-encoded.
        out.append(text.substr(start, pos - start));
    }
    return out;
}

/// A phrase or comment as a display name: blanks collapsed, encoded words decoded, trimmed.
std::string displayName(std::string_view text) {
    // Blanks are collapsed before the encoded words are decoded, and trimming runs on the decoded
    // text.
    std::string decoded = decodeEncodedWords(collapsedWhiteSpace(text));
    return std::string(UnicodeSets::trimmed(decoded));
}

} // namespace

std::vector<EmailAddress> AddressParser::parseList(std::string_view value) {
    std::vector<EmailAddress> addresses;
    if (value.empty())
        return addresses;
    // Items that fail parseAddress are skipped, so the result can be shorter than splitList's.
    for (const std::string& item : splitList(value))
        if (auto address = parseAddress(item))
            addresses.push_back(std::move(*address));
    return addresses;
}

std::optional<EmailAddress> AddressParser::firstAddress(std::string_view value) {
    // The whole list is parsed even though only its first address is used.
    std::vector<EmailAddress> addresses = parseList(value);
    if (addresses.empty())
        return std::nullopt;
    return std::move(addresses.front());
}

std::vector<std::string> AddressParser::splitList(std::string_view value) {
    const std::string text = wellFormed(value);
    std::vector<std::string> items;
    std::string current;
    bool escaped = false;
    bool inQuotes = false;
    bool inAngle = false;
    int depth = 0;

    // Called at each top-level separator, where quote, comment and angle state are already clear,
    // and once at the end, where an unclosed one may remain.
    auto finish = [&] {
        if (!isWhiteSpaceOnly(current))
            items.push_back(std::move(current));
        current.clear();
        escaped = inQuotes = inAngle = false;
        depth = 0;
    };

    for (std::string_view c : clustersOf(text)) {
        if (escaped) {
            current.append(c);
            escaped = false;
            continue;
        }
        // A backslash escapes only inside quotes or a comment; elsewhere it is ordinary text. In
        // "a\"b" inside quotes, the escaped quote does not toggle inQuotes.
        if (is(c, '\\') && (inQuotes || depth > 0)) {
            current.append(c);
            escaped = true;
            continue;
        }
        // A quote inside a comment is plain text and does not open a quoted string.
        if (is(c, '"') && depth == 0) {
            current.append(c);
            inQuotes = !inQuotes;
            continue;
        }
        if (is(c, '(') && !inQuotes) {
            current.append(c);
            ++depth;
            continue;
        }
        // A stray ')' at depth 0 falls through and is kept as ordinary text.
        if (is(c, ')') && !inQuotes && depth > 0) {
            current.append(c);
            --depth;
            continue;
        }
        if (!inQuotes && depth == 0) {
            if (is(c, '<')) {
                current.append(c);
                inAngle = true;
                continue;
            }
            if (is(c, '>')) {
                current.append(c);
                inAngle = false;
                continue;
            }
            // Example: "Team: a@x, b@y;" gives " a@x" and " b@y". The ':' clears "Team", and the
            // ';' ends the last member like a comma.
            if (!inAngle && (is(c, ',') || is(c, ';'))) {
                finish();
                continue;
            }
            if (!inAngle && is(c, ':')) {
                current.clear(); // the display name of a group
                continue;
            }
        }
        current.append(c);
    }
    finish();
    return items;
}

// With quotesAware false, a '"' outside a comment is dropped entirely and the text after it is
// scanned as ordinary.
AddressParser::Scan AddressParser::scan(std::string_view item, bool quotesAware) {
    const std::string text = wellFormed(item);
    const std::vector<std::string_view> chars = clustersOf(text);
    Scan result;
    std::string angle;
    std::string comment;
    int depth = 0;
    bool inQuotes = false;
    bool inAngle = false;
    bool sawAngle = false;

    const std::size_t n = chars.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::string_view c = chars[i];
        // Inside a comment, an escape keeps the next cluster without its backslash, and nested
        // parentheses are kept. Closing the outermost one stores the comment: "(a (b) c)" gives "a
        // (b) c".
        if (depth > 0) {
            if (is(c, '\\') && i + 1 < n) {
                comment.append(chars[++i]);
            } else if (is(c, '(')) {
                ++depth;
                comment.append(c);
            } else if (is(c, ')')) {
                if (--depth == 0) {
                    result.comments.push_back(std::move(comment));
                    comment.clear();
                } else {
                    comment.append(c);
                }
            } else {
                comment.append(c);
            }
            continue;
        }
        if (inQuotes) {
            // The address keeps the backslash and the escaped cluster, while the phrase gets only
            // the cluster: "\"a\\\"b\"" gives the phrase a"b.
            if (is(c, '\\') && i + 1 < n) {
                std::string_view next = chars[++i];
                if (inAngle) {
                    angle.append(c);
                    angle.append(next);
                } else {
                    result.bareAddress.append(c);
                    result.bareAddress.append(next);
                    result.phrase.append(next);
                }
            } else if (is(c, '"')) {
                inQuotes = false;
                result.unterminatedQuote = false;
                (inAngle ? angle : result.bareAddress).append(c);
            } else if (isLineBreak(c)) {
                // dropped
            } else if (inAngle) {
                angle.append(c);
            } else {
                result.bareAddress.append(c);
                result.phrase.append(c);
            }
            continue;
        }
        // The quote flag stays set until the closing quote, and parseAddress reads that to decide
        // whether to rescan.
        if (is(c, '"')) {
            if (quotesAware) {
                inQuotes = true;
                result.unterminatedQuote = true;
                (inAngle ? angle : result.bareAddress).append(c);
            }
        } else if (is(c, '(')) {
            // A '(' outside quotes opens a comment even inside angle brackets; its text joins
            // neither angle, phrase nor address.
            depth = 1;
        } else if (is(c, '<')) {
            inAngle = true;
            sawAngle = true;
        } else if (is(c, '>')) {
            inAngle = false;
        } else if (isWhiteSpace(c)) {
            if (!inAngle)
                result.phrase.append(c);
        } else if (inAngle) {
            angle.append(c);
        } else {
            result.bareAddress.append(c);
            result.phrase.append(c);
        }
    }
    // A comment still open at the end is kept as it stands.
    if (depth > 0)
        result.comments.push_back(std::move(comment));
    // "<>" leaves angle unset, so parseAddress falls back to the bare text: "Name <>" tries "Name"
    // and fails the plausibility test.
    if (sawAngle && !angle.empty())
        result.angle = std::move(angle);
    return result;
}

std::optional<EmailAddress> AddressParser::parseAddress(std::string_view item) {
    // An unmatched quote would swallow the rest of the item, so the whole item is scanned again
    // with quotes ignored. "\"Bob <bob@x>" then yields angle "bob@x" and phrase "Bob ".
    Scan scanned = scan(item, true);
    if (scanned.unterminatedQuote)
        scanned = scan(item, false);

    // Only the first comment can supply the name, and only when the phrase gives none.
    std::string commentName =
        scanned.comments.empty() ? std::string() : displayName(scanned.comments.front());
    std::string address;
    std::string phraseName;
    if (scanned.angle) {
        address = std::move(*scanned.angle);
        // A source route ("@hop1,@hop2:") in front of the mailbox is routing, not part of the address.
        const std::vector<std::string_view> chars = clustersOf(address);
        if (!chars.empty() && is(chars.front(), '@')) {
            for (std::string_view c : chars) {
                if (is(c, ':')) {
                    // The offset is valid because every view points into address. The loop breaks
                    // right after the erase, so no view is used once it is stale. "@a,@b:joe@x"
                    // becomes "joe@x"; with no ':' the text is kept whole.
                    address.erase(0, static_cast<std::size_t>(c.data() - address.data()) + 1);
                    break;
                }
            }
        }
        // The phrase is used only in the angle form, where it is separate from the address. A bare
        // address takes its name from a comment instead: "joe@x (Joe)" gives the name "Joe".
        phraseName = displayName(scanned.phrase);
    } else {
        address = std::move(scanned.bareAddress);
    }
    if (!isPlausibleAddress(address))
        return std::nullopt;
    return EmailAddress{phraseName.empty() ? std::move(commentName) : std::move(phraseName),
                        std::move(address)};
}

bool AddressParser::isPlausibleAddress(std::string_view text) {
    const std::string wellFormedText = wellFormed(text);
    const std::vector<std::string_view> chars = clustersOf(wellFormedText);
    // The scan runs from the end to find the last '@'. In "a@b@c" it sits at index 3 of 5, so the
    // text is plausible; "@x" and "x@" are not.
    for (std::size_t i = chars.size(); i-- > 0;) {
        if (is(chars[i], '@'))
            return i != 0 && i + 1 != chars.size();
    }
    return false;
}

} // namespace postlark
