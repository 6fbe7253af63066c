// DesktopClipboard.hpp - the desktop's clipboard through Qt.
#pragma once

#include "platform/Clipboard.hpp"

namespace postlark {

/// The general clipboard of the running QGuiApplication. Main thread only; never fails.
class DesktopClipboard final : public Clipboard {
public:
    void clear() override;
    void setText(const std::string& text) override;
};

} // namespace postlark
