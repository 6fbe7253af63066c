// MessageData.hpp - generated message data of a given size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace postlark::testing {

/// Message data of exactly `size` bytes: `head` (CR LF lines) followed by CR LF lines of "x" of at
/// most 1000 bytes each. Requires `size` >= `head.size()`.
inline std::string messageOfSize(std::size_t size, const std::string& head = {}) {
    std::string data = head;
    data.reserve(size);
    size -= head.size();
    while (size > 0) {
        const std::size_t line = std::min<std::size_t>(size, 1000);
        data.append(line - 2, 'x');
        data += "\r\n";
        size -= line;
    }
    return data;
}

} // namespace postlark::testing
