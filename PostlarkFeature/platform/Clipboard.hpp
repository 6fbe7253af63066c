// Clipboard.hpp - the desktop's clipboard as the inbox state uses it.
#pragma once

#include <memory>
#include <string>
#include <utility>

namespace postlark {

/// The general clipboard. Main thread only, except `prepareText`; never fails to its caller.
class Clipboard {
public:
    /// A text already converted to what this clipboard holds, made by its `prepareText`. Converting a
    /// source of tens of megabytes takes longer than a frame, so it is done before the main thread
    /// hands the text over.
    class PreparedText {
    public:
        virtual ~PreparedText() = default;
    };

    virtual ~Clipboard() = default;

    /// Drops whatever the clipboard holds.
    virtual void clear() = 0;
    /// Puts `text` (UTF-8) on the clipboard as plain text.
    virtual void setText(const std::string& text) = 0;
    /// Puts `text` on the clipboard as plain text marked as a secret, so clipboard managers keep no
    /// copy in their history. Without such a mark on this desktop it is plain `setText`.
    virtual void setSecretText(const std::string& text) { setText(text); }

    /// Converts `text` (UTF-8) for `setPreparedText`. Any thread: it touches no clipboard state.
    virtual std::unique_ptr<PreparedText> prepareText(std::string text) const {
        return std::make_unique<HeldText>(std::move(text));
    }
    /// Puts a text made by this clipboard's `prepareText` on the clipboard as plain text, as
    /// `setText` would; a text made by another clipboard is ignored.
    virtual void setPreparedText(std::unique_ptr<PreparedText> text) {
        if (const auto* held = dynamic_cast<const HeldText*>(text.get()))
            setText(held->text);
    }

protected:
    /// What `prepareText` makes unless a clipboard converts: the text itself.
    class HeldText final : public PreparedText {
    public:
        explicit HeldText(std::string value) : text(std::move(value)) {}
        std::string text;
    };
};

} // namespace postlark
