// UpdaterController.hpp - starts the updater, schedules its first check and publishes whether one can start.
#pragma once

#include "platform/Updater.hpp"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

namespace postlark {

class UpdateCheckBridge;

/// The program's one caller of the updater. A build with a signing key starts the updater, turns on
/// its automatic checks and runs one background check 3.0 s after construction; every build follows
/// the updater's can-check reports (`canCheckForUpdates`, the menu item's state) and hands them,
/// one event-loop turn later, to the bridge, together with an action that runs a check while this
/// controller exists.
///
/// Threading: main thread; can-check reports from other threads are handed to it. Ownership: shares
/// the updater with the scheduled background check, which runs even when the controller is gone.
/// Errors: none; the updater reports failed checks itself.
class UpdaterController final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds backgroundCheckDelay{3000};
    /// What a key entry holds before a real key replaces it.
    static constexpr std::string_view placeholderPrefix = "REPLACE_WITH_";

    /// Whether a build with this signing key checks for updates: a key that is present, not empty
    /// and not the placeholder.
    static bool isUpdaterConfigured(std::optional<std::string_view> publicKey);
    /// The key this program was built with (the CMake cache variable POSTLARK_UPDATE_PUBLIC_KEY);
    /// none when it is empty.
    static std::optional<std::string_view> buildPublicKey();

    UpdaterController(std::shared_ptr<Updater> updater, std::optional<std::string_view> publicKey,
                      UpdateCheckBridge& bridge, QObject* parent = nullptr);

    bool canCheckForUpdates() const { return canCheckForUpdates_; }
    /// A check the user asked for.
    void checkForUpdates();

signals:
    /// Emitted when `canCheckForUpdates` takes a different value.
    void canCheckForUpdatesChanged();

private:
    void setCanCheckForUpdates(bool value);

    std::shared_ptr<Updater> updater_;
    bool canCheckForUpdates_ = false;
};

} // namespace postlark
