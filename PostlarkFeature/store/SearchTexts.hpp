// SearchTexts.hpp - the texts the three searches read from one message, derived in one place.
#pragma once

#include "model/EmailMessage.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace postlark {

/// What the searches read of a message, derived from the record and its bodies once, in one block
/// of parts that each search reads a contiguous range of:
///
/// - the filter query (`SearchEvaluator`): the normalised searchable text without the tags, to which
///   the normalised tags are appended when a search reads it (tags change without the rest);
/// - the word search (`StoreSearch::containingTerms`): subject, envelope sender, recipients, the
///   plain-text body and the text body, each lower-cased and ended by a line feed;
/// - the list search (the window's search field): the same fields, every header name and value,
///   the plain-text body (without one, the text body and the HTML body reduced to its text) and the
///   attachment names, each lower-cased and ended by a line feed.
///
/// The word and list texts are searched for terms without white space, so a term is found in such a
/// text exactly when it is found in one of its fields, in any order of the fields, and a field may be
/// left out when it holds another with only white space around it: a text body that is the plain-text
/// body with white space around it (the usual case) is kept once. None of the parts reads the tags,
/// the read flag, the folder, the file paths or the Trash state, so a record changed only in those
/// keeps its derived texts (`sameSources`).
///
/// Pure and thread-safe.
struct SearchTexts {
    /// The searches that read the texts.
    enum class View { filter, word, list };

    /// The parts, in the order they are laid out.
    enum Part : std::size_t {
        filterPart,
        headersPart,
        attachmentsPart,
        fieldsPart,
        plainPart,
        textPart,
        htmlPart,
        partCount,
    };

    /// Where the parts lie in a derived block.
    struct Layout {
        std::array<std::size_t, partCount> lengths{};
        /// The record has a plain-text body: the list text reads it instead of the text and HTML bodies.
        bool hasPlain = false;
        /// The normalised tags may be appended to the filter part (`appendTags`).
        bool tagsAppend = false;

        std::size_t size() const;
        std::size_t offset(Part part) const;
        /// The bytes `view` reads: [first, second).
        std::pair<std::size_t, std::size_t> range(View view) const;
        bool operator==(const Layout&) const = default;
    };

    struct Derived {
        std::string bytes;
        Layout layout;

        std::string_view view(View which) const;
    };

    /// A set of views, for deriving only what they read.
    static constexpr unsigned viewMask(View view) { return 1u << static_cast<unsigned>(view); }
    static constexpr unsigned allViews = 7;

    /// The texts of `record` with these bodies (the record's own are not read), the parts `views` do
    /// not read left empty. The HTML body is read only when there is no plain-text body.
    static Derived derive(const EmailMessage& record, const std::optional<std::string>& htmlBody,
                          const std::optional<std::string>& textBody,
                          const std::optional<std::string>& plainTextBody, unsigned views = allViews);
    /// The texts of a record that carries its bodies (or has none).
    static Derived derive(const EmailMessage& record, unsigned views = allViews);

    /// Appends the normalised `tags` to `filterText`, the filter part of a block laid out as `layout`,
    /// giving the record's whole searchable text. False, leaving the text as it was, when the tags
    /// cannot be appended (the part ends in a character that joins the one after it, or a tag is not
    /// ASCII): the whole text is then built from the record and its bodies.
    static bool appendTags(std::string& filterText, const Layout& layout,
                           const std::vector<std::string>& tags);

    /// Whether `a` and `b` give the same texts, bodies aside: the same subject, envelope, headers and
    /// attachment names. Their bodies must be the same too, which a caller knows.
    static bool sameSources(const EmailMessage& a, const EmailMessage& b);

    /// Whether every term is found in `text`; linear in the lengths.
    static bool containsTerms(std::string_view text, const std::vector<std::string>& terms);
};

} // namespace postlark
