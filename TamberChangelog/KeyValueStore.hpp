// KeyValueStore.hpp - the host's preference store as the changelog presenter sees it.
#pragma once

#include <QString>

#include <optional>

namespace tamber {

/// The host's persistent preferences (UserDefaults on this platform), reduced to texts. The host
/// implements it over its own store; tests use a map. Used on the main thread only.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;
    /// The text stored under `key`; nothing when the key is absent or holds a value that is not text
    /// (a number or a flag is not read as its spelling).
    virtual std::optional<QString> text(const QString& key) const = 0;
    /// Stores `value` under `key`, replacing whatever was there. Failures are the host's to log.
    virtual void setText(const QString& key, const QString& value) = 0;
};

} // namespace tamber
