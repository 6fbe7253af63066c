// UserDefaultsKeyValueStore.cpp - the user defaults as the changelog presenter reads and writes them.
#include "shell/UserDefaultsKeyValueStore.hpp"

#include "platform/UserDefaults.hpp"

namespace postlark {

std::optional<QString> UserDefaultsKeyValueStore::text(const QString& key) const {
    const std::optional<nlohmann::json> value = defaults_.value(key.toStdString());
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

void UserDefaultsKeyValueStore::setText(const QString& key, const QString& value) {
    defaults_.setString(key.toStdString(), value.toStdString());
}

} // namespace postlark
