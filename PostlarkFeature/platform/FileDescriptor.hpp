// FileDescriptor.hpp - a POSIX file descriptor closed on every way out of a scope.
#pragma once

#include <utility>

#include <unistd.h>

namespace postlark {

/// Owns one descriptor (or none, -1) and closes it when it goes, unless released. Move-free and
/// copy-free on purpose: it lives in the scope that opened the file. Not thread-safe.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    /// Hands the descriptor to the caller, who closes it.
    int release() { return std::exchange(fd_, -1); }
    /// Closes now, reporting the result (a delayed write error can surface here).
    int close() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

} // namespace postlark
