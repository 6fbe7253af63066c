// EmailQualityValidator.hpp - scores a message's HTML against fixed quality rules.
#pragma once

#include "checks/EmailQualityFactor.hpp"
#include "checks/EmailQualityReport.hpp"
#include "model/EmailMessage.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace postlark {

/// Judges how a message is likely to fare in mail clients: twelve rules over its HTML body (read
/// as text, never parsed) and its text body, and a score from 0 to 100. Stateless and pure apart
/// from fresh ids and the clock; safe on any thread; nothing fails, odd input just gives findings.
/// Every scan is linear in the size of the HTML, which may be tens of megabytes.
struct EmailQualityValidator {
    /// One `<img ...>` tag. The views point into the HTML passed to imageTags.
    struct ImageTag {
        std::string_view rawTag;
        /// The src value; empty when the tag has none.
        std::string_view src;
        /// Whether an alt attribute has a value (an empty one included).
        bool hasAlt = false;
    };

    /// One tag whose name starts with "a" (abbr and aside included, as in the rule this serves).
    /// The views point into the HTML passed to anchorTags.
    struct AnchorTag {
        std::string_view rawTag;
        /// The href value; empty when the tag has none.
        std::string_view href;
    };

    /// The fixed checklist of 16 quality factors, built once; the same list and ids on every call.
    static const std::vector<EmailQualityFactor>& factors();

    /// The value of the first `name\s*=\s*value` in `tag` (case-insensitive; `name` is a pattern
    /// written as is, and also matches as the tail of a longer name); quoted values without their
    /// quotes, an empty quoted value as empty text. A view into `tag`, or nothing.
    static std::optional<std::string_view> attributeValue(std::string_view name, std::string_view tag);
    /// Every `<img[^>]*>` (case-insensitive) in document order.
    static std::vector<ImageTag> imageTags(std::string_view html);
    /// Every `<a[^>]*>` (case-insensitive) in document order.
    static std::vector<AnchorTag> anchorTags(std::string_view html);
    /// The value of every font-family declaration, up to the next ";" or line break, trimmed; views
    /// into `html`.
    static std::vector<std::string_view> fontFamilyValues(std::string_view html);

    /// The quality report of `message`, from its HTML and text bodies only.
    static EmailQualityReport validate(const EmailMessage& message);
};

} // namespace postlark
