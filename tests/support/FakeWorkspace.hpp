// FakeWorkspace.hpp - a workspace for tests that records what it was asked to show or open.
#pragma once

#include "platform/Workspace.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace postlark::testing {

/// Records every request; answers `accepts` to each.
class FakeWorkspace final : public Workspace {
public:
    bool revealInFileManager(const std::filesystem::path& item) override {
        revealed.push_back(item);
        return accepts;
    }
    bool openFile(const std::filesystem::path& file) override {
        openedFiles.push_back(file);
        return accepts;
    }
    bool openURL(const std::string& url) override {
        openedURLs.push_back(url);
        return accepts;
    }

    bool accepts = true;
    std::vector<std::filesystem::path> revealed;
    std::vector<std::filesystem::path> openedFiles;
    std::vector<std::string> openedURLs;
};

} // namespace postlark::testing
