// MessageSnippet.cpp - the short one-line text that message listings show per row.
#include "store/MessageSnippet.hpp"

#include "text/Graphemes.hpp"
#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

namespace postlark {

std::string_view MessageSnippet::sourceOf(const EmailMessage& message) {
    if (message.plainTextBody)
        return *message.plainTextBody;
    if (message.textBody)
        return *message.textBody;
    if (message.bodyPreview)
        return *message.bodyPreview;
    return {};
}

std::string MessageSnippet::of(const EmailMessage& message) {
    return of(sourceOf(message));
}

std::string MessageSnippet::of(std::string_view source) {
    std::string collapsed;
    bool pendingSpace = false;
    bool cut = false;
    bool isASCII = true; // so far
    std::size_t checkAt = 1024;
    std::size_t pos = 0;
    while (pos < source.size()) {
        const std::size_t start = pos;
        const auto byte = static_cast<unsigned char>(source[pos]);
        char32_t c = byte;
        if (byte < 0x80)
            ++pos;
        else
            c = UTF8::decode(source, pos);
        isASCII = isASCII && byte < 0x80;
        if (UnicodeSets::isRegexSpace(c)) {
            pendingSpace = !collapsed.empty(); // leading white space is trimmed away
            continue;
        }
        if (pendingSpace) {
            collapsed.push_back(' ');
            pendingSpace = false;
        }
        collapsed.append(source.substr(start, pos - start));
        if (isASCII && collapsed.size() > maxCharacters)
            break; // enough for the cut, which ASCII text makes by bytes
        // Once 202 characters are there, the first 200 cannot change with what follows.
        if (collapsed.size() >= checkAt) {
            checkAt *= 2;
            if (Graphemes::countExceeds(collapsed, maxCharacters + 1)) {
                cut = true;
                break;
            }
        }
    }
    // Trailing white space was never appended (it stays pending), so the text is trimmed.
    if (isASCII) {
        // Each ASCII byte but CR before LF is a character of its own, and white space is gone.
        if (collapsed.size() <= maxCharacters)
            return collapsed;
        collapsed.resize(maxCharacters);
        collapsed += "...";
        return collapsed;
    }
    if (!cut && !Graphemes::countExceeds(collapsed, maxCharacters))
        return collapsed;
    std::string result(Graphemes::prefix(collapsed, maxCharacters));
    result += "...";
    return result;
}

} // namespace postlark
