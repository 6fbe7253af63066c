// SystemLog.cpp - one-line diagnostics on standard error with the application's prefix.
#include "platform/SystemLog.hpp"

#include "text/UTF8.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace postlark {

namespace {

void appendHex(std::string& out, unsigned value, int digits) {
    static constexpr char hex[] = "0123456789abcdef";
    // Nibbles are emitted most significant first: 0x1b with 2 digits gives shift 4 → '1', then
    // shift 0 → 'b'.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out.push_back(hex[(value >> shift) & 0xF]);
}

} // namespace

std::string escapedLogText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        // Printable ASCII is copied; a backslash is doubled so that a literal "\x" in the input
        // cannot be read back as an escape.
        if (byte >= 0x20 && byte < 0x7F) {
            if (byte == '\\')
                out.push_back('\\');
            out.push_back(static_cast<char>(byte));
            ++pos;
            continue;
        }
        // ASCII bytes reaching here are control characters (0x00–0x1F, 0x7F), and length 0 sends
        // them to the escape branch, as it does a lead byte that starts no valid sequence.
        const std::size_t length = byte < 0x80 ? 0 : UTF8::validSequenceLength(text, pos);
        if (length == 0) {
            // A control character or a byte outside valid UTF-8.
            switch (byte) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\x";
                // For example, a stray 0xFF byte becomes "\xff" in lowercase, and each byte of a
                // broken sequence is escaped on its own.
                appendHex(out, byte, 2);
            }
            ++pos;
            continue;
        }
        std::size_t next = pos;
        const char32_t codePoint = UTF8::decode(text, next);
        if ((codePoint >= 0x80 && codePoint <= 0x9F) || codePoint == 0x2028 || codePoint == 0x2029) {
            out += "\\u";
            appendHex(out, static_cast<unsigned>(codePoint), 4);
        } else {
            out.append(text.substr(pos, length));
        }
        pos += length;
    }
    return out;
}

void systemLog(std::string_view line) {
    static constexpr std::string_view prefix = "[Postlark] ";
    std::string text;
    text.reserve(prefix.size() + line.size() + 1);
    text.append(prefix).append(escapedLogText(line)).push_back('\n');
    // One write keeps the line whole; the loop only covers a short write or a signal.
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // Any other write error drops the rest of the line silently, so logging never reports
            // a failure to its caller.
            return;
        }
        // After a short write, the next write continues from the first unwritten byte.
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

} // namespace postlark
