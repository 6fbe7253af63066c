// SavePanel.hpp - asks the user where to save a file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace postlark {

/// The desktop's save dialog. Asynchronous: `ask` returns at once and calls its completion exactly
/// once on the main thread with the chosen destination, or nothing when the user cancelled. Called
/// from the main thread; never throws.
class SavePanel {
public:
    /// One file type offered in the dialog.
    struct Format {
        /// Shown in the dialog's type filter ("HTML").
        std::string label;
        /// Its MIME type ("text/html").
        std::string mimeType;
        /// File-name extensions without the dot ("html", "htm"); the first is the preferred one.
        std::vector<std::string> extensions;
    };

    struct Request {
        std::string suggestedName;
        /// The folder the dialog opens in; empty: the dialog's own choice.
        std::filesystem::path startFolder;
        /// The types offered, the first selected; exactly one is usual.
        std::vector<Format> formats;
        bool canCreateDirectories = true;
    };

    using Completion = std::function<void(std::optional<std::filesystem::path> destination)>;

    virtual ~SavePanel() = default;

    virtual void ask(Request request, Completion completion) = 0;
};

} // namespace postlark
