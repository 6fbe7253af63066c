// MCPToolRunner.hpp - carries out one agent tool call over the agent context, arrival bus and API port.
#pragma once

#include "agent/JSONValue.hpp"
#include "compose/APIContext.hpp"
#include "model/EmailMessage.hpp"
#include "waiting/MessageWaiter.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

class MessageArrivalBus;
struct EmailCheckResult;

/// Runs the agent tools over the agent context (its own deletion counter and start time), the HTTP
/// API listener's arrival bus and a provider of the API's port (safe to call from any thread).
///
/// Immutable after construction and shared by every request of a listener run; `run` may be
/// awaited from any number of tasks at once and never throws: every failure is a result whose
/// `isError` is set. Handlers call the store directly: `run` already runs on the shared task pool.
///
/// Arguments are read leniently: a member of an unexpected JSON type counts as absent and takes its
/// default; only a tool's own required arguments are refused.
struct MCPToolRunner {
    /// A tool call's outcome: the content items (one text item) and whether it failed.
    struct Result {
        std::vector<JSONValue> content;
        bool isError = false;
    };

    /// A tool's handler: the call's arguments in, its result out. The arguments outlive the await.
    using Handler = asio::awaitable<Result> (MCPToolRunner::*)(const JSONValue& arguments) const;
    /// One row of the dispatch table; a row without a handler answers like an unknown name.
    struct Tool {
        std::string_view name;
        Handler handler = nullptr;
    };

    /// What the shared tag handler does to each target.
    enum class TagToolMode { set, add, remove };

    /// The messages a bulk tool acts on (copies as selected, newest first or in the order of the
    /// ids, repeats kept), or the refusal to act.
    struct Targets {
        std::vector<MessagePtr> messages;
        std::optional<std::string> refusal;
    };

    /// Whether the "id" argument must be given, or falls back to "latest".
    enum class IdArgument { required, latestWhenAbsent };

    /// The message an "id" argument names, or the answer refusing the call.
    struct MessageLookup {
        MessagePtr message;
        std::optional<Result> refusal; ///< set exactly when `message` is null
    };

    std::shared_ptr<APIContext> context;
    std::shared_ptr<MessageArrivalBus> bus;
    std::function<std::int64_t()> apiPort;

    /// Runs the tool `name` with its arguments (the "arguments" of tools/call, any kind).
    asio::awaitable<Result> run(std::string name, JSONValue arguments) const;
    /// The seventeen tools in catalogue order with their handlers.
    static std::span<const Tool> tools();

    /// The one place results are made: a single {"type": "text", "text": text} item.
    static Result textResult(std::string text, bool isError);
    /// A success: the compact JSON text of `value`.
    static Result jsonResult(const JSONValue& value);
    /// The answer to a name that no tool has.
    static std::string unknownToolText(std::string_view name);
    /// The answer to an id that names no message, with the id exactly as sent.
    static std::string noMessageText(std::string_view id);

    // Argument readers. Every one takes the whole arguments value: any kind but an object makes
    // every argument absent.

    /// A JSON string, unchanged (the empty string counts as present).
    static std::optional<std::string> stringArgument(const JSONValue& arguments, std::string_view key);
    /// A JSON integer; a number truncated toward zero, saturating beyond the 64-bit range (NaN is
    /// absent); a string of an optional sign and decimal digits that fits in 64 bits.
    static std::optional<std::int64_t> integerArgument(const JSONValue& arguments, std::string_view key);
    /// A JSON boolean, or "true", "1", "yes" / "false", "0", "no" in any letter case.
    static std::optional<bool> booleanArgument(const JSONValue& arguments, std::string_view key);
    /// A budget or page size: absent, unreadable, zero or negative gives `fallback`; above `bound`
    /// gives `bound`.
    static std::int64_t budgetArgument(const JSONValue& arguments, std::string_view key,
                                       std::int64_t fallback, std::int64_t bound);
    /// The "start" of a page: absent, unreadable or negative gives 0; no upper bound.
    static std::int64_t startArgument(const JSONValue& arguments);
    /// A list argument: a string split at commas, pieces trimmed of blanks (not line breaks) and
    /// empty pieces dropped; an array's non-empty strings untrimmed; anything else (or null) empty.
    static std::vector<std::string> stringList(const JSONValue* value);
    /// "timeout_seconds": a JSON integer or number, or a string read whole as a C-locale double;
    /// anything else, unreadable or not finite gives 30; then bounded to 0...300, fraction kept.
    static double timeoutArgument(const JSONValue& arguments);

    // Reading tools: listing, reading, search, server status, raw source, attachments, links.
    asio::awaitable<Result> listMessages(const JSONValue& arguments) const;
    asio::awaitable<Result> getMessage(const JSONValue& arguments) const;
    asio::awaitable<Result> getLatestMessage(const JSONValue& arguments) const;
    asio::awaitable<Result> searchMessages(const JSONValue& arguments) const;
    asio::awaitable<Result> getRawMessage(const JSONValue& arguments) const;
    asio::awaitable<Result> getAttachment(const JSONValue& arguments) const;
    asio::awaitable<Result> extractLinks(const JSONValue& arguments) const;
    asio::awaitable<Result> serverStatus(const JSONValue& arguments) const;
    /// The store's mailbox names in its order, the Trash left out; empty when the store fails.
    std::vector<std::string> mailboxNames() const;
    /// The detail of `message` (its body budget read from the arguments), rendered before the
    /// message is marked read.
    Result messageDetailResult(const EmailMessage& message, const JSONValue& arguments) const;
    /// Whether an attachment goes out as text: a forced "text" or "base64" (any case), else by type.
    static bool attachmentIsText(const std::optional<std::string>& encoding, std::string_view mimeType);

    /// The message the "id" argument names, or the refusal of `tool` (needs-an-id or no-message).
    /// With `bodies`, the found message comes as its full record (read from the store), since the
    /// index's records carry no bodies; a message deleted before that read is not found.
    MessageLookup messageNamed(const JSONValue& arguments, std::string_view tool, IdArgument rule,
                               bool bodies = false) const;
    /// The messages a filter query matches, newest first; the Trash only for "in:trash". A blank
    /// query matches every message outside the Trash.
    std::vector<MessagePtr> messagesMatching(std::string_view query) const;
    /// The targets of a bulk tool from "ids", else a non-blank "query", else "all": true; the
    /// refusal names `tool`.
    Targets selectTargets(const JSONValue& arguments, std::string_view tool) const;

    // Tools that wait for or change stored mail.
    asio::awaitable<Result> waitForMessage(const JSONValue& arguments) const;
    /// The wait's answer: the match's summary, or the time-out shape with its note.
    static JSONValue waitAnswer(const MessageWaiter::Outcome& outcome,
                                const std::optional<std::string>& query);
    asio::awaitable<Result> markRead(const JSONValue& arguments) const;
    /// Sets the read flag of each target whose selected copy differs from `wanted`, on the store's
    /// current version; returns how many writes succeeded (a message gone counts as failed).
    std::int64_t writeReadState(const std::vector<MessagePtr>& targets, bool wanted) const;
    asio::awaitable<Result> deleteMessages(const JSONValue& arguments) const;
    asio::awaitable<Result> sendMessage(const JSONValue& arguments) const;
    asio::awaitable<Result> listTags(const JSONValue& arguments) const;
    asio::awaitable<Result> setTags(const JSONValue& arguments) const;
    asio::awaitable<Result> addTags(const JSONValue& arguments) const;
    asio::awaitable<Result> removeTags(const JSONValue& arguments) const;
    /// The handler behind the three tag tools; `tool` names the calling tool in its refusals.
    asio::awaitable<Result> editTags(const JSONValue& arguments, std::string_view tool,
                                     TagToolMode mode) const;
    asio::awaitable<Result> checkMessage(const JSONValue& arguments) const;
    /// One finding of a quality report: category, severity word, title, message, hint when given.
    static JSONValue checkJSON(const EmailCheckResult& check);
};

} // namespace postlark
