// SearchTexts.cpp - the texts the three searches read from one message, derived in one place.
#include "store/SearchTexts.hpp"

#include "store/SearchEvaluator.hpp"
#include "text/CaseFolding.hpp"
#include "text/PlainTextFromHTML.hpp"
#include "text/SubstringSearch.hpp"
#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <numeric>

namespace postlark {

namespace {

/// Appends `field` lower-cased and a line feed.
void addField(std::string& out, std::string_view field) {
    out.append(CaseFolding::lowercased(field));
    out.push_back('\n');
}

/// The code point that ends `text`, U+FFFD for ill-formed bytes; 0 for an empty text.
char32_t lastCodePoint(std::string_view text) {
    if (text.empty())
        return 0;
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    std::size_t pos = start;
    const char32_t last = UTF8::decode(text, pos);
    return pos == text.size() ? last : UTF8::replacementCharacter;
}

/// Whether a space after `text` starts a new character: only a Prepend character joins what
/// follows it (UAX #29, GB9b).
bool endsCleanly(std::string_view text) {
    const char32_t last = lastCodePoint(text);
    return last == 0 ||
           u_getIntPropertyValue(static_cast<UChar32>(last), UCHAR_GRAPHEME_CLUSTER_BREAK) != U_GCB_PREPEND;
}

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The bytes the normaliser turns into word breaks in ASCII text: white space and the separators.
constexpr std::array<bool, 256> breakBytes = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view(" ><\",;()"))
        table[c] = true;
    for (unsigned char c = 0x09; c <= 0x0D; ++c)
        table[c] = true;
    return table;
}();

/// Appends `text` with each run of break bytes made one space and none at either end, a space first
/// when `out` is not empty and `text` holds more than breaks.
void appendCollapsed(std::string& out, std::string_view text) {
    // The result never outgrows the text and one space: written through a pointer, then cut.
    std::size_t length = out.size();
    out.resize(length + text.size() + 1);
    char* dst = out.data();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t pos = 0;
    bool space = length > 0;
    while (pos < size) {
        const unsigned char byte = bytes[pos++];
        if (breakBytes[byte]) {
            space = length > 0;
            continue;
        }
        if (space) {
            dst[length++] = ' ';
            space = false;
        }
        dst[length++] = static_cast<char>(byte);
    }
    out.resize(length);
}

/// The filter text rebuilt from its head, the plain part and its tail (`SearchTexts::filterText`).
void rebuildFilterText(std::string& out, std::string_view head, std::string_view plain,
                       std::string_view tail) {
    out.clear();
    out.reserve(head.size() + plain.size() + tail.size() + 1);
    out.append(head);
    appendCollapsed(out, plain);
    if (!tail.empty()) {
        if (!out.empty())
            out.push_back(' ');
        out.append(tail);
    }
}

} // namespace

std::size_t SearchTexts::Layout::size() const {
    return std::accumulate(lengths.begin(), lengths.end(), std::size_t{0});
}

std::size_t SearchTexts::Layout::offset(Part part) const {
    return std::accumulate(lengths.begin(), lengths.begin() + part, std::size_t{0});
}

std::pair<std::size_t, std::size_t> SearchTexts::Layout::range(View view) const {
    switch (view) {
    case View::filter:
        return {0, filterSharesPlain ? offset(textPart) : lengths[filterPart]};
    case View::word:
        return {offset(fieldsPart), offset(htmlPart)};
    case View::list:
        return {offset(headersPart), hasPlain ? offset(textPart) : size()};
    }
    return {0, 0};
}

std::string_view SearchTexts::Derived::view(View which) const {
    const auto [first, last] = layout.range(which);
    return std::string_view(bytes).substr(first, last - first);
}

namespace {

/// Makes the filter text of `derived`, a block of every view, share its plain part when rebuilding it
/// from there gives the same bytes.
void shareBodyIfSame(SearchTexts::Derived& derived, SearchEvaluator::MessageContext& context) {
    using Part = SearchTexts::Part;
    SearchTexts::Layout& layout = derived.layout;
    const std::string head = SearchEvaluator::normalizedSearchText(context.searchSourceBeforeBody());
    const std::string tail = SearchEvaluator::normalizedSearchText(context.searchSourceAfterBody(false));
    const std::string_view bytes = derived.bytes;
    const std::string_view filter = bytes.substr(0, layout.lengths[Part::filterPart]);
    const std::string_view plain =
        bytes.substr(layout.offset(Part::plainPart), layout.lengths[Part::plainPart]);
    // Used only when the rebuilt text is the filter text byte for byte, so the searches cannot tell.
    std::string rebuilt;
    rebuildFilterText(rebuilt, head, plain, tail);
    if (rebuilt != filter)
        return;
    std::string shared = head + tail;
    shared.append(bytes.substr(filter.size()));
    derived.bytes = std::move(shared);
    layout.lengths[Part::filterPart] = head.size();
    layout.lengths[Part::filterTailPart] = tail.size();
    layout.filterSharesPlain = true;
}

} // namespace

SearchTexts::Derived SearchTexts::derive(const EmailMessage& record, unsigned views) {
    return derive(record, record.htmlBody, record.textBody, record.plainTextBody, views);
}

SearchTexts::Derived SearchTexts::derive(const EmailMessage& record,
                                         const std::optional<std::string>& htmlBody,
                                         const std::optional<std::string>& textBody,
                                         const std::optional<std::string>& plainTextBody, unsigned views) {
    const bool filter = (views & viewMask(View::filter)) != 0;
    const bool word = (views & viewMask(View::word)) != 0;
    const bool list = (views & viewMask(View::list)) != 0;
    Derived derived;
    Layout& layout = derived.layout;
    layout.hasPlain = plainTextBody.has_value();
    std::string& out = derived.bytes;
    auto part = [&](Part which, bool wanted, auto&& write) {
        const std::size_t before = out.size();
        if (wanted)
            write();
        layout.lengths[which] = out.size() - before;
    };

    SearchEvaluator::MessageContext context(record);
    if (filter) {
        const std::string source = context.searchSource(plainTextBody, textBody, false);
        layout.tagsAppend = endsCleanly(source);
        out = SearchEvaluator::normalizedSearchText(source);
    }
    out.reserve(out.size() + 2 * plainTextBody.value_or("").size() + 1024);
    layout.lengths[filterPart] = out.size();

    part(headersPart, list, [&] {
        for (const auto& [name, value] : record.headers) {
            addField(out, name);
            addField(out, value);
        }
    });
    part(attachmentsPart, list, [&] {
        for (const EmailAttachment& attachment : record.attachments)
            addField(out, attachment.fileName);
    });
    part(fieldsPart, word || list, [&] {
        addField(out, record.subject);
        addField(out, record.envelopeFrom);
        for (const std::string& recipient : record.recipients)
            addField(out, recipient);
    });
    part(plainPart, word || list, [&] {
        if (plainTextBody)
            addField(out, *plainTextBody);
    });
    // The list text reads the text body only without a plain-text body.
    part(textPart, word || (list && !plainTextBody), [&] {
        // Terms hold no white space, so a text body that is the plain-text body with white space
        // around it finds nothing that body does not.
        if (textBody && !(plainTextBody && UnicodeSets::trimmed(*textBody) == *plainTextBody))
            addField(out, *textBody);
    });
    part(htmlPart, list, [&] {
        if (!plainTextBody && htmlBody)
            addField(out, plainTextFromHTML(*htmlBody));
    });
    if (views == allViews && plainTextBody)
        shareBodyIfSame(derived, context);
    return derived;
}

std::string_view SearchTexts::filterText(std::string_view viewBytes, const Layout& layout,
                                         std::string& buffer) {
    if (!layout.filterSharesPlain)
        return viewBytes;
    const std::size_t headLength = layout.lengths[filterPart];
    rebuildFilterText(buffer, viewBytes.substr(0, headLength),
                      viewBytes.substr(layout.offset(plainPart), layout.lengths[plainPart]),
                      viewBytes.substr(headLength, layout.lengths[filterTailPart]));
    return buffer;
}

bool SearchTexts::withinWord(std::string_view term) {
    return std::none_of(term.begin(), term.end(),
                        [](char c) { return breakBytes[static_cast<unsigned char>(c)]; });
}

bool SearchTexts::filterTextContains(std::string_view viewBytes, const Layout& layout,
                                     std::string_view term) {
    if (!layout.filterSharesPlain)
        return SubstringSearch::contains(viewBytes, term);
    // A term without break bytes found in the plain part lies in a run of bytes the rebuilt text
    // keeps as they are, and one found in the rebuilt text never spans the spaces it joins with.
    const std::size_t headLength = layout.lengths[filterPart];
    return SubstringSearch::contains(viewBytes.substr(0, headLength), term) ||
           SubstringSearch::contains(viewBytes.substr(layout.offset(plainPart), layout.lengths[plainPart]),
                                     term) ||
           SubstringSearch::contains(viewBytes.substr(headLength, layout.lengths[filterTailPart]), term);
}

bool SearchTexts::appendTags(std::string& filterText, const Layout& layout,
                             const std::vector<std::string>& tags) {
    if (tags.empty())
        return true;
    if (!layout.tagsAppend || !std::all_of(tags.begin(), tags.end(), isASCII))
        return false;
    // The searchable text joins its pieces with spaces and normalises the whole; a piece of ASCII
    // after a space that starts a new character normalises on its own, as the next word.
    std::string joined;
    for (const std::string& tag : tags) {
        joined.push_back(' ');
        joined.append(tag);
    }
    const std::string normalized = SearchEvaluator::normalizedSearchText(joined);
    if (!normalized.empty()) {
        if (!filterText.empty())
            filterText.push_back(' ');
        filterText.append(normalized);
    }
    return true;
}

bool SearchTexts::sameSources(const EmailMessage& a, const EmailMessage& b) {
    if (a.subject != b.subject || a.envelopeFrom != b.envelopeFrom || a.recipients != b.recipients ||
        a.headers != b.headers || a.bodyPreview != b.bodyPreview ||
        a.attachments.size() != b.attachments.size())
        return false;
    for (std::size_t i = 0; i < a.attachments.size(); ++i)
        if (a.attachments[i].fileName != b.attachments[i].fileName)
            return false;
    return true;
}

bool SearchTexts::containsTerms(std::string_view text, const std::vector<std::string>& terms) {
    return std::all_of(terms.begin(), terms.end(),
                       [&](const std::string& term) { return SubstringSearch::contains(text, term); });
}

} // namespace postlark
