// Notifier.hpp - the desktop's notification service as the inbox state uses it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace postlark {

/// Posts user notifications. The numbers below are the ones the diagnostics log, so an
/// implementation maps its own service's states onto them.
///
/// Threads: every operation may be called from any thread and returns at once; its completion is
/// called exactly once, from any thread (the implementation's own), and must only log or talk to
/// the notifier again. Errors never throw: they arrive as a description in the completion.
class Notifier {
public:
    enum class AuthorizationStatus : std::int64_t {
        notDetermined = 0,
        denied = 1,
        authorized = 2,
        provisional = 3
    };
    enum class InterruptionLevel : std::int64_t { passive = 0, active = 1, timeSensitive = 2, critical = 3 };

    /// What the user allowed. The three settings use the raw values 0 (not supported),
    /// 1 (disabled) and 2 (enabled).
    struct Settings {
        AuthorizationStatus authorizationStatus = AuthorizationStatus::notDetermined;
        std::int64_t alertSetting = 0;
        std::int64_t soundSetting = 0;
        std::int64_t badgeSetting = 0;
    };

    /// One notification to show at once. `identifier` replaces an earlier notification with the same one.
    struct Request {
        std::string identifier;
        std::string title;
        std::string subtitle;
        std::string body;
        /// Play the desktop's default notification sound.
        bool playsDefaultSound = false;
        std::map<std::string, std::string> userInfo;
        InterruptionLevel interruptionLevel = InterruptionLevel::active;
    };

    /// Asked for alert, sound and badge together.
    using AuthorizationCompletion = std::function<void(bool granted, std::optional<std::string> error)>;
    using SettingsCompletion = std::function<void(Settings settings)>;
    using PostCompletion = std::function<void(std::optional<std::string> error)>;

    virtual ~Notifier() = default;

    virtual void readSettings(SettingsCompletion completion) = 0;
    virtual void requestAuthorization(AuthorizationCompletion completion) = 0;
    virtual void post(Request request, PostCompletion completion) = 0;
};

} // namespace postlark
