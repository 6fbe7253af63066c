// JSONRPC.cpp - JSON-RPC 2.0 messages of the agent endpoint: classifying a body, reply envelopes.
#include "agent/JSONRPC.hpp"

namespace postlark {

JSONRPC::Incoming JSONRPC::parse(std::string_view body) {
    // An empty body is answered as an invalid request (-32600), not as a parse error (-32700).
    if (body.empty())
        return Invalid{ErrorCode::invalidRequest, "Empty request body"};
    auto value = JSONValue::read(body);
    if (!value)
        return Invalid{ErrorCode::parseError, "Request body is not valid JSON"};
    // The checks run in order: text that is not JSON is a parse error, then a top-level array (a
    // batch) and any other non-object value are invalid requests.
    if (value->asArray())
        return Invalid{ErrorCode::invalidRequest, "Batched requests are not supported by MCP 2025-06-18"};
    if (!value->asObject())
        return Invalid{ErrorCode::invalidRequest, "Request must be a JSON object"};

    const JSONValue* version = value->member("jsonrpc");
    // Only the string "2.0" passes; the number 2.0, another string or a missing member is refused.
    if (!version || !version->asString() || *version->asString() != "2.0")
        return Invalid{ErrorCode::invalidRequest,
                       R"(Missing or unsupported "jsonrpc" version, expected "2.0")"};

    // A present "id" is kept even when it holds null, so only a missing member marks a
    // notification.
    std::optional<JSONValue> id;
    if (const JSONValue* member = value->member("id"))
        id = *member;
    // A string "method" wins over "result" or "error" in the same object; a method that is not a
    // string falls through to the response test.
    if (const JSONValue* method = value->member("method"); method && method->asString()) {
        // Moved out rather than copied: a tool call's params may hold megabytes of mail text.
        auto& members = *value->asObject();
        auto params = members.find("params");
        // An absent "params" becomes an empty object; a present one of any kind, null included, is
        // passed on as it is.
        JSONValue taken =
            params == members.end() ? JSONValue(JSONValue::Object{}) : std::move(params->second);
        return Request{std::move(id), *method->asString(), std::move(taken)};
    }
    // An object with "result" or "error" and no string method is the client's answer to a server
    // request.
    if (value->member("result") || value->member("error"))
        return ClientResponse{};
    return Invalid{ErrorCode::invalidRequest, R"(Missing "method")"};
}

JSONValue JSONRPC::success(const std::optional<JSONValue>& id, JSONValue result) {
    JSONValue::Object envelope;
    // A missing id is written as null; because Object is a std::map, the members come out sorted
    // by key whatever the emplace order.
    envelope.emplace("id", id.value_or(JSONValue()));
    envelope.emplace("jsonrpc", "2.0");
    envelope.emplace("result", std::move(result));
    return JSONValue(std::move(envelope));
}

JSONValue JSONRPC::error(const std::optional<JSONValue>& id, ErrorCode code, std::string message) {
    // The code is cast to its underlying int64_t, so invalidParams is written as the integer
    // -32602.
    return JSONValue::object({
        {"error",
         JSONValue::object({{"code", static_cast<std::int64_t>(code)}, {"message", std::move(message)}})},
        {"id", id.value_or(JSONValue())},
        {"jsonrpc", "2.0"},
    });
}

} // namespace postlark
