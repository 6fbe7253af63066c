// MCPToolRunnerRead.cpp - the agent tools that read mail: listing, reading, search, server status,
// raw source, attachments and links.
#include "agent/MCPToolRunner.hpp"

#include "agent/LinkExtractor.hpp"
#include "agent/MCPMessageJSON.hpp"
#include "model/RawHeaders.hpp"
#include "store/EmailStorage.hpp"
#include "store/MessageFile.hpp"
#include "text/Base64.hpp"
#include "text/CaseFolding.hpp"
#include "text/Graphemes.hpp"
#include "text/TextEditing.hpp"
#include "text/UTF8.hpp"
#include "waiting/MessageArrivalBus.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace postlark {
namespace {

// These are the defaults and ceilings handed to arguments.budget. Limits count messages, the raw
// budget counts grapheme clusters, and the attachment budgets count bytes.
constexpr std::int64_t defaultLimit = 25;
constexpr std::int64_t maximumLimit = 200;
constexpr std::int64_t defaultBodyChars = 2000;
constexpr std::int64_t maximumBodyChars = 200000;
constexpr std::int64_t defaultRawChars = 20000;
constexpr std::int64_t maximumRawChars = 200000;
constexpr std::int64_t defaultAttachmentBytes = 65536;
constexpr std::int64_t maximumAttachmentBytes = 1048576;

// ---- Pages ----

/// The summaries of positions [start, start + limit) of `messages`; start + limit may exceed the
/// 64-bit range, so the end is counted from what remains.
JSONValue::Array pageSummaries(const std::vector<MessagePtr>& messages, std::int64_t start,
                               std::int64_t limit) {
    JSONValue::Array summaries;
    const auto total = static_cast<std::int64_t>(messages.size());
    // A start at or past the end gives an empty page, not an error.
    if (start >= total)
        return summaries;
    // Here total - start is positive, so the end never passes total. With 30 messages, start 20
    // and limit 25, end = 20 + min(25, 10) = 30.
    const std::int64_t end = start + std::min(limit, total - start);
    summaries.reserve(static_cast<std::size_t>(end - start));
    for (std::int64_t position = start; position < end; ++position)
        summaries.push_back(MCPMessageJSON::summary(*messages[static_cast<std::size_t>(position)]));
    return summaries;
}

// Every message is summarised in the order given. This is used when the store has already cut the
// page.
JSONValue::Array summariesOf(const std::vector<MessagePtr>& messages) {
    JSONValue::Array summaries;
    summaries.reserve(messages.size());
    for (const auto& message : messages)
        summaries.push_back(MCPMessageJSON::summary(*message));
    return summaries;
}

// The mailbox name is quoted in the note only when the caller asked for one.
std::string noCapturedMailNote(const std::optional<std::string>& mailbox) {
    std::string note = "No messages have been captured";
    if (mailbox)
        note += " in mailbox \"" + *mailbox + "\"";
    return note + " yet. Use wait_for_message to block until one arrives.";
}

// This is a plain byte prefix test and is case-sensitive, so the caller lowercases the text first.
bool startsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; });
}

} // namespace

// ---- Listing, reading and search ----

asio::awaitable<MCPToolRunner::Result> MCPToolRunner::listMessages(const MCPArguments& arguments) const {
    auto mailbox = arguments.text("mailbox");
    bool unreadOnly = arguments.flag("unread_only").value_or(false);
    // The default and maximum are handed to budget, and start comes from the shared start helper.
    std::int64_t limit = arguments.budget("limit", defaultLimit, maximumLimit);
    std::int64_t start = arguments.start();
    auto& storage = *context->storage;

    std::int64_t total = 0;
    JSONValue::Array summaries;
    // Only an unfiltered listing can use the store's own page. A mailbox or unread filter means
    // walking every message and paging the kept ones here.
    if (!mailbox && !unreadOnly) {
        // The store pages its own index: no walk over every message.
        auto page = storage.page(start, limit, false);
        total = page.total;
        summaries = summariesOf(page.messages);
    } else {
        std::vector<MessagePtr> kept;
        for (auto& message : storage.allMessages(false)) {
            // The folder comparison is exact, so "Inbox" and "inbox" are different mailboxes.
            if ((mailbox && message->folder != *mailbox) || (unreadOnly && message->isRead))
                continue;
            kept.push_back(std::move(message));
        }
        // "total" is the count after filtering, so it can exceed the number returned on this page.
        total = static_cast<std::int64_t>(kept.size());
        summaries = pageSummaries(kept, start, limit);
    }
    auto returned = summaries.size();
    // Mailbox names are sent beside each page so the caller can choose one for the next call. The
    // list is empty if the store failed to list them.
    co_return jsonResult(JSONValue::object({
        {"total", total},
        {"returned", returned},
        {"start", start},
        {"mailboxes", JSONValue::strings(mailboxNames())},
        {"messages", JSONValue(std::move(summaries))},
    }));
}

asio::awaitable<MCPToolRunner::Result> MCPToolRunner::searchMessages(const MCPArguments& arguments) const {
    // A missing query is searched as an empty string. "total" counts every match before paging
    // cuts it to the limit.
    std::string query = arguments.text("query").value_or("");
    std::int64_t limit = arguments.budget("limit", defaultLimit, maximumLimit);
    std::int64_t start = arguments.start();
    auto matches = messagesMatching(query);
    auto summaries = pageSummaries(matches, start, limit);
    auto returned = summaries.size();
    co_return jsonResult(JSONValue::object({
        {"query", std::move(query)},
        {"total", matches.size()},
        {"returned", returned},
        {"start", start},
        {"messages", JSONValue(std::move(summaries))},
    }));
}

asio::awaitable<MCPToolRunner::Result> MCPToolRunner::getMessage(const MCPArguments& arguments) const {
    // get_message requires an id. When the lookup fails, its refusal result is returned as it
    // stands.
    auto lookup = messageNamed(arguments, "get_message", IdArgument::required);
    if (!lookup.message)
        co_return std::move(*lookup.refusal);
    co_return messageDetailResult(*lookup.message, arguments);
}

asio::awaitable<MCPToolRunner::Result> MCPToolRunner::getLatestMessage(const MCPArguments& arguments) const {
    auto mailbox = arguments.text("mailbox");
    auto& storage = *context->storage;
    MessagePtr latest;
    // With a mailbox, the first message in that folder, in the order allMessages returns, is taken
    // and the loop stops there.
    if (mailbox) {
        for (auto& message : storage.allMessages(false)) {
            if (message->folder == *mailbox) {
                latest = std::move(message);
                break;
            }
        }
    } else {
        latest = storage.latestMessage(false);
    }
    // Finding no message is not an error: the answer sets "found" to false and adds a note
    // suggesting wait_for_message.
    if (!latest)
        co_return jsonResult(JSONValue::object({{"found", false}, {"note", noCapturedMailNote(mailbox)}}));
    co_return messageDetailResult(*latest, arguments);
}

MCPToolRunner::Result MCPToolRunner::messageDetailResult(const EmailMessage& message,
                                                         const MCPArguments& arguments) const {
    std::int64_t budget = arguments.budget("max_body_chars", defaultBodyChars, maximumBodyChars);
    // The full record is loaded from the store. If it is gone by now, the call answers with the
    // no-message error instead of a partial detail.
    MessagePtr full = context->fullRecord(message);
    if (!full)
        return textResult(noMessageText(message.id.string()), true);
    auto headers = context->storage->headerBlock(*full);
    // Rendered first, so the answer shows the read state the message had when the call began.
    auto detail = MCPMessageJSON::detail(*full, headers, budget);
    // Only the flag of the store's current version changes: a tag set meanwhile stays, and a
    // message deleted or moved meanwhile is not written back.
    context->markRead(message);
    return jsonResult(detail);
}

// Trash is left out of the names. Any exception from the store yields an empty list, so the
// listing that uses it still succeeds.
std::vector<std::string> MCPToolRunner::mailboxNames() const {
    std::vector<std::string> names;
    try {
        for (auto& mailbox : context->storage->mailboxCounts()) {
            if (mailbox.name != trashFolderName)
                names.push_back(std::move(mailbox.name));
        }
    } catch (...) {
        return {};
    }
    return names;
}

// ---- Server status ----

asio::awaitable<MCPToolRunner::Result> MCPToolRunner::serverStatus(const MCPArguments&) const {
    auto& storage = *context->storage;
    // The counts are read outside the try, so a failure there ends the call. A failure while
    // listing mailboxes only empties that array.
    auto counts = storage.counts(false);
    JSONValue::Array mailboxes;
    try {
        for (const auto& mailbox : storage.mailboxCounts()) {
            mailboxes.push_back(JSONValue::object({
                {"name", mailbox.name},
                {"messages", mailbox.messages},
                {"unread", mailbox.unread},
            }));
        }
    } catch (...) {
        mailboxes.clear();
    }
    // api_port is 0 when no port source is set, and waiting_calls is 0 when there is no arrival
    // bus.
    co_return jsonResult(JSONValue::object({
        {"smtp_running", context->isSMTPRunning()},
        {"smtp_port", context->smtpPort},
        {"api_port", apiPort ? apiPort() : std::int64_t{0}},
        {"version", context->appVersion},
        {"store_path", storage.rootPath().string()},
        {"messages", counts.total},
        {"unread", counts.unread},
        {"waiting_calls", bus ? bus->subscriberCount() : std::size_t{0}},
        {"mailboxes", JSONValue(std::move(mailboxes))},
    }));
}

// ---- Raw source and attachments ----

asio::awaitable<MCPToolRunner::Result> MCPToolRunner::getRawMessage(const MCPArguments& arguments) const {
    auto lookup = messageNamed(arguments, "get_raw_message", IdArgument::required);
    if (!lookup.message)
        co_return std::move(*lookup.refusal);
    const EmailMessage& message = *lookup.message;

    std::string bytes;
    std::int64_t size = 0;
    // The whole stored file is read, and its byte length becomes size_bytes before any truncation.
    // A refusal gets its own explanation in the error; any other exception gives a generic
    // could-not-read message.
    try {
        auto file = context->storage->openFile(message, message.rawDataRelativePath);
        bytes = file.read();
        size = static_cast<std::int64_t>(bytes.size());
    } catch (const MessageFile::Refused& refused) {
        co_return textResult("The stored source for message " + message.id.string() +
                                 " was refused: " + std::string(refused.explanation()) + ".",
                             true);
    } catch (const std::exception&) {
        co_return textResult("The stored source for message " + message.id.string() + " could not be read.",
                             true);
    }

    std::int64_t budget = arguments.budget("max_chars", defaultRawChars, maximumRawChars);
    // Invalid UTF-8 is repaired into text before counting. The raw bytes are dropped straight
    // after, so only one copy stays in memory.
    std::string text = repairUTF8(bytes);
    bytes = std::string();
    std::optional<JSONValue> totalChars;
    // The cheaper countExceeds check runs first. Only an oversize source pays for a full grapheme
    // count, which is reported as total_chars.
    bool truncated = Graphemes::countExceeds(text, static_cast<std::size_t>(budget));
    if (truncated) {
        totalChars = JSONValue(Graphemes::count(text));
        // The text is cut at a grapheme boundary, so a multi-byte character or combined sequence
        // is never split. A budget of 20000 keeps the first 20000 grapheme clusters.
        text.resize(Graphemes::prefix(text, static_cast<std::size_t>(budget)).size());
    }
    // total_chars is filled only when the source was truncated. compact receives the entries as
    // optional values, so an empty one can be left out of the answer.
    co_return jsonResult(MCPMessageJSON::compact({
        {"id", JSONValue(message.id.string())},
        {"size_bytes", JSONValue(size)},
        {"truncated", JSONValue(truncated)},
        {"total_chars", std::move(totalChars)},
        {"raw", JSONValue(std::move(text))},
    }));
}

asio::awaitable<MCPToolRunner::Result> MCPToolRunner::getAttachment(const MCPArguments& arguments) const {
    auto lookup = messageNamed(arguments, "get_attachment", IdArgument::required);
    if (!lookup.message)
        co_return std::move(*lookup.refusal);
    const EmailMessage& message = *lookup.message;

    auto wanted = arguments.text("attachment");
    // Without an attachment name, the tool lists the message's attachments instead of returning
    // any content.
    if (!wanted || wanted->empty()) {
        JSONValue::Array listing;
        for (const auto& attachment : message.attachments)
            listing.push_back(MCPMessageJSON::attachment(attachment));
        co_return jsonResult(
            JSONValue::object({{"id", message.id.string()}, {"attachments", JSONValue(std::move(listing))}}));
    }

    // Per attachment, the file name first, then the part id: the first attachment with either wins.
    auto chosen =
        std::find_if(message.attachments.begin(), message.attachments.end(),
                     [&](const EmailAttachment& a) { return a.fileName == *wanted || a.partID == *wanted; });
    // An unmatched name is an error that lists the message's file names, or says it has no
    // attachments.
    if (chosen == message.attachments.end()) {
        std::vector<std::string> fileNames;
        for (const auto& attachment : message.attachments)
            fileNames.push_back(attachment.fileName);
        const std::string names = TextEditing::joined(fileNames, ", ");
        std::string text =
            "Message " + message.id.string() + " has no attachment named \"" + *wanted + "\". ";
        text += names.empty() ? "It has no attachments." : "It has: " + names + ".";
        co_return textResult(std::move(text), true);
    }

    // The read stops at the budget. "truncated" then compares the bytes read against the full file
    // size.
    std::int64_t budget = arguments.budget("max_bytes", defaultAttachmentBytes, maximumAttachmentBytes);
    std::string bytes;
    std::int64_t size = 0;
    try {
        // Only the budget is read; the size comes from the open file, so the answer is the same as
        // after a whole read.
        auto file = context->storage->openFile(message, chosen->storage.relativePath);
        size = file.size();
        bytes = file.read(static_cast<std::size_t>(budget));
    } catch (const std::exception&) {
        co_return textResult(
            "The stored bytes for attachment \"" + chosen->fileName + "\" could not be read.", true);
    }

    // An explicit encoding decides first, and the MIME type decides otherwise. Text content is
    // passed through repairUTF8, so a budget cut inside a character still yields valid UTF-8.
    bool asText = attachmentIsText(arguments.text("encoding"), chosen->mimeType);
    bool truncated = static_cast<std::int64_t>(bytes.size()) < size;
    co_return jsonResult(JSONValue::object({
        {"filename", chosen->fileName},
        {"part_id", chosen->partID},
        {"mime_type", chosen->mimeType},
        {"size_bytes", size},
        {"truncated", truncated},
        {"encoding", asText ? "text" : "base64"},
        {"content", asText ? repairUTF8(bytes) : encodeBase64(bytes)},
    }));
}

// Both the encoding and the MIME type are compared case-insensitively. "TEXT" forces text,
// "Image/SVG+XML" counts as text, and any encoding word other than text or base64 falls back to
// the MIME type.
bool MCPToolRunner::attachmentIsText(const std::optional<std::string>& encoding, std::string_view mimeType) {
    if (encoding) {
        auto forced = CaseFolding::lowercased(*encoding);
        if (forced == "text")
            return true;
        if (forced == "base64")
            return false;
    }
    // Only prefixes are compared, so a type with parameters such as "text/plain; charset=utf-8"
    // still counts as text.
    return startsWithAny(CaseFolding::lowercased(mimeType), {"text/", "application/json", "application/xml",
                                                             "application/xhtml+xml", "image/svg+xml"});
}

// ---- Links ----

asio::awaitable<MCPToolRunner::Result> MCPToolRunner::extractLinks(const MCPArguments& arguments) const {
    // With latestWhenAbsent, the links of the latest message are extracted when no id is given.
    auto lookup = messageNamed(arguments, "extract_links", IdArgument::latestWhenAbsent, true);
    if (!lookup.message)
        co_return std::move(*lookup.refusal);
    const EmailMessage& message = *lookup.message;

    bool includeImages = arguments.flag("include_images").value_or(false);
    bool unique = arguments.flag("unique").value_or(true);
    // "unique" defaults to true, and images are left out unless include_images is true.
    auto links = LinkExtractor::extract(message, includeImages, unique);

    std::optional<std::string> contains;
    // An empty "contains" filter is ignored. Otherwise it is lowercased once and compared with the
    // lowercased URL and link text.
    if (auto text = arguments.text("contains"); text && !text->empty())
        contains = CaseFolding::lowercased(*text);

    JSONValue::Array objects;
    for (auto& link : links) {
        // A link is kept when the filter occurs in its URL or in its text. A link with no text
        // must match on the URL alone.
        if (contains && CaseFolding::lowercased(link.url).find(*contains) == std::string::npos &&
            (!link.text || CaseFolding::lowercased(*link.text).find(*contains) == std::string::npos))
            continue;
        // Text and image are filled only when present, so compact can leave them out. "image" only
        // ever appears as true.
        std::optional<JSONValue> text;
        if (link.text)
            text = JSONValue(std::move(*link.text));
        std::optional<JSONValue> image;
        if (link.isImage)
            image = JSONValue(true);
        objects.push_back(MCPMessageJSON::compact({
            {"url", JSONValue(std::move(link.url))},
            {"text", std::move(text)},
            {"source", JSONValue(std::move(link.source))},
            {"image", std::move(image)},
        }));
    }
    // "count" is the number of links after the contains filter, not the number extracted.
    auto count = objects.size();
    co_return jsonResult(JSONValue::object({
        {"id", message.id.string()},
        {"subject", message.subject},
        {"count", count},
        {"links", JSONValue(std::move(objects))},
    }));
}

} // namespace postlark
