// FakeNotifier.hpp - a notifier for tests: answers with fixed settings and records what it was asked.
#pragma once

#include "platform/Notifier.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace postlark::testing {

/// Answers every call at once on the calling thread: `settings` for reads, `grantAuthorization`
/// and `authorizationError` for requests, `postError` for posts. Records requests and posts under a
/// lock, so a test may read them from any thread.
class FakeNotifier final : public Notifier {
public:
    Settings settings{AuthorizationStatus::authorized, 2, 2, 2};
    bool grantAuthorization = true;
    std::optional<std::string> authorizationError;
    std::optional<std::string> postError;

    void readSettings(SettingsCompletion completion) override {
        {
            std::lock_guard lock(mutex_);
            ++settingsReads_;
        }
        completion(settings);
    }
    void requestAuthorization(AuthorizationCompletion completion) override {
        {
            std::lock_guard lock(mutex_);
            ++authorizationRequests_;
        }
        completion(grantAuthorization, authorizationError);
    }
    void post(Request request, PostCompletion completion) override {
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
    int authorizationRequests() const {
        std::lock_guard lock(mutex_);
        return authorizationRequests_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Request> posted_;
    int settingsReads_ = 0;
    int authorizationRequests_ = 0;
};

} // namespace postlark::testing
