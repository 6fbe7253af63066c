// SMTPLineDecoder.cpp - splits an SMTP byte stream into lines, with a cap on the length of a line.
#include "smtp/SMTPLineDecoder.hpp"

#include <cstring>

namespace postlark {

void SMTPLineDecoder::append(std::string_view bytes) {
    buffer_.append(bytes.data(), bytes.size());
}

SMTPLineDecoder::Event SMTPLineDecoder::next() {
    for (;;) {
        const char* base = buffer_.data() + start_;
        const std::size_t available = buffer_.size() - start_;
        // Only the bytes that arrived since the last search are searched, so a long line that
        // trickles in is still scanned once.
        const auto* lf =
            scanned_ < available
                ? static_cast<const char*>(std::memchr(base + scanned_, '\n', available - scanned_))
                : nullptr;
        if (discarding_) {
            if (lf == nullptr) {
                clear();
                return {Kind::needMore, {}};
            }
            start_ += static_cast<std::size_t>(lf - base) + 1;
            scanned_ = 0;
            discarding_ = false;
            continue;
        }
        if (lf == nullptr) {
            scanned_ = available;
            if (available > limit_) {
                // Everything held belongs to the over-long line: drop it now rather than wait for
                // an LF that may never come.
                discarding_ = true;
                clear();
                return {Kind::tooLong, {}};
            }
            compact();
            return {Kind::needMore, {}};
        }
        std::size_t length = static_cast<std::size_t>(lf - base);
        start_ += length + 1;
        scanned_ = 0;
        if (length > limit_)
            return {Kind::tooLong, {}};
        if (length > 0 && base[length - 1] == '\r')
            --length;
        return {Kind::line, std::string_view(base, length)};
    }
}

void SMTPLineDecoder::compact() {
    if (start_ == 0)
        return;
    buffer_.erase(0, start_);
    start_ = 0;
    // A long line that is done would otherwise keep its memory for the life of the connection.
    // Copying what is left gives a buffer of that size; the bytes still held are few, since a long
    // line still arriving keeps the buffer until it is done.
    if (buffer_.capacity() > retainedCapacity && buffer_.size() <= retainedCapacity / 2)
        std::string(buffer_).swap(buffer_);
}

void SMTPLineDecoder::clear() {
    start_ = scanned_ = 0;
    if (buffer_.capacity() > retainedCapacity) {
        std::string().swap(buffer_);
        return;
    }
    buffer_.clear();
}

} // namespace postlark
