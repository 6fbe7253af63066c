// SearchEvaluator.hpp - whether a stored message satisfies a filter query.
#pragma once

#include "model/EmailAddress.hpp"
#include "model/EmailMessage.hpp"
#include "store/MessageFile.hpp"
#include "store/SearchQuery.hpp"
#include "store/SearchTextCache.hpp"
#include "store/SearchTexts.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// Evaluates filter queries against message records. It reads only the record handed to it (never
/// raw.eml or attachment files; for a light record of the store, once, the bodies in its
/// metadata.json) and keeps nothing from one evaluation to the next but the `SearchTextCache`'s
/// texts of unchanged records, so a changed record is always seen as it is now. Only full-text
/// terms need bodies; header, tag, flag, size, date and mailbox predicates never touch them. A
/// record passed by reference is searched with the bodies it carries. Every comparison is between texts that
/// went through `normalizedSearchText`. Thread-safe; contexts are not shared between threads.
struct SearchEvaluator {
    /// One message under test and the texts derived from it, each built on first use and reused by
    /// the later clauses of the same query. Made from a plain record, it keeps its texts to itself;
    /// made from a shared record, it takes them from the `SearchTextCache` (building them there
    /// once). Either way it refers to the record, which must outlive it.
    class MessageContext {
    public:
        explicit MessageContext(const EmailMessage& message) : message_(message) {}
        /// Requires a non-null record. `root`: the store root opened for a search, for reading the
        /// bodies of a light record of that store (`LightRecord::searchBodiesOf`).
        explicit MessageContext(const MessagePtr& message, const MessageFile::Root* root = nullptr)
            : message_(*message), record_(&message), root_(root) {}

        const EmailMessage& message() const { return message_; }
        /// The value of the header with this lower-case name, or nothing. When two names differ
        /// only in letter case, the first in the record's order wins. The names the evaluator
        /// asks for are indexed in one pass over the headers, on the first lookup.
        std::optional<std::string_view> header(std::string_view lowerName);
        /// The normalised searchable text: sender, subject, recipients, other address headers,
        /// body, attachment names and tags. For a light record (`LightRecord`) it comes from its
        /// store's search texts (`SearchTextSource`), else the body is read from its metadata.json
        /// once, into the cache, and released; when that read fails the text is built as for a record
        /// without bodies.
        std::string_view resolveSearchText();
        /// Whether the searchable text holds `value`; a stored text is searched without rebuilding
        /// it where that gives the same answer.
        bool searchTextContains(std::string_view value);
        /// Gives the context what its record's filter view reads (`SearchTexts`, without the tags),
        /// read by the caller for many records at once; it must outlive the context.
        void useStoredText(std::string_view filterViewBytes, const SearchTexts::Layout& layout);
        /// What the searchable text normalises: the pieces above joined by spaces, with these bodies
        /// in place of the record's, the tags left out unless `withTags`.
        std::string searchSource(const std::optional<std::string>& plainTextBody,
                                 const std::optional<std::string>& textBody, bool withTags);
        /// The pieces of `searchSource` before the body, and those after it, joined as there.
        std::string searchSourceBeforeBody();
        std::string searchSourceAfterBody(bool withTags);
        /// Whether the normalised address text of one of `fields` (walked from the lowest bit)
        /// contains `value`.
        bool matchesAddress(SearchQuery::AddressFields fields, std::string_view value);

    private:
        std::string_view addressText(std::size_t slot);
        std::string buildSearchText();
        /// The searchable text with these bodies in place of the record's.
        std::string buildSearchText(const std::optional<std::string>& plainTextBody,
                                    const std::optional<std::string>& textBody);
        std::string buildAddressText(std::size_t slot);
        void addPiecesBeforeBody(std::string& text);
        void addPiecesAfterBody(std::string& text, bool withTags);
        void buildHeaderIndex();
        SearchTextCache::Texts* cachedTexts();

        const EmailMessage& message_;
        const MessagePtr* record_ = nullptr;
        const MessageFile::Root* root_ = nullptr;
        std::optional<std::string_view> storedText_;
        SearchTexts::Layout storedLayout_;
        SearchTextCache::Texts* cached_ = nullptr;
        bool cacheLookedUp_ = false;
        bool headerIndexBuilt_ = false;
        std::array<std::optional<std::string_view>, 7> indexedHeaders_;
        std::optional<std::string> searchText_;
        std::array<std::optional<std::string>, 5> addressText_;
    };

    /// The normaliser: each run of white space and the separators > < " , ; ( ) U+FEFF becomes one
    /// space, leading and trailing runs vanish, and the result is lower-cased. Works on
    /// user-perceived characters; linear in the text, with a fast path for ASCII lines.
    static std::string normalizedSearchText(std::string_view text);

    /// The whole-query rule: outside the Trash unless the query includes it, then every clause in
    /// order, stopping at the first that fails.
    static bool matchesQuery(const SearchQuery& query, const EmailMessage& message);
    /// The same rule for a shared record; its derived texts come from the `SearchTextCache`.
    /// Requires a non-null record. `root` as for `MessageContext`.
    static bool matchesQuery(const SearchQuery& query, const MessagePtr& message,
                             const MessageFile::Root* root = nullptr);
    /// Every clause of the query in order, the Trash rule left out: for candidates already taken
    /// from outside the Trash (or for a query that includes it), so that a record whose texts are
    /// cached is not itself read.
    static bool matchesClauses(const SearchQuery& query, const MessagePtr& message,
                               const MessageFile::Root* root = nullptr);
    /// One predicate against one message; may fill the context's derived texts.
    static bool matches(const SearchQuery::Predicate& predicate, MessageContext& context);
    /// Sets `kept[i]` for each of the `count` records (not null) that the query matches: the
    /// whole-query rule when `trashRule`, else the clauses alone (`matchesClauses`). The searchable
    /// texts of the records that get as far as a text clause are read together (`SearchTextSource`).
    /// Throws the first failure to evaluate one, once all have been evaluated.
    static void evaluate(const SearchQuery& query, const MessagePtr* records, std::size_t count,
                         const MessageFile::Root* root, bool trashRule, char* kept);
    /// The records that match, in the order given; evaluated on a few threads, which read the
    /// bodies full-text terms need side by side. Records must not be null; a failure to evaluate
    /// one is thrown once all have run.
    static std::vector<MessagePtr> matching(const SearchQuery& query,
                                            const std::vector<MessagePtr>& messages);
    /// Addresses rendered as "Name <address>" (or the bare address), joined with ", ".
    static std::string addressListText(const std::vector<EmailAddress>& addresses);
};

} // namespace postlark
