// RawHeaders.hpp - the header block of a stored raw message, every field in file order.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// One header field: the name trimmed of blanks, the value unfolded and trimmed of blanks.
struct HeaderField {
    std::string name;
    std::string value;

    friend bool operator==(const HeaderField&, const HeaderField&) = default;
};

/// Every field of a header block in file order, repeated fields included, with lookups that
/// ignore the case of the name (through an index of lower-cased names, never a scan).
struct RawHeaders {
    std::vector<HeaderField> fields;
    /// Lower-cased field name to the ascending positions in `fields` of the fields of that name.
    std::map<std::string, std::vector<std::size_t>> index;

    RawHeaders() = default;
    explicit RawHeaders(std::vector<HeaderField> fields);

    /// The value of the first field of that name (any case), if any.
    std::optional<std::string> value(std::string_view name) const;
    /// The values of all fields of that name (any case), in file order.
    std::vector<std::string> values(std::string_view name) const;
    /// As values(), each with its RFC 2047 encoded words decoded.
    std::vector<std::string> decodedValues(std::string_view name) const;
    bool isEmpty() const { return fields.empty(); }
    /// The values of all fields grouped by the canonical form of their names, in file order.
    std::map<std::string, std::vector<std::string>> groupedByCanonicalName() const;

    friend bool operator==(const RawHeaders&, const RawHeaders&) = default;

private:
    const std::vector<std::size_t>* positions(std::string_view name) const;
};

/// Reads the header block at the start of a raw message without touching the body.
struct RawHeaderReader {
    static constexpr std::size_t chunkSize = 65536;
    static constexpr std::size_t maximumBlockSize = 1048576;

    /// Reads at most about 1 MiB from the start of the file, in 64 KiB chunks, up to the first
    /// empty line, and parses it. Throws std::system_error when the file cannot be opened or read.
    static RawHeaders read(const std::filesystem::path& path);
    /// The same from an open descriptor at its current offset; `name` only labels errors.
    static RawHeaders read(int fd, const std::string& name);
    /// Parses a header block held in memory (the first empty line ends it).
    static RawHeaders parse(std::string_view bytes);

    /// The fields of a header block: folded lines joined, lines without a colon, continuation
    /// lines without a field and empty names skipped.
    static RawHeaders parseHeaderBlock(std::string_view bytes);
    /// The lines of `bytes`; CR, LF and CR LF each end one line.
    static std::vector<std::string_view> splitLines(std::string_view bytes);
    /// The bytes as UTF-8 when they are valid UTF-8, otherwise as ISO Latin-1.
    static std::string decodeBytes(std::string_view bytes);
    /// The position of the line break that ends the header block, scanning from `from`: a line
    /// break directly followed by CR or LF. Nothing when not found; `resume` is where a later scan
    /// over more data must start (a break whose next byte is not there yet is undecided).
    static std::optional<std::size_t> findEndOfBlock(std::string_view buffer, std::size_t from,
                                                     std::size_t& resume);
};

/// The field name in canonical capitalisation (Content-Type, Message-Id, X-My-Header); names that
/// are empty or hold anything other than RFC 7230 token characters come back unchanged.
std::string canonicalHeaderName(std::string_view name);

/// Whether `name` is a valid field name: not empty, RFC 7230 token characters only.
bool isHeaderFieldName(std::string_view name);

} // namespace postlark
