// Notifier.hpp - the desktop's notification service as the inbox state uses it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace postlark {

/// Posts user notifications. The desktop asks no permission: whoever owns the notification service
/// shows what is posted, and a post without a service fails with the service's error.
///
/// Threads: every operation may be called from any thread and returns at once; its completion is
/// called exactly once, from any thread (the implementation's own), and must only log or talk to
/// the notifier again. Errors never throw: they arrive as a description in the completion.
class Notifier {
public:
    enum class InterruptionLevel : std::int64_t { passive = 0, active = 1, timeSensitive = 2, critical = 3 };

    /// Whether the desktop does one thing with a notification.
    enum class Setting { notSupported, disabled, enabled };

    /// What the desktop does with a notification: shows it, plays its sound, counts it on a badge.
    struct Settings {
        Setting alert = Setting::notSupported;
        Setting sound = Setting::notSupported;
        Setting badge = Setting::notSupported;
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

    using SettingsCompletion = std::function<void(Settings settings)>;
    /// Nothing on success, else why the service could not be reached or refused.
    using ErrorCompletion = std::function<void(std::optional<std::string> error)>;

    virtual ~Notifier() = default;

    virtual void readSettings(SettingsCompletion completion) = 0;
    /// Asks whether a notification service is there to show what is posted.
    virtual void checkService(ErrorCompletion completion) = 0;
    virtual void post(Request request, ErrorCompletion completion) = 0;
};

} // namespace postlark
