// JSONRPC.hpp - JSON-RPC 2.0 messages of the agent endpoint: classifying a body, reply envelopes.
#pragma once

#include "agent/JSONValue.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace postlark {

/// One JSON-RPC 2.0 message per HTTP body: `parse` sorts a body into a request to answer, an
/// invalid message (with the error code and text its reply carries) or a response the client sent
/// back. Stateless pure functions; nothing here throws for any input.
struct JSONRPC {
    enum class ErrorCode : std::int64_t {
        parseError = -32700,
        invalidRequest = -32600,
        methodNotFound = -32601,
        invalidParams = -32602,
        internalError = -32603,
    };

    struct Request {
        /// Absent for a notification; a member holding null is present.
        std::optional<JSONValue> id;
        std::string method;
        /// The "params" member of any kind, or an empty object when there is none.
        JSONValue params;
    };
    struct Invalid {
        ErrorCode code;
        std::string message;
    };
    struct ClientResponse {};
    using Incoming = std::variant<Request, Invalid, ClientResponse>;

    static Incoming parse(std::string_view body);

    /// {"id": id or null, "jsonrpc": "2.0", "result": result}.
    static JSONValue success(const std::optional<JSONValue>& id, JSONValue result);
    /// {"error": {"code": code, "message": message}, "id": id or null, "jsonrpc": "2.0"}.
    static JSONValue error(const std::optional<JSONValue>& id, ErrorCode code, std::string message);
};

} // namespace postlark
