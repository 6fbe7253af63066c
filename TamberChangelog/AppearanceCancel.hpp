// AppearanceCancel.hpp - the cancel flag of the download a view starts when it comes on screen.
#pragma once

#include "TamberChangelog/FeedFetcher.hpp"

#include <atomic>
#include <memory>

namespace tamber {

/// Hands out a fresh cancel flag each time a view appears and sets it when the view leaves the
/// screen or is destroyed, so the download it started ends early (and counts as a failure). The
/// flag is shared with the download on the pool. Main thread; header-only.
class AppearanceCancel {
public:
    AppearanceCancel() = default;
    AppearanceCancel(const AppearanceCancel&) = delete;
    AppearanceCancel& operator=(const AppearanceCancel&) = delete;
    ~AppearanceCancel() { cancel(); }

    CancelFlag start() {
        flag_ = std::make_shared<std::atomic<bool>>(false);
        return flag_;
    }
    void cancel() {
        if (flag_)
            flag_->store(true);
        flag_.reset();
    }

private:
    CancelFlag flag_;
};

} // namespace tamber
