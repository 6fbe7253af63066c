// LinkExtractor.hpp - the links of a message, as the agent tools list and count them.
#pragma once

#include "model/EmailMessage.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// The links of a message's bodies: anchors and (on request) image sources of the HTML body, then
/// web addresses of the plain-text body. HTML is read as text by linear scanners that give what the
/// patterns `LinkTagScanner::anchorPattern` and `imagePattern` give; no HTML parser is involved.
///
/// Pure functions of their arguments: safe on any thread, no store, no network, nothing thrown but
/// allocation failure. Every function is linear in its input.
struct LinkExtractor {
    struct Link {
        std::string url;
        std::optional<std::string> text; ///< an anchor's readable text; absent when empty
        std::string source;              ///< "html" or "text"
        bool isImage = false;

        friend bool operator==(const Link&, const Link&) = default;
    };

    /// The links of `message`: its HTML body's, then those of its textBody when present (even
    /// empty), else of its plainTextBody. With `unique`, only the first link of each URL stays.
    static std::vector<Link> extract(const EmailMessage& message, bool includeImages, bool unique);
    /// The same over bodies given apart from a message; `text` is the plain-text body to scan.
    static std::vector<Link> extract(std::optional<std::string_view> html,
                                     std::optional<std::string_view> text, bool includeImages, bool unique);

    /// The anchors of `html` with an http or https URL, then (with `includeImages`) its image
    /// sources with such a URL or a "cid:" one. URLs holding "{{" or "{%" (templates) are left out.
    static std::vector<Link> htmlLinks(std::string_view html, bool includeImages);
    /// The http and https links of a plain-text body.
    static std::vector<Link> textLinks(std::string_view text);

    /// `text` with ten HTML entities replaced, ignoring letter case, one after the other in a fixed
    /// order (so "&amp;lt;" ends as "<"); no other reference is decoded.
    static std::string decodeEntities(std::string_view text);
    /// The readable text of an HTML fragment: tags become spaces, entities are decoded and white
    /// space collapses to single spaces, none at either end.
    static std::string stripTags(std::string_view fragment);
};

} // namespace postlark
