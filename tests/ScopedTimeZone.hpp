// ScopedTimeZone.hpp - runs a test in a fixed local time zone and restores the previous one.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

namespace postlark::testing {

/// Sets TZ (and calls tzset) for its lifetime; the previous TZ, or its absence, comes back after.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = getenv("TZ"))
            saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> saved_;
};

} // namespace postlark::testing
