// Clipboard.hpp - the desktop's clipboard as the inbox state uses it.
#pragma once

#include <string>

namespace postlark {

/// The general clipboard. Main thread only; never fails to its caller.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    /// Drops whatever the clipboard holds.
    virtual void clear() = 0;
    /// Puts `text` (UTF-8) on the clipboard as plain text.
    virtual void setText(const std::string& text) = 0;
    /// Puts `text` on the clipboard as plain text marked as a secret, so clipboard managers keep no
    /// copy in their history. Without such a mark on this desktop it is plain `setText`.
    virtual void setSecretText(const std::string& text) { setText(text); }
};

} // namespace postlark
