// FakeNotifier.hpp - a notifier for tests: answers with fixed settings and records what it was asked.
#pragma once

#include "platform/Notifier.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace postlark::testing {

/// Answers every call at once on the calling thread: `settings` for reads, `serviceError` for
/// service checks, `postError` for posts. Records posts and counts calls under a lock, so a test may
/// read them from any thread.
class FakeNotifier final : public Notifier {
public:
    Settings settings{Setting::enabled, Setting::enabled, Setting::enabled};
    std::optional<std::string> serviceError;
    std::optional<std::string> postError;

    void readSettings(SettingsCompletion completion) override {
        {
            std::lock_guard lock(mutex_);
            ++settingsReads_;
        }
        completion(settings);
    }
    void checkService(ErrorCompletion completion) override {
        {
            std::lock_guard lock(mutex_);
            ++serviceChecks_;
        }
        completion(serviceError);
    }
    void post(Request request, ErrorCompletion completion) override {
        {
            std::lock_guard lock(mutex_);
            posted_.push_back(std::move(request));
        }
        completion(postError);
    }

    std::vector<Request> posted() const {
        std::lock_guard lock(mutex_);
        return posted_;
    }
    int settingsReads() const {
        std::lock_guard lock(mutex_);
        return settingsReads_;
    }
    int serviceChecks() const {
        std::lock_guard lock(mutex_);
        return serviceChecks_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Request> posted_;
    int settingsReads_ = 0;
    int serviceChecks_ = 0;
};

} // namespace postlark::testing
