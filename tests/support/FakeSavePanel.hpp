// FakeSavePanel.hpp - a save panel for tests: records each request and answers it when told.
#pragma once

#include "platform/SavePanel.hpp"

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace postlark::testing {

/// With `answer` set, completes each request at once with it (nothing: the user cancelled); with
/// `holdRequests` set, keeps the completion until the test calls `complete`.
class FakeSavePanel final : public SavePanel {
public:
    void ask(Request request, Completion completion) override {
        requests.push_back(std::move(request));
        if (holdRequests) {
            pending_.push_back(std::move(completion));
            return;
        }
        completion(answer);
    }

    /// Completes the oldest held request with `destination`; false when none is held.
    bool complete(std::optional<std::filesystem::path> destination) {
        if (pending_.empty())
            return false;
        Completion completion = std::move(pending_.front());
        pending_.erase(pending_.begin());
        completion(std::move(destination));
        return true;
    }

    std::optional<std::filesystem::path> answer;
    bool holdRequests = false;
    std::vector<Request> requests;

private:
    std::vector<Completion> pending_;
};

} // namespace postlark::testing
