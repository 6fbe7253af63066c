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
///   the normalised tags are appended when a search reads it (tags change without the rest). When
///   the body in it is the lower-cased plain-text body with each run of white space and separators
///   made one space (checked byte for byte when deriving; true of nearly every message), the block
///   holds only the text before and after the body and the search rebuilds the whole
///   (`filterText`): the body, the bulk of a message's texts, is held once, not twice;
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
        /// The normalised text after the body, when the filter text is rebuilt from the plain part.
        filterTailPart,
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
        /// The filter text is the filter part, the plain part collapsed and the filter tail part
        /// (`filterText`); the filter view then reads every part up to the plain part.
        bool filterSharesPlain = false;

        std::size_t size() const;
        std::size_t offset(Part part) const;
        /// The bytes `view` reads: [first, second).
        std::pair<std::size_t, std::size_t> range(View view) const;
        bool operator==(const Layout&) const = default;
    };

    struct Derived {
        std::string bytes;
        Layout layout;

        /// The bytes `which` reads; for the filter view of a block whose filter text shares the
        /// plain part, the parts it is rebuilt from (`filterText`).
        std::string_view view(View which) const;
    };

    /// A set of views, for deriving only what they read.
    static constexpr unsigned viewMask(View view) { return 1u << static_cast<unsigned>(view); }
    static constexpr unsigned allViews = 7;

    /// The texts of `record` with these bodies (the record's own are not read), the parts `views` do
    /// not read left empty. The HTML body is read only when there is no plain-text body. Only a
    /// block of every view may have its filter text share the plain part.
    static Derived derive(const EmailMessage& record, const std::optional<std::string>& htmlBody,
                          const std::optional<std::string>& textBody,
                          const std::optional<std::string>& plainTextBody, unsigned views = allViews);
    /// The texts of a record that carries its bodies (or has none).
    static Derived derive(const EmailMessage& record, unsigned views = allViews);

    /// The filter text of a block laid out as `layout`, from `viewBytes`, the bytes its filter view
    /// reads: those bytes themselves, or the text rebuilt from them into `buffer`. Linear.
    static std::string_view filterText(std::string_view viewBytes, const Layout& layout, std::string& buffer);
    /// Whether `term` holds none of the bytes the filter text's words are split at (ASCII white space
    /// and the separators): such a term lies within one word.
    static bool withinWord(std::string_view term);
    /// Whether the filter text of a block laid out as `layout`, read as `viewBytes`, holds `term`, a
    /// term `withinWord`. The text is not rebuilt: each of its words is one of its parts'.
    static bool filterTextContains(std::string_view viewBytes, const Layout& layout, std::string_view term);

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
