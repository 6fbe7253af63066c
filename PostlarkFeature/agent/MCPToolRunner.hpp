// MCPToolRunner.hpp - carries out one agent tool call over the agent context, arrival bus and API port.
#pragma once

#include "agent/JSONValue.hpp"
#include "agent/MCPArguments.hpp"
#include "compose/APIContext.hpp"
#include "model/EmailMessage.hpp"
#include "waiting/MessageWaiter.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
/// Arguments are read leniently (`MCPArguments`); only a tool's own required arguments are refused.
/// The catalogue (`MCPToolDefinition::all`) names each tool's handler.
struct MCPToolRunner {
    /// A tool call's outcome: the content items (one text item) and whether it failed.
    struct Result {
        std::vector<JSONValue> content;
        bool isError = false;
    };

    /// A tool's handler: the call's arguments in, its result out. The arguments outlive the await.
    using Handler = asio::awaitable<Result> (MCPToolRunner::*)(const MCPArguments& arguments) const;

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

    /// Runs the tool `name` with its arguments (the "arguments" of tools/call, any kind); a name
    /// without a catalogue row or without a handler is answered as unknown.
    asio::awaitable<Result> run(std::string name, JSONValue arguments) const;

    /// The one place results are made: a single {"type": "text", "text": text} item.
    static Result textResult(std::string text, bool isError);
    /// A success: the compact JSON text of `value`.
    static Result jsonResult(const JSONValue& value);
    /// The answer to a name that no tool has.
    static std::string unknownToolText(std::string_view name);
    /// The answer to an id that names no message, with the id exactly as sent.
    static std::string noMessageText(std::string_view id);

    // Reading tools: listing, reading, search, server status, raw source, attachments, links.
    asio::awaitable<Result> listMessages(const MCPArguments& arguments) const;
    asio::awaitable<Result> getMessage(const MCPArguments& arguments) const;
    asio::awaitable<Result> getLatestMessage(const MCPArguments& arguments) const;
    asio::awaitable<Result> searchMessages(const MCPArguments& arguments) const;
    asio::awaitable<Result> getRawMessage(const MCPArguments& arguments) const;
    asio::awaitable<Result> getAttachment(const MCPArguments& arguments) const;
    asio::awaitable<Result> extractLinks(const MCPArguments& arguments) const;
    asio::awaitable<Result> serverStatus(const MCPArguments& arguments) const;
    /// The store's mailbox names in its order, the Trash left out; empty when the store fails.
    std::vector<std::string> mailboxNames() const;
    /// The detail of `message` (its body budget read from the arguments), rendered before the
    /// message is marked read.
    Result messageDetailResult(const EmailMessage& message, const MCPArguments& arguments) const;
    /// Whether an attachment goes out as text: a forced "text" or "base64" (any case), else by type.
    static bool attachmentIsText(const std::optional<std::string>& encoding, std::string_view mimeType);

    /// The message the "id" argument names, or the refusal of `tool` (needs-an-id or no-message).
    /// With `bodies`, the found message comes as its full record (read from the store), since the
    /// index's records carry no bodies; a message deleted before that read is not found.
    MessageLookup messageNamed(const MCPArguments& arguments, std::string_view tool, IdArgument rule,
                               bool bodies = false) const;
    /// The messages a filter query matches, newest first; the Trash only for "in:trash". A blank
    /// query matches every message outside the Trash.
    std::vector<MessagePtr> messagesMatching(std::string_view query) const;
    /// The targets of a bulk tool from "ids", else a non-blank "query", else "all": true; the
    /// refusal names `tool`.
    Targets selectTargets(const MCPArguments& arguments, std::string_view tool) const;

    // Tools that wait for or change stored mail.
    asio::awaitable<Result> waitForMessage(const MCPArguments& arguments) const;
    /// The wait's answer: the match's summary, or the time-out shape with its note.
    static JSONValue waitAnswer(const MessageWaiter::Outcome& outcome,
                                const std::optional<std::string>& query);
    asio::awaitable<Result> markRead(const MCPArguments& arguments) const;
    /// Sets the read flag of each target whose selected copy differs from `wanted`, on the store's
    /// current version; returns how many writes succeeded (a message gone counts as failed).
    std::int64_t writeReadState(const std::vector<MessagePtr>& targets, bool wanted) const;
    asio::awaitable<Result> deleteMessages(const MCPArguments& arguments) const;
    asio::awaitable<Result> sendMessage(const MCPArguments& arguments) const;
    asio::awaitable<Result> listTags(const MCPArguments& arguments) const;
    asio::awaitable<Result> setTags(const MCPArguments& arguments) const;
    asio::awaitable<Result> addTags(const MCPArguments& arguments) const;
    asio::awaitable<Result> removeTags(const MCPArguments& arguments) const;
    /// The handler behind the three tag tools; `tool` names the calling tool in its refusals.
    asio::awaitable<Result> editTags(const MCPArguments& arguments, std::string_view tool,
                                     TagToolMode mode) const;
    asio::awaitable<Result> checkMessage(const MCPArguments& arguments) const;
    /// One finding of a quality report: category, severity word, title, message, hint when given.
    static JSONValue checkJSON(const EmailCheckResult& check);
};

} // namespace postlark
