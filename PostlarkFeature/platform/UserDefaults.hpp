// UserDefaults.hpp - the per-user preference store: typed values in a private JSON file.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace postlark {

/// A persistent key/value store of texts, integers, flags and other JSON values, kept in one JSON
/// object file. The file may hold the API token, so it is written with mode 0600, atomically
/// (temporary file in the same folder, then rename). Safe to use from any thread.
///
/// A missing, unreadable or corrupt file reads as empty; it is replaced only when a setter writes.
/// Typed getters answer nothing for an absent key and for a value that does not convert:
/// - string: a text; a number or flag gives its text ("1" for true), as the platform store does.
/// - integer: an integer, a number with no fraction in range, or a flag (0 or 1).
/// - boolean: a flag, or a number equal to 0 or 1.
class UserDefaults {
public:
    /// Uses `file`; nothing is created until the first setter runs.
    explicit UserDefaults(std::filesystem::path file);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    /// The application's store: AppPaths::defaultsFile(), resolved on first use.
    static UserDefaults& standard();

    const std::filesystem::path& file() const { return file_; }

    bool contains(std::string_view key) const;
    /// The stored value as it is, whatever its type.
    std::optional<nlohmann::json> value(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;

    // Setters change the value in memory and then rewrite the file; they answer whether the file
    // was written (a failure is logged without the value, which may be secret). Setting the value
    // a key already holds (equal as JSON) or removing an absent key changes nothing and leaves the
    // file untouched (answering true).
    bool setValue(std::string_view key, nlohmann::json value);
    bool setString(std::string_view key, std::string value);
    bool setInteger(std::string_view key, std::int64_t value);
    bool setBoolean(std::string_view key, bool value);
    bool remove(std::string_view key);

    /// Reads the file again, dropping what is held in memory (for a file changed by someone else).
    void reload();

private:
    std::map<std::string, nlohmann::json, std::less<>> readFile() const;
    bool writeFileLocked();

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::map<std::string, nlohmann::json, std::less<>> values_;
};

} // namespace postlark
