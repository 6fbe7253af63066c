// UserDefaults.cpp - the per-user preference store: typed values in a private JSON file.
#include "platform/UserDefaults.hpp"

#include "platform/AppPaths.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/SystemLog.hpp"

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

namespace postlark {

namespace {

/// Largest magnitude below which every integral double is an exact integer.
constexpr double exactIntegerLimit = 9007199254740992.0; // 2^53

bool isIntegral(double number) {
    return std::isfinite(number) && std::trunc(number) == number;
}

} // namespace

// The member initializer runs `readFile()` before the body. That works only because `file_` is
// declared before `values_`, so the path is already set when the read uses it.
UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)), values_(readFile()) {}

// Function-local static: built on the first call, with initialization that C++ makes thread-safe.
// Every later call returns the same store.
UserDefaults& UserDefaults::standard() {
    static UserDefaults instance(AppPaths::defaultsFile());
    return instance;
}

// Takes no lock and touches only `file_`. Both the constructor and `reload` call it before they
// publish the result.
std::map<std::string, nlohmann::json, std::less<>> UserDefaults::readFile() const {
    std::ifstream stream(file_, std::ios::binary);
    // A file that cannot be opened, including a missing one, gives an empty map and no log line.
    if (!stream)
        return {}; // no preferences yet
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    // Reading to the end sets eof and fail, which is normal here. Only `bad()` marks a real read
    // error.
    if (stream.bad()) {
        systemLog("Could not read preferences file " + file_.string() + "; using defaults");
        return {};
    }
    // With exceptions off, malformed text parses to a discarded value, which is not an object. So
    // a broken file takes the same branch as a top-level array, number or string.
    auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) {
        // Left in place: it is replaced only when a setting is next written.
        systemLog("Preferences file " + file_.string() + " is not a JSON object; using defaults");
        return {};
    }
    std::map<std::string, nlohmann::json, std::less<>> values;
    for (auto& [key, value] : document.items())
        values.emplace(key, std::move(value));
    return values;
}

void UserDefaults::reload() {
    // The disk read happens outside the lock, so readers are not blocked by I/O. Only the swap of
    // the map is locked.
    auto values = readFile();
    std::lock_guard lock(mutex_);
    values_ = std::move(values);
}

bool UserDefaults::contains(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_.find(key) != values_.end();
}

// Returns a copy, so the caller holds nothing that points into the map once the lock is released.
std::optional<nlohmann::json> UserDefaults::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    auto stored = value(key);
    if (!stored)
        return std::nullopt;
    if (stored->is_string())
        return stored->get<std::string>();
    if (stored->is_boolean())
        return std::string(stored->get<bool>() ? "1" : "0");
    // Unsigned is tested before integer because nlohmann's `is_number_integer` is also true for
    // unsigned values.
    if (stored->is_number_unsigned())
        return std::to_string(stored->get<std::uint64_t>());
    if (stored->is_number_integer())
        return std::to_string(stored->get<std::int64_t>());
    if (stored->is_number_float()) {
        double number = stored->get<double>();
        // A float with no fraction below 2^53 prints as an integer. For example, 3.0 gives "3",
        // while 2.5 and 1e300 fall through to `dump()`.
        if (isIntegral(number) && std::fabs(number) < exactIntegerLimit)
            return std::to_string(static_cast<std::int64_t>(number));
        return stored->dump();
    }
    // Null, arrays and objects have no text form here.
    return std::nullopt;
}

std::optional<std::int64_t> UserDefaults::integer(std::string_view key) const {
    auto stored = value(key);
    if (!stored)
        return std::nullopt;
    if (stored->is_boolean())
        return stored->get<bool>() ? 1 : 0;
    if (stored->is_number_unsigned()) {
        auto number = stored->get<std::uint64_t>();
        // Unsigned values above INT64_MAX have no signed form. For example, 2^63 gives nullopt.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (stored->is_number_integer())
        return stored->get<std::int64_t>();
    if (stored->is_number_float()) {
        double number = stored->get<double>();
        // The bounds are -2^63 inclusive and 2^63 exclusive, because converting an out-of-range
        // double to int64 is undefined. For example, 4.0 gives 4, while 4.5 and 1e19 give nullopt.
        if (isIntegral(number) && number >= -9223372036854775808.0 && number < 9223372036854775808.0)
            return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

std::optional<bool> UserDefaults::boolean(std::string_view key) const {
    auto stored = value(key);
    if (!stored)
        return std::nullopt;
    if (stored->is_boolean())
        return stored->get<bool>();
    if (stored->is_number()) {
        // Integers, unsigned values and floats all compare as double. So 0, 0.0, 1 and 1.0
        // convert, while 2 gives nullopt.
        double number = stored->get<double>();
        if (number == 0)
            return false;
        if (number == 1)
            return true;
    }
    return std::nullopt;
}

bool UserDefaults::setValue(std::string_view key, nlohmann::json value) {
    // The lock is held across the file write. Concurrent setters therefore write one after
    // another, and each write reflects the map as it stood then.
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) {
        // A new key always triggers a write.
        values_.emplace(std::string(key), std::move(value));
    } else {
        // The same value leaves the file as it is. JSON equality: a flag and a number always
        // differ; numbers compare by value, so 1025 read from the file equals 1025 set again.
        if (it->second == value)
            return true;
        // The in-memory value stays changed even if the write below fails and the setter answers
        // false.
        it->second = std::move(value);
    }
    return writeFileLocked();
}

bool UserDefaults::setString(std::string_view key, std::string value) {
    return setValue(key, std::move(value));
}

bool UserDefaults::setInteger(std::string_view key, std::int64_t value) {
    return setValue(key, nlohmann::json(value));
}

bool UserDefaults::setBoolean(std::string_view key, bool value) {
    return setValue(key, nlohmann::json(value));
}

bool UserDefaults::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end())
        return true;
    // Removing a present key always rewrites the file.
    values_.erase(it);
    return writeFileLocked();
}

// The caller must hold `mutex_`. The JSON object sorts its keys, so the file lists them in order.
bool UserDefaults::writeFileLocked() {
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [key, value] : values_)
        document[key] = value;
    // Indent 2, non-ASCII kept as is, and invalid UTF-8 replaced with U+FFFD instead of throwing.
    std::string text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    text.push_back('\n');

    // Flushed to the device: the file holds the API token, which a power cut must not lose.
    try {
        auto folder = file_.parent_path();
        // A bare file name has an empty parent, meaning the current folder, so nothing is created.
        if (!folder.empty())
            std::filesystem::create_directories(folder);
        // Only `filesystem_error` is caught here. Any other exception propagates out of the
        // setter.
        AtomicFile::write(file_, text, {.fsync = true, .mode = 0600});
    } catch (const std::filesystem::filesystem_error& error) {
        // Only the path and the reason: the values may include the API token.
        systemLog("Could not save preferences to " + file_.string() + ": " + error.code().message());
        return false;
    }
    return true;
}

} // namespace postlark
