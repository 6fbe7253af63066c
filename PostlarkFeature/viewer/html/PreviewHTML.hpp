// PreviewHTML.hpp - a message's HTML body prepared and themed for the preview web view.
#pragma once

#include "model/EmailMessage.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// The pure text work between a stored HTML body and the document the preview loads: inline images
/// pointed at the preview's own URL scheme, plain-text bodies turned into paragraphs, and the theme
/// style sheet put into the head. Linear in the body; no widgets, no file reads. Stateless; safe on
/// any thread; nothing fails.
///
/// Inline images are served by the scheme's handler, not embedded as data URIs: a 50 MiB image
/// would become a 67 MB string on the main thread, and data URLs have a length limit.
struct PreviewHTML {
    /// The URL scheme of the preview's documents and inline parts.
    static constexpr std::string_view scheme = "postlark-message";

    /// What the preview shows for `htmlBody`: empty for an absent or empty body, else the body with
    /// its cid: references rewritten (`rewriteCIDReferences`) and then `PlainTextHTML::convert`ed.
    static std::string prepare(const std::optional<std::string>& htmlBody,
                               const std::vector<EmailAttachment>& attachments, std::string_view token);

    /// Every cid: reference that names the content ID of one of `attachments` (as written, or
    /// percent-decoded when that finds none) becomes `cidURL(token, index)`, the index of the first
    /// attachment with that content ID. Other references stay as written.
    static std::string rewriteCIDReferences(std::string_view html,
                                            const std::vector<EmailAttachment>& attachments,
                                            std::string_view token);

    /// "postlark-message://<token>/cid/<index>". `token` must be a lower-case host label (letters,
    /// digits, "-"), as the scheme's host syntax keeps it unchanged.
    static std::string cidURL(std::string_view token, std::size_t index);
    /// The attachment index of a "/cid/<index>" path of the scheme, or nothing for any other path.
    static std::optional<std::size_t> cidIndex(std::string_view path);

    /// The theme style sheet, dark or light.
    static std::string themeCSS(bool dark);
    /// `html` with `<style id="postlark-theme">` + `themeCSS(dark)` + `</style>` put before the first
    /// "</head>" (any case; written lower-case), else after the first "<head>" (any case), else in a
    /// new head after a leading doctype (so the page keeps standards mode) or at the very start.
    static std::string applyTheme(std::string_view html, bool dark);
};

} // namespace postlark
