// AppPaths.cpp - where the application keeps its data, preferences and caches (XDG base dirs).
#include "platform/AppPaths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace postlark {

namespace {

/// The variable's value when it is an absolute path; relative values are invalid per XDG.
std::filesystem::path absoluteFromEnvironment(const char* name) {
    // Only a leading '/' is checked; an empty value fails that check as well, so unset, empty and
    // relative values all yield an empty path.
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return {};
    return std::filesystem::path(value);
}

// The fallback joins below the home directory, which itself falls back to "/", so the result is
// never empty: with HOME=/home/u and no XDG_CACHE_HOME, cacheHome() is /home/u/.cache.
std::filesystem::path baseDirectory(const char* variable, const char* fallbackBelowHome) {
    auto fromEnvironment = absoluteFromEnvironment(variable);
    if (!fromEnvironment.empty())
        return fromEnvironment;
    return AppPaths::homeDirectory() / fallbackBelowHome;
}

} // namespace

std::filesystem::path AppPaths::homeDirectory() {
    // An empty HOME is skipped as if unset.
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return std::filesystem::path(home);
    // sysconf returns -1 when the system states no size, and the getpwuid_r buffer then gets 16384
    // bytes.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    // Succeeds only with a zero return and a non-null result; a user with no entry, or with an
    // empty home directory, falls through to "/".
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr && result->pw_dir[0] != '\0')
        return std::filesystem::path(result->pw_dir);
    return std::filesystem::path("/");
}

std::filesystem::path AppPaths::dataHome() {
    return baseDirectory("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path AppPaths::configHome() {
    return baseDirectory("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path AppPaths::cacheHome() {
    return baseDirectory("XDG_CACHE_HOME", ".cache");
}

std::filesystem::path AppPaths::storeRoot() {
    return dataHome() / applicationIdentifier;
}

std::filesystem::path AppPaths::configDirectory() {
    return configHome() / applicationIdentifier;
}

std::filesystem::path AppPaths::defaultsFile() {
    return configDirectory() / "defaults.json";
}

std::filesystem::path AppPaths::cacheDirectory() {
    return cacheHome() / applicationIdentifier;
}

} // namespace postlark
