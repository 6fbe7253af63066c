// SearchCorpus.hpp - a generated store corpus for the search tests, and the searches as they ran
// before the store kept derived search texts, over full records read afresh.
#pragma once

#include "store/EmailStorage.hpp"
#include "store/SearchEvaluator.hpp"
#include "store/SearchQuery.hpp"
#include "store/SearchTextSource.hpp"
#include "store/SearchTexts.hpp"
#include "store/StoreSearch.hpp"
#include "text/CaseFolding.hpp"
#include "text/PlainTextFromHTML.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace postlark::testing {

/// One message whose bodies try how the search texts hold a body: what follows the headers.
struct BodyCase {
    // The label names the row. The mime text holds the Content-Type header and the body, appended
    // after the From, To and Subject lines that storeSearchCorpus adds.
    const char* name;
    std::string mime;
};

/// Bodies the normaliser and the lower-cased plain part treat apart: separators and runs of white
/// space inside phrases, phrases across the body's ends, text in one part of two, HTML markup and
/// entities, and lower-casing and clusters that differ between the two (final sigma before U+FEFF,
/// "ß", "İ", the Kelvin sign, combining marks after white space, white space beyond ASCII).
inline const std::vector<BodyCase>& bodyCases() {
    // A function-local static is built once, on the first call, and every later call returns the
    // same vector by reference.
    static const std::vector<BodyCase> cases = {
        {"separators", "Content-Type: text/plain\r\n\r\nDear Smith, John (admin) <boss@edge.test>; \"quoted "
                       "words\" end,\r\n"
                       "\tnext\x0B\x0Cline  two\r\n"},
        {"phrases across the body's ends",
         "Content-Type: multipart/mixed; boundary=m\r\n\r\n--m\r\nContent-Type: text/plain\r\n\r\n"
         "bodystart middle bodyend\r\n--m\r\nContent-Type: application/pdf\r\n"
         "Content-Disposition: attachment; filename=\"Edge-File.PDF\"\r\n\r\nJVBERi0=\r\n--m--\r\n"},
        {"Greek sigmas",
         "Content-Type: text/plain; charset=utf-8\r\n\r\nΟΔΟΣ ΟΔΟΣ, ΟΔΟΣ\uFEFFΚΑΙ ΟΔΟΣ.ΚΑΙ Σ\r\n"},
        {"German, Turkish and Kelvin",
         "Content-Type: text/plain; charset=utf-8\r\n\r\nSTRASSE Straße İSTANBUL ıstanbul KELVIN \u212A\r\n"},
        {"marks and white space beyond ASCII", "Content-Type: text/plain; charset=utf-8\r\n\r\ncafe\u0301 x "
                                               "\u0301y (\u0301z) a\u00A0b c\u3000d e\u2028f\r\n"},
        {"HTML entities and markup",
         "Content-Type: text/html; charset=utf-8\r\n\r\n<p>Fish &amp; Chips &lt;b&gt;bold&lt;/b&gt; "
         "<b>marked</b>up &#931;&#927;&#934;&#927;&#931; caf&eacute;</p>\r\n"},
        {"text in one part or both",
         "Content-Type: multipart/alternative; boundary=q\r\n\r\n--q\r\nContent-Type: text/plain\r\n\r\n"
         "bothparts plainonly\r\n--q\r\nContent-Type: text/html\r\n\r\n<p>bothparts "
         "onlyinhtml</p>\r\n--q--\r\n"},
        {"runs of returns and tabs", "Content-Type: text/plain\r\n\r\nalpha\r\r\rbeta\t\t\tgamma\r\n"},
        {"a joining mark before a separator",
         "Content-Type: text/plain; charset=utf-8\r\n\r\nx \xD8\x80, y \xD8\x80\r\n"},
    };
    return cases;
}

/// Stores a corpus that reaches every text the three searches read: plain, HTML-only and two-body
/// messages, text bodies padded with white space (also non-ASCII), a blank text body beside HTML,
/// envelope senders apart from the From field, Cc, Bcc and Reply-To, several recipients, non-ASCII
/// subjects whose lower-casing depends on context, a body ending in a character that joins the next
/// one (U+0600), attachments, tags, read flags, the Trash and several mailboxes; then one message of
/// each `bodyCases` row. Every message holds "tail".
inline void storeSearchCorpus(EmailStorage& storage, int count = 600) {
    // These are eight words in mixed case, with Greek and Turkish among them, so lower-casing
    // changes what a search finds.
    const char* words[] = {"alpha", "Bravo", "charlie", "DELTA", "echo", "foxtrot", "ΣΟΦΟΣ", "İstanbul"};
    for (int i = 0; i < count; ++i) {
        std::string body;
        // Word w of message i is words[(i*5 + w*3) % 8]; for i = 1, w = 0 gives "foxtrot" and w =
        // 1 gives "alpha". Words w = 0, 7, 14, 21 and 28 are followed by CRLF instead of a space,
        // which puts line breaks inside phrases.
        for (int w = 0; w < 30; ++w)
            body += std::string(words[(i * 5 + w * 3) % 8]) + (w % 7 == 0 ? "\r\n" : " ");
        // Both endings contain "tail", so every generated message holds it. Only every 11th
        // message (i = 0, 11, 22…) holds "tailmarker".
        body += i % 11 == 0 ? " tailmarker" : " tail";
        // The U+0600 mark goes last, after "tail" or "tailmarker", on every 17th message.
        if (i % 17 == 0)
            body += " \xD8\x80"; // U+0600, a prepended concatenation mark, last
        const std::string n = std::to_string(i);
        std::string head = "From: Person " + std::to_string(i % 5) + " <p" + std::to_string(i % 5) +
                           "@x.org>\r\nTo: r" + std::to_string(i % 3) + "@x.org, Second <two@x.org>\r\n" +
                           "Subject: " + (i % 9 == 0 ? "Σ ΟΔΟΣ " : "report ") + n + "\r\n";
        // This applies to i = 3, 11, 19…. The copy address carries the message number, and
        // Reply-To is written in angle brackets with no display name.
        if (i % 8 == 3)
            head += "Cc: Copy <copy" + n + "@x.org>\r\nBcc: hidden@x.org\r\nReply-To: <answer@x.org>\r\n";
        std::string raw;
        // The body shape follows i % 6: 0 is HTML only, 1 is plain plus HTML, 2 is a blank plain
        // part beside HTML, 3 is plain padded with no-break spaces, 4 is plain plus a PDF
        // attachment, and 5 is plain only.
        switch (i % 6) {
        case 0:
            // The HTML adds markup and an &amp; entity, so a search sees the HTML only after it is
            // turned into text.
            raw = head + "Content-Type: text/html\r\n\r\n<p>" + body + " <b>htmlonly" +
                  std::to_string(i % 3) + "</b> &amp; more</p>\r\n";
            break;
        case 1:
            raw = head +
                  "Content-Type: multipart/alternative; boundary=q\r\n\r\n--q\r\n"
                  "Content-Type: text/plain\r\n\r\n" +
                  body + "\r\n--q\r\nContent-Type: text/html\r\n\r\n<i>htmlpart" + n + "</i>\r\n--q--\r\n";
            break;
        case 2:
            // A blank text part: the plain text comes from the HTML part.
            raw = head +
                  "Content-Type: multipart/alternative; boundary=q\r\n\r\n--q\r\n"
                  "Content-Type: text/plain\r\n\r\n \r\n--q\r\nContent-Type: text/html\r\n\r\n<p>" +
                  body + " blankpart" + n + "</p>\r\n--q--\r\n";
            break;
        case 3:
            // Padded with no-break spaces, which trimming removes too.
            raw = head + "Content-Type: text/plain; charset=utf-8\r\n\r\n\xC2\xA0\xC2\xA0" + body +
                  " padded\xC2\xA0\r\n\r\n";
            break;
        case 4:
            // The attachment name Invoice-<i>.PDF is upper-case in part, so a lower-case query
            // such as invoice-4.pdf matches only through case folding.
            raw = head +
                  "Content-Type: multipart/mixed; boundary=m\r\n\r\n--m\r\n"
                  "Content-Type: text/plain\r\n\r\n" +
                  body +
                  "\r\n--m\r\nContent-Type: application/pdf\r\n"
                  "Content-Disposition: attachment; filename=\"Invoice-" +
                  n + ".PDF\"\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0=\r\n--m--\r\n";
            break;
        default:
            raw = head + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + body + "\r\n";
            break;
        }
        MessagePtr stored = storage.store(raw, "bounce" + std::to_string(i % 7) + "@shop.test",
                                          {"r" + std::to_string(i % 3) + "@x.org", "cc@x.org"},
                                          i % 3 == 0 ? "inbox" : "other");
        // Tags go on every 6th and every 17th message, the read flag on every 13th, and every 10th
        // goes to the Trash; i = 0 gets all three. The move passes the record as the store now
        // returns it by id, not the earlier `stored` pointer.
        if (i % 6 == 0 || i % 17 == 0)
            storage.addTags(*stored, {"urgent"});
        if (i % 13 == 0)
            storage.setReadState(stored->id, true);
        if (i % 10 == 0)
            storage.moveToTrash(*storage.message(stored->id));
    }
    // One edge message follows for each bodyCases row, each in "inbox" and with "tail" in its
    // subject, so the corpus holds count + 9 messages in all.
    for (const BodyCase& row : bodyCases())
        storage.store("From: Edge <edge@edge.test>\r\nTo: <last@edge.test>\r\nSubject: Edge " +
                          std::string(row.name) + " tail\r\n" + row.mime,
                      "edge@edge.test", {"last@edge.test"}, "inbox");
}

/// Filter queries reaching every predicate the searchable text serves, tags and the Trash included.
inline const std::vector<std::string>& corpusQueries() {
    // The list starts with the empty query. Others negate, quote phrases, combine keywords with
    // OR, use in:trash, and probe the edge bodies' punctuation, casing and U+0600 cases.
    static const std::vector<std::string> queries = {"",
                                                     "tailmarker",
                                                     "htmlonly1",
                                                     "alpha bravo",
                                                     "-foxtrot",
                                                     "\"charlie delta\"",
                                                     "from:p1 echo",
                                                     "to:two@x.org tail",
                                                     "tag:urgent tail",
                                                     "in:trash tailmarker",
                                                     "subject:οδος",
                                                     "σοφος",
                                                     "istanbul",
                                                     "is:unread htmlonly",
                                                     "zzz",
                                                     "in:other -alpha",
                                                     "is:read OR tag:urgent",
                                                     "urgent",
                                                     "\"tail urgent\"",
                                                     "tailmarker urgent",
                                                     "invoice-4.pdf",
                                                     "copy3@x.org",
                                                     "answer",
                                                     "blankpart2",
                                                     "padded",
                                                     "more",
                                                     "\"\xD8\x80 urgent\"",
                                                     "delta\xD8\x80",
                                                     "r1@x.org tail",
                                                     "bounce3@shop",
                                                     "\"smith john admin boss@edge.test\"",
                                                     "\"quoted words end next line two\"",
                                                     "smith,",
                                                     "\"last@edge.test bodystart\"",
                                                     "\"bodyend edge-file.pdf\"",
                                                     "\"οδος και\"",
                                                     "οδοσ",
                                                     "ς",
                                                     "straße",
                                                     "strasse",
                                                     "i̇stanbul",
                                                     "ıstanbul",
                                                     "\u212A",
                                                     "\"cafe\u0301 x\"",
                                                     "\"x y\"",
                                                     "\"a b\"",
                                                     "\"c d\"",
                                                     "\"fish & chips\"",
                                                     "&lt;b&gt;",
                                                     "markedup",
                                                     "σοφοσ",
                                                     "onlyinhtml",
                                                     "bothparts plainonly",
                                                     "\"alpha beta gamma\"",
                                                     "\"\xD8\x80 y\""};
    return queries;
}

/// Word-search term lists: fields, both bodies, context-dependent lower-casing, markup. Like the
/// routes' terms, none holds white space.
inline const std::vector<std::vector<std::string>>& corpusTermLists() {
    // Every term of a list must be found: wordReference uses all_of over the terms and any_of over
    // the fields. Some terms carry punctuation, markup, or capitals such as the Kelvin sign and
    // U+0130, which only the folding of the fields can meet.
    static const std::vector<std::vector<std::string>> lists = {{"tailmarker"},
                                                                {"htmlonly1"},
                                                                {"htmlpart7"},
                                                                {"alpha", "bravo"},
                                                                {"bounce3@shop"},
                                                                {"r2@x.org"},
                                                                {"σ"},
                                                                {"οδος"},
                                                                {"σοφος"},
                                                                {"i̇stanbul"},
                                                                {"report", "tail"},
                                                                {"zzz"},
                                                                {"tail", "nothing"},
                                                                {"<p>"},
                                                                {"\u0130"},
                                                                {"cc@x.org", "p"},
                                                                {"foxtrot", "charlie"},
                                                                {"padded"},
                                                                {"blankpart2"},
                                                                {"invoice-4.pdf"},
                                                                {"copy3@x.org"},
                                                                {"&amp;"},
                                                                {"&"},
                                                                {"content-type"},
                                                                {"person"},
                                                                {"\xD8\x80"},
                                                                {"urgent"},
                                                                {"smith,"},
                                                                {"(admin)"},
                                                                {"<boss@edge.test>;"},
                                                                {"\"quoted", "end,"},
                                                                {"bodyend"},
                                                                {"edge-file.pdf"},
                                                                {"οδος,"},
                                                                {"οδοσ\uFEFFκαι"},
                                                                {"οδος\uFEFF"},
                                                                {"ς"},
                                                                {"straße"},
                                                                {"strasse"},
                                                                {"ıstanbul"},
                                                                {"\u212A"},
                                                                {"kelvin"},
                                                                {"\u0301y"},
                                                                {"a\u00A0b"},
                                                                {"&lt;b&gt;"},
                                                                {"<b>marked</b>up"},
                                                                {"markedup"},
                                                                {"onlyinhtml"},
                                                                {"bothparts", "plainonly"},
                                                                {"\xD8\x80,"}};
    return lists;
}

/// Every record of the store, Trash included, with its bodies read afresh, by id (those whose files
/// are gone left out).
inline std::map<UUID, EmailMessage> fullRecords(EmailStorage& store) {
    // allMessages(true) includes the Trash. A record whose withBodies yields nothing is skipped,
    // and emplace keeps the first entry should an id repeat.
    std::map<UUID, EmailMessage> full;
    for (const MessagePtr& record : store.allMessages(true))
        if (std::optional<FullMessage> read = store.withBodies(*record))
            full.emplace(record->id, **read);
    return full;
}

/// The records of `candidates` the filter query matches, evaluated with their full records, in order:
/// the loop the routes ran.
inline std::vector<UUID> filterReference(const std::vector<MessagePtr>& candidates,
                                         const std::map<UUID, EmailMessage>& full, const SearchQuery& query) {
    // The order of candidates is kept. A candidate with no full record is skipped rather than
    // failing the comparison.
    std::vector<UUID> ids;
    for (const MessagePtr& record : candidates)
        if (auto found = full.find(record->id);
            found != full.end() && SearchEvaluator::matchesQuery(query, found->second))
            ids.push_back(record->id);
    return ids;
}

/// Whether every term is in some field, each lower-cased: the word search as the mailbox route ran
/// it (subject, envelope sender, recipients, plain-text and text bodies).
inline bool wordReference(const EmailMessage& full, const std::vector<std::string>& terms) {
    // Each field is lower-cased on its own, so context-dependent folding never sees a neighbouring
    // field. Headers, the HTML body and attachment names are not searched.
    std::vector<std::string> fields{CaseFolding::lowercased(full.subject),
                                    CaseFolding::lowercased(full.envelopeFrom)};
    for (const std::string& recipient : full.recipients)
        fields.push_back(CaseFolding::lowercased(recipient));
    // When both are present, the plain-text and the text bodies are both searched, unlike the list
    // text below.
    if (full.plainTextBody)
        fields.push_back(CaseFolding::lowercased(*full.plainTextBody));
    if (full.textBody)
        fields.push_back(CaseFolding::lowercased(*full.textBody));
    // An empty term list matches every message, since all_of over nothing is true.
    return std::all_of(terms.begin(), terms.end(), [&](const std::string& term) {
        return std::any_of(fields.begin(), fields.end(),
                           [&](const std::string& field) { return field.find(term) != std::string::npos; });
    });
}

/// The window's list text as it was built: the fields joined by line feeds, lower-cased as a whole.
inline std::string listReferenceText(const EmailMessage& full) {
    std::string joined;
    // Each field is followed by a line feed. Terms hold no white space, so no term can match
    // across two fields.
    auto add = [&joined](std::string_view field) {
        joined.append(field);
        joined.push_back('\n');
    };
    add(full.subject);
    add(full.envelopeFrom);
    for (const std::string& recipient : full.recipients)
        add(recipient);
    // Header names and values go in as separate fields, name first.
    for (const auto& [name, value] : full.headers) {
        add(name);
        add(value);
    }
    // A plain-text body replaces both the text body and the HTML. Only without one are the text
    // body and the HTML, converted to text, both added.
    if (full.plainTextBody) {
        add(*full.plainTextBody);
    } else {
        if (full.textBody)
            add(*full.textBody);
        if (full.htmlBody)
            add(plainTextFromHTML(*full.htmlBody));
    }
    for (const EmailAttachment& attachment : full.attachments)
        add(attachment.fileName);
    // Lower-casing the joined text at once lets context-dependent folding, such as a final sigma,
    // see the next field across the line feed.
    return CaseFolding::lowercased(joined);
}

// The ids come back in the order of records, so two id lists compare as ordered sequences.
inline std::vector<UUID> idsOf(const std::vector<MessagePtr>& records) {
    std::vector<UUID> ids;
    for (const MessagePtr& record : records)
        ids.push_back(record->id);
    return ids;
}

/// The message directories below the store root `root` holding a metadata.json, found without the store.
inline std::size_t messageDirectoriesOnDisk(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    // Only top-level folders count: ".Trash", plus every directory whose name does not start with
    // a dot. Inside them, each entry holding a metadata.json counts once, whether or not the store
    // can read it.
    std::size_t count = 0;
    for (const auto& folder : fs::directory_iterator(root))
        if (folder.is_directory() &&
            (folder.path().filename() == ".Trash" || folder.path().filename().string().front() != '.'))
            for (const auto& message : fs::directory_iterator(folder.path()))
                count += fs::exists(message.path() / "metadata.json") ? 1 : 0;
    return count;
}

/// The listing of `storage` (on the root `root`) holds every message folder, and every search route
/// finds what the folders say, over a store holding `storeSearchCorpus`.
inline void expectTheFoldersWin(EmailStorage& storage, const std::filesystem::path& root) {
    // The listing, Trash included, must hold exactly as many records as the disk has message
    // folders.
    EXPECT_EQ(storage.allMessages(true).size(), messageDirectoriesOnDisk(root));
    const std::map<UUID, EmailMessage> full = fullRecords(storage);
    // For each query, StoreSearch must return the same ids, in the same order, as the full-record
    // reference over the listing the query selects, with or without the Trash.
    for (const char* text : {"tailmarker", "editedword", "urgent", "σοφος", "in:trash alpha", "htmlonly2"}) {
        SCOPED_TRACE(text);
        const SearchQuery query = SearchQuery::parse(text);
        EXPECT_EQ(idsOf(StoreSearch(storage).matching(query)),
                  filterReference(storage.allMessages(query.includesTrash), full, query));
    }
    const std::vector<MessagePtr> all = storage.allMessages(true);
    for (const std::vector<std::string>& terms : {std::vector<std::string>{"tailmarker"},
                                                  {"editedword"},
                                                  {"bounce3@shop", "tail"},
                                                  {"content-type"}}) {
        SCOPED_TRACE(terms.front());
        std::vector<UUID> words;
        std::vector<UUID> listed;
        for (const MessagePtr& record : all) {
            // at() throws if a listed record had no readable bodies, which fails the test rather
            // than skipping the record.
            const EmailMessage& message = full.at(record->id);
            if (wordReference(message, terms))
                words.push_back(record->id);
            const std::string text = listReferenceText(message);
            // A record is expected in the list search when its list reference text holds every
            // term.
            if (std::all_of(terms.begin(), terms.end(),
                            [&](const std::string& term) { return text.find(term) != std::string::npos; }))
                listed.push_back(record->id);
        }
        // The word search over the stored texts must agree, in order, with wordReference.
        EXPECT_EQ(idsOf(StoreSearch::containingTerms(all, terms)), words);
        std::vector<UUID> listSearch;
        for (const MessagePtr& record : all) {
            std::string buffer;
            // Every record must yield a list-view text. Should one yield nothing, the ASSERT ends
            // this helper at once, but not the calling test.
            auto text = SearchTextSource::read(record, SearchTexts::View::list, buffer, nullptr);
            ASSERT_TRUE(text);
            if (SearchTexts::containsTerms(*text, terms))
                listSearch.push_back(record->id);
        }
        EXPECT_EQ(listSearch, listed);
    }
}

} // namespace postlark::testing
