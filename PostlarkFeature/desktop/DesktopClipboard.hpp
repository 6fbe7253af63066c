// DesktopClipboard.hpp - the desktop's clipboard through Qt.
#pragma once

#include "platform/Clipboard.hpp"

namespace postlark {

/// The general clipboard of the running QGuiApplication. Main thread only; never fails.
class DesktopClipboard final : public Clipboard {
public:
    void clear() override;
    void setText(const std::string& text) override;
    /// Adds "x-kde-passwordManagerHint" = "secret" beside text/plain, which KDE's and other
    /// clipboard managers read as "do not record".
    void setSecretText(const std::string& text) override;
};

} // namespace postlark
