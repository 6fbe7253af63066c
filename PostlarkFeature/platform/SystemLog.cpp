// SystemLog.cpp - one-line diagnostics on standard error with the application's prefix.
#include "platform/SystemLog.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace postlark {

void systemLog(std::string_view line) {
    static constexpr std::string_view prefix = "[Postlark] ";
    std::string text;
    text.reserve(prefix.size() + line.size() + 1);
    text.append(prefix).append(line).push_back('\n');
    // One write keeps the line whole; the loop only covers a short write or a signal.
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

} // namespace postlark
