// SearchEvaluator.cpp - whether a stored message satisfies a filter query.
#include "store/SearchEvaluator.hpp"

#include "model/AddressParser.hpp"
#include "store/LightRecord.hpp"
#include "store/ParallelWork.hpp"
#include "store/SearchTextSource.hpp"
#include "store/SearchTexts.hpp"
#include "text/CaseFolding.hpp"
#include "text/Graphemes.hpp"
#include "text/SubstringSearch.hpp"
#include "text/TextEditing.hpp"
#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>

namespace postlark {

namespace {

using Kind = SearchQuery::Predicate::Kind;

// How the normaliser's byte loop treats each byte value.
enum ByteClass : unsigned char {
    ordinary,
    separator,   // ASCII White_Space and the ASCII separators
    lineControl, // U+0009-U+000D: white space that also bounds a stretch (below)
    nonASCII,
};

constexpr std::array<ByteClass, 256> byteClasses = [] {
    std::array<ByteClass, 256> table{};
    for (unsigned c = 0x80; c < 256; ++c)
        table[c] = nonASCII;
    for (unsigned char c : std::string_view(" ><\",;()"))
        table[c] = separator;
    for (unsigned char c = 0x09; c <= 0x0D; ++c)
        table[c] = lineControl;
    return table;
}();

// U+0009-U+000D are grapheme Control characters, so a cluster boundary lies on both sides of
// each (CR LF joins, but both are white space). Text between them can be walked on its own.
constexpr bool isLineControl(unsigned char c) {
    return c >= 0x09 && c <= 0x0D;
}

// A character separates words when its first code point is White_Space, or when it is exactly one
// of the eight separator characters.
bool isSeparatorCharacter(std::string_view cluster) {
    std::size_t pos = 0;
    char32_t first = UTF8::decode(cluster, pos);
    if (UnicodeSets::isRegexSpace(first))
        return true;
    if (pos != cluster.size())
        return false;
    return first == U'>' || first == U'<' || first == U'"' || first == U',' || first == U';' ||
           first == U'(' || first == U')' || first == 0xFEFF;
}

// The normaliser over one stretch that holds non-ASCII text, from just after a line control to
// just before one: walked by grapheme clusters, then lower-cased as a whole. Lower-casing
// stretches apart gives the same as lower-casing the whole result, since stretches meet only at
// a space, where no case context (final sigma) crosses. `started`: whether the result so far is
// non-empty.
std::string normalizedStretch(std::string_view stretch, bool started, bool& pendingSpace) {
    std::string chunk;
    Graphemes::forEach(stretch, [&](std::string_view character) {
        if (isSeparatorCharacter(character)) {
            pendingSpace = started || !chunk.empty();
            return true;
        }
        if (pendingSpace) {
            chunk.push_back(' ');
            pendingSpace = false;
        }
        chunk.append(character);
        return true;
    });
    return CaseFolding::lowercased(chunk);
}

bool contains(std::string_view text, std::string_view value) {
    return SubstringSearch::contains(text, value);
}

bool equalsASCIIIgnoringCase(std::string_view name, std::string_view lowerName) {
    if (name.size() != lowerName.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (CaseFolding::asciiLower(name[i]) != lowerName[i])
            return false;
    }
    return true;
}

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether a header name read from the record equals a lower-case name in any letter case.
bool equalsIgnoringCase(std::string_view name, std::string_view lowerName) {
    if (isASCII(name))
        return equalsASCIIIgnoringCase(name, lowerName);
    return CaseFolding::lowercased(name) == lowerName;
}

// The headers the evaluator reads; indexed together on the first lookup of any of them.
constexpr std::array<std::string_view, 7> indexedHeaderNames = {"from",     "to",          "cc",        "bcc",
                                                                "reply-to", "return-path", "message-id"};

} // namespace

std::string SearchEvaluator::normalizedSearchText(std::string_view text) {
    // ASCII output never outgrows the input consumed, so the byte loop writes through a pointer
    // into a buffer of the input's size; only a non-ASCII stretch may need more room.
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    bool pendingSpace = false;
    // Where the current stretch began, and the output state at that point.
    std::size_t stretchStart = 0;
    std::size_t stretchLength = 0;
    bool stretchPending = false;

    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t pos = 0;
    while (pos < size) {
        char* dst = out.data();
        while (pos < size) {
            const ByteClass kind = byteClasses[bytes[pos]];
            if (kind == ordinary) {
                if (pendingSpace) {
                    dst[length++] = ' ';
                    pendingSpace = false;
                }
                // A whole run of ordinary bytes at once: the common case of a word.
                do {
                    dst[length++] = CaseFolding::asciiLower(static_cast<char>(bytes[pos++]));
                } while (pos < size && byteClasses[bytes[pos]] == ordinary);
                continue;
            }
            if (kind == nonASCII)
                break;
            pendingSpace = length > 0;
            ++pos;
            if (kind == lineControl) {
                stretchStart = pos;
                stretchLength = length;
                stretchPending = pendingSpace;
            }
        }
        if (pos == size)
            break;

        // A non-ASCII byte: a combining mark may join the ASCII character before it, so the
        // stretch since the last line control is undone and walked by clusters instead.
        length = stretchLength;
        pendingSpace = stretchPending;
        while (pos < size && !isLineControl(bytes[pos]))
            ++pos;
        // Following lines that hold non-ASCII text join the same walk, so text made of many short
        // non-ASCII lines costs one walk, not one per line. An ASCII line ends it.
        for (;;) {
            std::size_t lineEnd = pos;
            while (lineEnd < size && isLineControl(bytes[lineEnd]))
                ++lineEnd;
            bool hasNonASCII = false;
            while (lineEnd < size && !isLineControl(bytes[lineEnd])) {
                hasNonASCII = hasNonASCII || bytes[lineEnd] >= 0x80;
                ++lineEnd;
            }
            if (!hasNonASCII)
                break;
            pos = lineEnd;
        }
        std::string chunk =
            normalizedStretch(text.substr(stretchStart, pos - stretchStart), length > 0, pendingSpace);
        // Lower-casing may lengthen text; keep room for the chunk and for the rest of the input,
        // which the byte loop may again write byte for byte. Growing by doubling keeps this linear.
        const std::size_t needed = length + chunk.size() + (size - pos);
        if (needed > out.size())
            out.resize(std::max(needed, 2 * out.size()));
        std::memcpy(out.data() + length, chunk.data(), chunk.size());
        length += chunk.size();
        stretchStart = pos;
        stretchLength = length;
        stretchPending = pendingSpace;
    }
    out.resize(length);
    return out;
}

void SearchEvaluator::MessageContext::buildHeaderIndex() {
    headerIndexBuilt_ = true;
    for (const auto& [name, value] : message_.headers) {
        const bool ascii = isASCII(name);
        const std::string lowered = ascii ? std::string() : CaseFolding::lowercased(name);
        for (std::size_t slot = 0; slot < indexedHeaderNames.size(); ++slot) {
            const std::string_view wanted = indexedHeaderNames[slot];
            const bool same = ascii ? equalsASCIIIgnoringCase(name, wanted) : lowered == wanted;
            if (!indexedHeaders_[slot] && same) {
                indexedHeaders_[slot] = std::string_view(value);
                break;
            }
        }
    }
}

std::optional<std::string_view> SearchEvaluator::MessageContext::header(std::string_view lowerName) {
    for (std::size_t slot = 0; slot < indexedHeaderNames.size(); ++slot) {
        if (indexedHeaderNames[slot] != lowerName)
            continue;
        if (!headerIndexBuilt_)
            buildHeaderIndex();
        return indexedHeaders_[slot];
    }
    for (const auto& [name, value] : message_.headers) {
        if (equalsIgnoringCase(name, lowerName))
            return std::string_view(value);
    }
    return std::nullopt;
}

SearchTextCache::Texts* SearchEvaluator::MessageContext::cachedTexts() {
    if (!cacheLookedUp_) {
        cacheLookedUp_ = true;
        if (record_)
            cached_ = SearchTextCache::textsFor(*record_);
    }
    return cached_;
}

void SearchEvaluator::MessageContext::useStoredText(std::string_view filterViewBytes,
                                                    const SearchTexts::Layout& layout) {
    storedText_ = filterViewBytes;
    storedLayout_ = layout;
}

std::string_view SearchEvaluator::MessageContext::resolveSearchText() {
    if (searchText_)
        return *searchText_;
    if (storedText_) {
        // Without tags the stored text is the whole text: used where it lies, unless it is rebuilt.
        if (message_.tags().empty() && !storedLayout_.filterSharesPlain)
            return *storedText_;
        std::string text;
        if (storedLayout_.filterSharesPlain)
            SearchTexts::filterText(*storedText_, storedLayout_, text);
        else
            text.assign(*storedText_);
        if (SearchTexts::appendTags(text, storedLayout_, message_.tags())) {
            searchText_ = std::move(text);
            return *searchText_;
        }
    } else if (record_) {
        std::string text;
        SearchTexts::Layout layout;
        try {
            // The stored part leaves the tags out; they are appended here unless they cannot be.
            if (SearchTextSource::read(*record_, SearchTexts::View::filter, text, root_, &layout) &&
                SearchTexts::appendTags(text, layout, message_.tags())) {
                searchText_ = std::move(text);
                return *searchText_;
            }
        } catch (const std::exception&) {
            // unreadable now (deleted meanwhile, say): built below, as for a record without bodies
        }
    }
    if (SearchTextCache::Texts* texts = cachedTexts())
        return texts->searchText([this] { return buildSearchText(); });
    searchText_ = buildSearchText();
    return *searchText_;
}

bool SearchEvaluator::MessageContext::searchTextContains(std::string_view value) {
    // A stored text that would be rebuilt is searched in its parts, when the value lies within a word.
    if (storedText_ && !searchText_ && message_.tags().empty() && SearchTexts::withinWord(value))
        return SearchTexts::filterTextContains(*storedText_, storedLayout_, value);
    return contains(resolveSearchText(), value);
}

std::string SearchEvaluator::MessageContext::buildSearchText() {
    if (record_) {
        try {
            if (auto bodies = LightRecord::searchBodiesOf(*record_, root_, LightRecord::BodiesFor::bodySearch))
                return buildSearchText(bodies->plainTextBody, bodies->textBody);
        } catch (const std::exception&) {
            // unreadable now (deleted meanwhile, say): searched as a record without bodies
        }
    }
    return buildSearchText(message_.plainTextBody, message_.textBody);
}

std::string SearchEvaluator::MessageContext::buildSearchText(const std::optional<std::string>& plainTextBody,
                                                             const std::optional<std::string>& textBody) {
    return normalizedSearchText(searchSource(plainTextBody, textBody, true));
}

namespace {

// Joins the pieces of the searchable text: one space before each but the first.
void addPiece(std::string& text, std::string_view piece) {
    if (!text.empty())
        text.push_back(' ');
    text.append(piece);
}

} // namespace

std::string SearchEvaluator::MessageContext::searchSource(const std::optional<std::string>& plainTextBody,
                                                          const std::optional<std::string>& textBody,
                                                          bool withTags) {
    const std::optional<std::string>& bodyPreview = message_.bodyPreview;
    std::string text;
    text.reserve(message_.subject.size() + message_.envelopeFrom.size() + 1024 +
                 std::max({plainTextBody.value_or("").size(), textBody.value_or("").size(),
                           bodyPreview.value_or("").size()}));
    addPiecesBeforeBody(text);
    if (plainTextBody)
        addPiece(text, *plainTextBody);
    else if (textBody)
        addPiece(text, *textBody);
    else if (bodyPreview)
        addPiece(text, *bodyPreview);
    else
        addPiece(text, "");
    addPiecesAfterBody(text, withTags);
    return text;
}

std::string SearchEvaluator::MessageContext::searchSourceBeforeBody() {
    std::string text;
    addPiecesBeforeBody(text);
    return text;
}

std::string SearchEvaluator::MessageContext::searchSourceAfterBody(bool withTags) {
    std::string text;
    addPiecesAfterBody(text, withTags);
    return text;
}

void SearchEvaluator::MessageContext::addPiecesBeforeBody(std::string& text) {
    addPiece(text, header("from").value_or(message_.envelopeFrom));
    addPiece(text, message_.subject);
    if (auto to = header("to"))
        addPiece(text, *to);
    else
        addPiece(text, TextEditing::joined(message_.recipients, " "));
    for (std::string_view name : {"cc", "bcc", "reply-to", "return-path"}) {
        if (auto value = header(name))
            addPiece(text, *value);
    }
}

void SearchEvaluator::MessageContext::addPiecesAfterBody(std::string& text, bool withTags) {
    for (const EmailAttachment& attachment : message_.attachments)
        addPiece(text, attachment.fileName);
    if (withTags)
        for (const std::string& tag : message_.tags())
            addPiece(text, tag);
}

std::string_view SearchEvaluator::MessageContext::addressText(std::size_t slot) {
    if (SearchTextCache::Texts* texts = cachedTexts())
        return texts->addressText(slot, [this, slot] { return buildAddressText(slot); });
    std::optional<std::string>& local = addressText_[slot];
    if (!local)
        local = buildAddressText(slot);
    return *local;
}

std::string SearchEvaluator::MessageContext::buildAddressText(std::size_t slot) {
    std::string raw;
    switch (slot) {
    case 0:
        raw = header("from").value_or(message_.envelopeFrom);
        break;
    case 1:
        if (auto to = header("to"))
            raw = *to;
        else
            raw = TextEditing::joined(message_.recipients, ", ");
        break;
    case 2:
        raw = header("cc").value_or("");
        break;
    case 3:
        raw = header("bcc").value_or("");
        break;
    default:
        raw = header("reply-to").value_or("");
        break;
    }
    return raw.empty() ? std::string() : normalizedSearchText(addressListText(AddressParser::parseList(raw)));
}

bool SearchEvaluator::MessageContext::matchesAddress(SearchQuery::AddressFields fields,
                                                     std::string_view value) {
    for (std::size_t slot = 0; slot < addressText_.size(); ++slot) {
        if (fields.contains(SearchQuery::AddressFields(std::int64_t{1} << slot)) &&
            contains(addressText(slot), value))
            return true;
    }
    return false;
}

std::string SearchEvaluator::addressListText(const std::vector<EmailAddress>& addresses) {
    std::string out;
    for (const EmailAddress& address : addresses) {
        if (!out.empty())
            out += ", ";
        if (address.name.empty()) {
            out += address.address;
        } else {
            out += address.name;
            out += " <";
            out += address.address;
            out += ">";
        }
    }
    return out;
}

bool SearchEvaluator::matches(const SearchQuery::Predicate& predicate, MessageContext& context) {
    const EmailMessage& message = context.message();
    switch (predicate.kind) {
    case Kind::text:
        return context.searchTextContains(predicate.value);
    case Kind::address:
        return context.matchesAddress(predicate.fields, predicate.value);
    case Kind::subject:
        return contains(normalizedSearchText(message.subject), predicate.value);
    case Kind::messageID:
        return contains(normalizedSearchText(context.header("message-id").value_or("")), predicate.value);
    case Kind::mailbox:
        return normalizedSearchText(message.folder) == predicate.value;
    case Kind::tag:
        return std::any_of(message.tags().begin(), message.tags().end(), [&](const std::string& tag) {
            return normalizedSearchText(tag) == predicate.value;
        });
    case Kind::larger:
        return message.size.value_or(0) > predicate.byteCount;
    case Kind::smaller:
        return message.size.value_or(0) < predicate.byteCount;
    case Kind::before:
        return message.receivedAt <= predicate.instant;
    case Kind::after:
        return message.receivedAt >= predicate.instant;
    case Kind::read:
        return message.isRead;
    case Kind::tagged:
        return !message.tags().empty();
    case Kind::attachment:
        return std::any_of(message.attachments.begin(), message.attachments.end(),
                           [](const EmailAttachment& attachment) { return !attachment.isInline(); });
    case Kind::inlineAttachment:
        return std::any_of(message.attachments.begin(), message.attachments.end(),
                           [](const EmailAttachment& attachment) { return attachment.isInline(); });
    }
    return false;
}

namespace {

using ClauseIterator = std::vector<SearchQuery::Clause>::const_iterator;

/// Whether the clauses from `from` up to `to` hold, in order, stopping at the first that fails.
bool clausesHold(SearchEvaluator::MessageContext& context, ClauseIterator from, ClauseIterator to) {
    for (; from != to; ++from) {
        if (SearchEvaluator::matches(from->predicate, context) == from->isNegated)
            return false;
    }
    return true;
}

bool allClausesHold(const SearchQuery& query, SearchEvaluator::MessageContext& context) {
    return clausesHold(context, query.clauses.begin(), query.clauses.end());
}

} // namespace

bool SearchEvaluator::matchesQuery(const SearchQuery& query, const EmailMessage& message) {
    if (!query.includesTrash && message.folder == trashFolderName)
        return false;
    if (query.clauses.empty())
        return true;
    MessageContext context(message);
    return allClausesHold(query, context);
}

std::vector<MessagePtr> SearchEvaluator::matching(const SearchQuery& query,
                                                  const std::vector<MessagePtr>& messages) {
    // Evaluated side by side in large listings, which also reads the texts that full-text terms
    // need side by side; the results keep the order given.
    const std::unique_ptr<MessageFile::Root> root = LightRecord::openRootOf(messages);
    std::vector<MessagePtr> result;
    ParallelWork::selectInto(
        result, messages, 0, messages.size(), 256,
        [&](std::size_t first, std::size_t count, char* kept) {
            evaluate(query, messages.data() + first, count, root.get(), true, kept);
        },
        std::numeric_limits<std::size_t>::max(), 4);
    ParallelWork::releaseFreedMemoryAfter(messages.size());
    return result;
}

void SearchEvaluator::evaluate(const SearchQuery& query, const MessagePtr* records, std::size_t count,
                               const MessageFile::Root* root, bool trashRule, char* kept) {
    const auto firstText =
        std::find_if(query.clauses.begin(), query.clauses.end(),
                     [](const SearchQuery::Clause& clause) { return clause.predicate.kind == Kind::text; });
    std::exception_ptr failure;
    auto guarded = [&](std::size_t i, auto&& decide) {
        try {
            kept[i] = decide() ? 1 : 0;
        } catch (...) {
            kept[i] = 0;
            if (!failure)
                failure = std::current_exception();
        }
    };
    // The clauses before the first text clause decide first; only the records they let pass have
    // their texts read.
    std::vector<std::size_t> reading;
    std::vector<MessagePtr> readRecords;
    for (std::size_t i = 0; i < count; ++i) {
        const MessagePtr& record = records[i];
        if (trashRule && !query.includesTrash && record->folder == trashFolderName) {
            kept[i] = 0;
            continue;
        }
        if (firstText == query.clauses.end()) {
            guarded(i, [&] { return matchesClauses(query, record, root); });
            continue;
        }
        guarded(i, [&] {
            MessageContext context(record, root);
            return clausesHold(context, query.clauses.begin(), firstText);
        });
        if (kept[i]) {
            reading.push_back(i);
            readRecords.push_back(record);
        }
    }
    SearchTextSource::readMany(readRecords.data(), readRecords.size(), SearchTexts::View::filter, root,
                               [&](std::size_t j, const SearchTextSource::Answer& answer) {
                                   guarded(reading[j], [&] {
                                       MessageContext context(readRecords[j], root);
                                       if (answer.text)
                                           context.useStoredText(*answer.text, answer.layout);
                                       // The clauses before the first text clause held above.
                                       return clausesHold(context, firstText, query.clauses.end());
                                   });
                               });
    if (failure)
        std::rethrow_exception(failure);
}

bool SearchEvaluator::matchesQuery(const SearchQuery& query, const MessagePtr& message,
                                   const MessageFile::Root* root) {
    if (!query.includesTrash && message->folder == trashFolderName)
        return false;
    return matchesClauses(query, message, root);
}

bool SearchEvaluator::matchesClauses(const SearchQuery& query, const MessagePtr& message,
                                     const MessageFile::Root* root) {
    if (query.clauses.empty())
        return true;
    MessageContext context(message, root);
    return allClausesHold(query, context);
}

} // namespace postlark
