// ProcessMemory.cpp - the process's current resident memory size.
#include "platform/ProcessMemory.hpp"

#include "text/DecimalInteger.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace postlark {

std::int64_t ProcessMemory::residentBytes() {
    // statm is one short line; a single read gives it whole.
    int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buffer[256];
    ssize_t got;
    do {
        got = ::read(fd, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got <= 0)
        return 0;
    return residentBytes(std::string_view(buffer, static_cast<std::size_t>(got)), ::sysconf(_SC_PAGESIZE));
}

std::int64_t ProcessMemory::residentBytes(std::string_view statm, long pageSize) {
    if (pageSize <= 0)
        return 0;
    // Fields: size resident shared text lib data dt, separated by single spaces.
    auto firstSpace = statm.find(' ');
    if (firstSpace == std::string_view::npos)
        return 0;
    std::string_view field = statm.substr(firstSpace + 1);
    field = field.substr(0, field.find_first_of(" \n"));
    auto pages = DecimalInteger::parse(field);
    if (!pages || *pages < 0 || *pages > std::numeric_limits<std::int64_t>::max() / pageSize)
        return 0;
    return *pages * pageSize;
}

} // namespace postlark
