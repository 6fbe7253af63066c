// SMTPLineDecoder.hpp - splits an SMTP byte stream into lines, with a cap on the length of a line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace postlark {

/// Cuts the bytes of one connection at every LF, dropping the LF and a CR directly before it.
///
/// A line longer than the current limit is never buffered whole: once the bytes still waiting for
/// their LF pass the limit, the decoder reports the line as too long once and drops everything up to
/// and including its LF. So a peer that never sends LF costs at most `limit` bytes of memory. The
/// limit counts the bytes before the LF (a CR before it included) and may change between lines.
/// Once a line that made the buffer grow past `retainedCapacity` is done (handed out or dropped),
/// the buffer gives that memory back, so an idle connection holds little.
///
/// Not thread-safe: one decoder belongs to one connection.
class SMTPLineDecoder {
public:
    /// The cap for a command line.
    static constexpr std::size_t commandLineLimit = 64 * 1024;
    /// The buffer capacity kept between lines; more is released once its line is done.
    static constexpr std::size_t retainedCapacity = 2 * commandLineLimit;

    enum class Kind {
        line,     ///< `bytes` holds one line without its line end.
        tooLong,  ///< a line passed the limit; its bytes are dropped.
        needMore, ///< no complete line is buffered; append more bytes.
    };

    struct Event {
        Kind kind = Kind::needMore;
        /// The line for `Kind::line`; valid until the next call of `append` or `next`.
        std::string_view bytes;
    };

    explicit SMTPLineDecoder(std::size_t limit = commandLineLimit) : limit_(limit) {}

    /// Sets the cap for the line that `next` returns next.
    void setLimit(std::size_t limit) { limit_ = limit; }
    std::size_t limit() const { return limit_; }

    /// Adds bytes received from the peer.
    void append(std::string_view bytes);

    /// The next event. A line is reported once it is complete; a line over the limit is reported as
    /// `tooLong` as soon as the limit is passed, even before its LF arrives.
    Event next();

    /// Bytes held that do not end in LF yet (a partial line), excluding a line being dropped.
    std::size_t pendingBytes() const { return buffer_.size() - start_; }
    /// The memory the buffer holds, for tests of its release.
    std::size_t capacity() const { return buffer_.capacity(); }

private:
    void compact();
    void clear(); // drops every byte held

    std::string buffer_;
    std::size_t start_ = 0;   // first byte not handed out yet
    std::size_t scanned_ = 0; // bytes from start_ already searched for LF
    std::size_t limit_;
    bool discarding_ = false; // dropping the rest of a too-long line up to its LF
};

} // namespace postlark
