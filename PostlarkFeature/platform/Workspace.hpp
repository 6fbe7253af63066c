// Workspace.hpp - the desktop's file manager and default applications.
#pragma once

#include <filesystem>
#include <string>

namespace postlark {

/// Hands files and links to the desktop. Main thread only; each call returns at once and answers
/// whether the desktop accepted the request (it never throws).
class Workspace {
public:
    virtual ~Workspace() = default;

    /// Opens a file-manager window on the item's parent folder with the item selected.
    virtual bool revealInFileManager(const std::filesystem::path& item) = 0;
    /// Opens the file with the application the desktop associates with it.
    virtual bool openFile(const std::filesystem::path& file) = 0;
    /// Opens an absolute URL (http, https, mailto, file) with the desktop's handler for its scheme.
    virtual bool openURL(const std::string& url) = 0;
};

} // namespace postlark
