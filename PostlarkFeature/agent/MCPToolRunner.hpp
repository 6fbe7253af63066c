// MCPToolRunner.hpp - carries out one agent tool call over the agent context, arrival bus and API port.
#pragma once

#include "agent/JSONValue.hpp"
#include "api/APIContext.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

class MessageArrivalBus;

/// Runs the agent tools over the agent context (its own deletion counter and start time), the HTTP
/// API listener's arrival bus and a provider of the API's port (safe to call from any thread).
///
/// Immutable after construction and shared by every request of a listener run; `run` may be
/// awaited from any number of tasks at once and never throws: every failure is a result whose
/// `isError` is set.
struct MCPToolRunner {
    /// A tool call's outcome: the content items (one text item) and whether it failed.
    struct Result {
        std::vector<JSONValue> content;
        bool isError = false;
    };

    std::shared_ptr<APIContext> context;
    std::shared_ptr<MessageArrivalBus> bus;
    std::function<std::int64_t()> apiPort;

    /// Runs the tool `name` with its arguments (the "arguments" of tools/call, any kind).
    asio::awaitable<Result> run(std::string name, JSONValue arguments) const;

    /// The one place results are made: a single {"type": "text", "text": text} item.
    static Result textResult(std::string text, bool isError);
    /// The answer to a name that no tool has.
    static std::string unknownToolText(std::string_view name);
};

} // namespace postlark
