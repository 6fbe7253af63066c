// AppPaths.hpp - where the application keeps its data, preferences and caches (XDG base dirs).
#pragma once

#include <filesystem>
#include <string_view>

namespace postlark {

/// The XDG base directories and the application's folders inside them. Each call reads the
/// environment afresh, so tests can point XDG_* at temporary folders. A variable that is unset,
/// empty or not an absolute path is ignored, as the XDG rules require.
struct AppPaths {
    static constexpr std::string_view applicationIdentifier = "org.postlark.Postlark";

    /// $XDG_DATA_HOME, else ~/.local/share.
    static std::filesystem::path dataHome();
    /// $XDG_CONFIG_HOME, else ~/.config.
    static std::filesystem::path configHome();
    /// $XDG_CACHE_HOME, else ~/.cache.
    static std::filesystem::path cacheHome();

    /// The message store's root: dataHome()/org.postlark.Postlark.
    static std::filesystem::path storeRoot();
    /// configHome()/org.postlark.Postlark.
    static std::filesystem::path configDirectory();
    /// The preference file: configDirectory()/defaults.json.
    static std::filesystem::path defaultsFile();
    /// cacheHome()/org.postlark.Postlark.
    static std::filesystem::path cacheDirectory();

    /// $HOME, else the password database's home of the current user, else "/".
    static std::filesystem::path homeDirectory();
};

} // namespace postlark
