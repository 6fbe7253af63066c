// MCPDispatcher.cpp - the agent protocol's JSON-RPC dispatcher: answers one request of the Model Context
// Protocol.
#include "agent/MCPDispatcher.hpp"

#include "agent/MCPToolDefinition.hpp"

#include <algorithm>
#include <utility>

namespace postlark {

namespace {

// Returned as the "instructions" member of every initialize result, so it is the first text an
// agent reads about the server. It tells the agent to trigger a send, then call wait_for_message
// with a filter, then call extract_links, and it says that every tool works only on the local
// store.
constexpr std::string_view instructions =
    "Postlark is a local SMTP capture app: applications under test send mail to its SMTP port instead of to "
    "a "
    "real mail server, and it stores every message so you can inspect it. Messages are filed into mailbox "
    "folders named after the SMTP username the sender authenticated as.\n\n"
    "The usual flow is: trigger the action that sends an email, call wait_for_message with a filter query to "
    "block until it arrives, then call extract_links to get the URL you need to follow. Do not sleep and "
    "poll "
    "\u2014 wait_for_message returns as soon as the message lands.\n\n"
    "Nothing here reaches the internet: every tool reads or writes the local capture store only.";

// Builds the tools/list result anew on each call, with one JSON form per catalogue entry in
// catalogue order. The result has only the "tools" member.
JSONValue toolList() {
    JSONValue::Array tools;
    for (const auto& definition : MCPToolDefinition::all())
        tools.push_back(definition.json());
    return JSONValue::object({{"tools", JSONValue(std::move(tools))}});
}

} // namespace

bool MCPDispatcher::isSupportedProtocolVersion(std::string_view version) {
    // Compares the exact text, case and spacing included, against the three listed versions.
    return std::ranges::find(supportedProtocolVersions, version) != supportedProtocolVersions.end();
}

// Known methods are matched first, by exact name. The id check comes only after them, so "ping" or
// "initialize" sent without an id still returns a success envelope.
asio::awaitable<std::optional<JSONValue>> MCPDispatcher::handle(JSONRPC::Request request) const {
    const std::string& method = request.method;
    if (method == "initialize")
        co_return JSONRPC::success(request.id, initializeResult(request.params, serverVersion));
    // This notification gets no reply, so the endpoint answers 202 with an empty body.
    if (method == "notifications/initialized")
        co_return std::nullopt;
    if (method == "ping")
        co_return JSONRPC::success(request.id, JSONValue(JSONValue::Object{}));
    if (method == "tools/list")
        co_return JSONRPC::success(request.id, toolList());
    if (method == "tools/call")
        co_return co_await callTool(std::move(request.id), std::move(request.params));
    // An unknown method sent without an id is a notification. It is dropped without a reply,
    // because JSON-RPC gives no way to address an error to it.
    if (!request.id)
        co_return std::nullopt;
    co_return JSONRPC::error(
        request.id, JSONRPC::ErrorCode::methodNotFound,
        "Method \"" + method +
            "\" is not supported. This server implements initialize, notifications/initialized, "
            "ping, tools/list and tools/call.");
}

JSONValue MCPDispatcher::initializeResult(const JSONValue& params, const std::string& serverVersion) {
    // Anything but a supported version gets the newest: newer clients ask for versions this server
    // has never heard of and settle for what it answers.
    std::string_view version = supportedProtocolVersions.front();
    // If protocolVersion is missing, is not a string or is not listed, the reply carries the first
    // listed version. A client that asks for the second listed version gets that same version
    // back; one that asks for an unlisted version gets the first.
    if (const JSONValue* asked = params.member("protocolVersion"))
        if (const std::string* text = asked->asString(); text && isSupportedProtocolVersion(*text))
            version = *text;
    return JSONValue::object({
        {"protocolVersion", version},
        {"capabilities", JSONValue::object({{"tools", JSONValue::object({{"listChanged", false}})}})},
        {"serverInfo",
         JSONValue::object({{"name", "postlark"}, {"title", "Postlark"}, {"version", serverVersion}})},
        {"instructions", instructions},
    });
}

asio::awaitable<JSONValue> MCPDispatcher::callTool(std::optional<JSONValue> id, JSONValue params) const {
    const JSONValue* nameValue = params.member("name");
    const std::string* name = nameValue ? nameValue->asString() : nullptr;
    // A missing "name", a "name" that is not a string and an empty "name" each get the same
    // invalidParams error. This also covers params that are not an object, since member finds
    // nothing there.
    if (!name || name->empty())
        co_return JSONRPC::error(id, JSONRPC::ErrorCode::invalidParams, "tools/call requires a \"name\".");
    // An unknown tool name is a protocol error (invalidParams). A tool that runs and fails is
    // different: it still returns a success envelope, with "isError" set from the runner's result.
    if (!MCPToolDefinition::named(*name))
        co_return JSONRPC::error(id, JSONRPC::ErrorCode::invalidParams,
                                 MCPToolRunner::unknownToolText(*name));

    // The name is copied out before params gives up its "arguments" member, so the pointer into
    // params is not used again.
    std::string toolName = *name;
    JSONValue arguments(JSONValue::Object{});
    // If params is not an object or has no "arguments" member, the runner gets an empty object. A
    // present value is moved out of params and handed on as it is, even when it is not an object.
    if (auto* members = params.asObject())
        if (auto found = members->find("arguments"); found != members->end())
            arguments = std::move(found->second);
    auto result = co_await runner.run(std::move(toolName), std::move(arguments));
    co_return JSONRPC::success(id, JSONValue::object({
                                       {"content", JSONValue(std::move(result.content))},
                                       {"isError", result.isError},
                                   }));
}

} // namespace postlark
