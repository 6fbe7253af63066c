// DesktopClipboard.hpp - the desktop's clipboard through Qt.
#pragma once

#include "platform/Clipboard.hpp"

namespace postlark {

/// The general clipboard of the running QGuiApplication. Main thread only, except `prepareText`,
/// which any thread may call; never fails.
class DesktopClipboard final : public Clipboard {
public:
    void clear() override;
    void setText(const std::string& text) override;
    /// Adds "x-kde-passwordManagerHint" = "secret" beside text/plain, which KDE's and other
    /// clipboard managers read as "do not record".
    void setSecretText(const std::string& text) override;
    /// Makes the UTF-8 bytes the clipboard serves (invalid input bytes as U+FFFD), so neither the
    /// hand-over nor a later paste converts the text on the main thread.
    std::unique_ptr<PreparedText> prepareText(std::string text) const override;
    void setPreparedText(std::unique_ptr<PreparedText> text) override;
};

} // namespace postlark
