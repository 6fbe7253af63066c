// UserDefaultsKeyValueStore.hpp - the user defaults as the changelog presenter reads and writes them.
#pragma once

#include "TamberChangelog/KeyValueStore.hpp"

namespace postlark {

class UserDefaults;

/// Texts of a `UserDefaults` file: a value stored as a number or a flag reads as none (not as its
/// spelling), so the presenter replaces it.
///
/// Threading: as `UserDefaults` (any thread). Ownership: borrows `defaults`, which must outlive it.
/// Errors: a failed write is the defaults file's to log.
class UserDefaultsKeyValueStore final : public tamber::KeyValueStore {
public:
    explicit UserDefaultsKeyValueStore(UserDefaults& defaults) : defaults_(defaults) {}

    std::optional<QString> text(const QString& key) const override;
    void setText(const QString& key, const QString& value) override;

private:
    UserDefaults& defaults_;
};

} // namespace postlark
