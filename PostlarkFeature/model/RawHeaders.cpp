// RawHeaders.cpp - header block reading, parsing and case-insensitive lookup.
#include "model/RawHeaders.hpp"

#include "model/HeaderDecoding.hpp"
#include "platform/FileDescriptor.hpp"
#include "text/CaseFolding.hpp"
#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace postlark {

namespace {

std::string_view trimmedBlanks(std::string_view text) {
    return UnicodeSets::trimmed(text, &UnicodeSets::isBlank);
}

// Letters, digits and the listed symbols match the HTTP token set. Bytes at 0x80 and above are
// never token characters.
bool isTokenCharacter(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return c != 0 && std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

/// Reads up to `count` bytes, fewer only at the end of the file.
std::size_t readChunk(int fd, char* buffer, std::size_t count, const std::string& name) {
    // read may return fewer bytes than asked for, so the loop keeps reading. EINTR is retried, any
    // other error throws with errno, and a short total means end of file.
    std::size_t total = 0;
    while (total < count) {
        ssize_t n = ::read(fd, buffer + total, count - total);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "read " + name);
        }
        if (n == 0)
            break;
        total += static_cast<std::size_t>(n);
    }
    return total;
}

} // namespace

// Each lower-cased name maps to the positions of its fields in file order. For example, "Received"
// then "received" gives "received" → [0, 1].
RawHeaders::RawHeaders(std::vector<HeaderField> fieldList) : fields(std::move(fieldList)) {
    for (std::size_t i = 0; i < fields.size(); ++i)
        index[CaseFolding::lowercased(fields[i].name)].push_back(i);
}

const std::vector<std::size_t>* RawHeaders::positions(std::string_view name) const {
    auto it = index.find(CaseFolding::lowercased(name));
    return it == index.end() ? nullptr : &it->second;
}

// Of repeated fields the first one in the block wins.
std::optional<std::string> RawHeaders::value(std::string_view name) const {
    const auto* found = positions(name);
    if (found == nullptr || found->empty())
        return std::nullopt;
    return fields[found->front()].value;
}

std::vector<std::string> RawHeaders::values(std::string_view name) const {
    std::vector<std::string> result;
    if (const auto* found = positions(name)) {
        result.reserve(found->size());
        for (std::size_t position : *found)
            result.push_back(fields[position].value);
    }
    return result;
}

// values keeps the raw text; only this copy has its encoded words decoded.
std::vector<std::string> RawHeaders::decodedValues(std::string_view name) const {
    std::vector<std::string> result = values(name);
    for (auto& value : result)
        value = decodeEncodedWords(value);
    return result;
}

// "content-type" and "Content-Type" merge under "Content-Type". The map orders groups by canonical
// name, and within a group values keep file order. Names that are not tokens keep their spelling,
// so they may form separate groups.
std::map<std::string, std::vector<std::string>> RawHeaders::groupedByCanonicalName() const {
    std::map<std::string, std::vector<std::string>> groups;
    for (const auto& field : fields)
        groups[canonicalHeaderName(field.name)].push_back(field.value);
    return groups;
}

RawHeaders RawHeaderReader::read(const std::filesystem::path& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        throw std::system_error(errno, std::generic_category(), "open " + path.string());
    return read(file.get(), path.string());
}

// Chunks are read until a blank line ends the block, the file ends, or maximumBlockSize is
// reached. scanFrom is passed both as the start and as the resume slot, so each pass scans only
// new bytes plus a line break left undecided at the previous chunk's end.
RawHeaders RawHeaderReader::read(int fd, const std::string& name) {
    std::string buffer;
    std::optional<std::size_t> end;
    std::size_t scanFrom = 0;
    while (buffer.size() < maximumBlockSize) {
        std::size_t previous = buffer.size();
        buffer.resize(previous + chunkSize);
        std::size_t n = readChunk(fd, buffer.data() + previous, chunkSize, name);
        buffer.resize(previous + n);
        if (n == 0)
            break;
        end = findEndOfBlock(buffer, scanFrom, scanFrom);
        // readChunk returns short only at end of file, so a short chunk means nothing more is
        // coming.
        if (end || n < chunkSize)
            break;
    }
    // The block ends before the break that closes its last line. With no blank line found, it is
    // cut to maximumBlockSize, since the last chunk can overshoot that size.
    if (end)
        buffer.resize(*end);
    else if (buffer.size() > maximumBlockSize)
        buffer.resize(maximumBlockSize);
    return parseHeaderBlock(buffer);
}

// The end is a line break (CR, LF or CRLF) followed directly by CR or LF, and its index is
// returned. For example, "A: 1\r\n\r\nbody" gives 4. When a break sits at the buffer's end, resume
// points back at it so the next call sees what follows.
std::optional<std::size_t> RawHeaderReader::findEndOfBlock(std::string_view buffer, std::size_t from,
                                                           std::size_t& resume) {
    const std::size_t n = buffer.size();
    std::size_t i = from;
    while (i < n) {
        char c = buffer[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        std::size_t next = i + 1;
        if (c == '\r') {
            if (next >= n)
                break; // an LF may follow in the next chunk
            if (buffer[next] == '\n')
                ++next;
        }
        if (next >= n)
            break;
        if (buffer[next] == '\r' || buffer[next] == '\n') {
            resume = i;
            return i;
        }
        i = next;
    }
    resume = i;
    return std::nullopt;
}

RawHeaders RawHeaderReader::parse(std::string_view bytes) {
    return parseHeaderBlock(bytes);
}

// CR, LF and CRLF each end a line, so "a\r\nb\n" gives ["a", "b"] and "a\n\nb" gives ["a", "",
// "b"]. A final break adds no empty line.
std::vector<std::string_view> RawHeaderReader::splitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    const std::size_t n = bytes.size();
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < n) {
        char c = bytes[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.push_back(bytes.substr(start, i - start));
        i += (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < n)
        lines.push_back(bytes.substr(start));
    return lines;
}

// One invalid sequence anywhere sends every byte of the string, not only the bad ones, through
// UTF8::append.
std::string RawHeaderReader::decodeBytes(std::string_view bytes) {
    if (UTF8::isValid(bytes))
        return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes)
        UTF8::append(text, byte);
    return text;
}

// Parsing stops at the first empty line. A folded line is joined with one space, so "Subject:
// a\r\n  b" gives "a b". A line without a colon is skipped and does not close the open field, so a
// later continuation still joins it. A continuation with no open field is dropped.
RawHeaders RawHeaderReader::parseHeaderBlock(std::string_view bytes) {
    std::vector<HeaderField> fields;
    std::optional<HeaderField> open;
    auto close = [&] {
        if (open) {
            open->value = std::string(trimmedBlanks(open->value));
            fields.push_back(std::move(*open));
            open.reset();
        }
    };

    for (std::string_view line : splitLines(bytes)) {
        if (line.empty())
            break;
        if (line.front() == ' ' || line.front() == '\t') {
            if (open) {
                open->value.push_back(' ');
                open->value.append(trimmedBlanks(decodeBytes(line)));
            }
            continue;
        }
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        // The previous field is closed before the name check, so after an empty name its
        // continuations are dropped rather than joined to that field.
        close();
        std::string name(trimmedBlanks(decodeBytes(line.substr(0, colon))));
        if (name.empty())
            continue;
        open = HeaderField{std::move(name), decodeBytes(line.substr(colon + 1))};
    }
    close();
    return RawHeaders(std::move(fields));
}

bool isHeaderFieldName(std::string_view name) {
    if (name.empty())
        return false;
    for (unsigned char c : name)
        if (!isTokenCharacter(c))
            return false;
    return true;
}

// The first letter and each letter after '-' become upper case and all other letters lower case.
// For example, "cONTENT-tYPE" gives "Content-Type" and "mime-version" gives "Mime-Version". Names
// that are not tokens come back unchanged.
std::string canonicalHeaderName(std::string_view name) {
    if (!isHeaderFieldName(name))
        return std::string(name);
    std::string result(name);
    bool upper = true;
    for (auto& c : result) {
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        upper = c == '-';
    }
    return result;
}

} // namespace postlark
