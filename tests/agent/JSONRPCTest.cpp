// JSONRPCTest.cpp - classifying JSON-RPC bodies and writing the reply envelopes.
#include "agent/JSONRPC.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace postlark {
namespace {

// What a body must classify as. For a request: its id ("absent" or the id's JSON text), method and
// params text. For an invalid message: the code and message.
struct ParseCase {
    std::string name;
    std::string body;
    // Only the fields that belong to the outcome are compared. The rest keep their defaults, which
    // is why code defaults to internalError even on request rows.
    std::string outcome; // "request", "invalid" or "client response"
    // "absent" stands for a body with no id member, which is different from a JSON null id;
    // compare the Notification and NullId rows.
    std::string id = {};
    std::string method = {};
    std::string params = {};
    JSONRPC::ErrorCode code = JSONRPC::ErrorCode::internalError;
    std::string message = {};
};

// The output is cut to 80 characters because some bodies are long; TooDeep is 1026 characters.
void PrintTo(const ParseCase& row, std::ostream* os) {
    *os << row.name << ": " << row.body.substr(0, 80);
}

// This helper fills only the request fields, so code and message keep their defaults.
ParseCase request(std::string name, std::string body, std::string id, std::string method,
                  std::string params) {
    return {std::move(name), std::move(body), "request", std::move(id), std::move(method), std::move(params)};
}

// For an invalid row, id, method and params stay empty because the test never reads them.
ParseCase invalid(std::string name, std::string body, JSONRPC::ErrorCode code, std::string message) {
    return {std::move(name), std::move(body), "invalid", {}, {}, {}, code, std::move(message)};
}

// A client response row needs only a name and a body; the test checks the alternative and nothing
// else.
ParseCase clientResponse(std::string name, std::string body) {
    return {std::move(name), std::move(body), "client response"};
}

class JSONRPCParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(JSONRPCParse, ClassifiesTheBody) {
    const auto& row = GetParam();
    auto incoming = JSONRPC::parse(row.body);
    if (row.outcome == "request") {
        // get_if gives null when the body was classified as another alternative. ASSERT_NE then
        // ends the test before that null is dereferenced.
        auto* parsed = std::get_if<JSONRPC::Request>(&incoming);
        ASSERT_NE(parsed, nullptr);
        EXPECT_EQ(parsed->id ? parsed->id->encoded() : "absent", row.id);
        EXPECT_EQ(parsed->method, row.method);
        // A body without params reads as "{}" (see Notification), while an explicit null is kept
        // as "null".
        EXPECT_EQ(parsed->params.encoded(), row.params);
    } else if (row.outcome == "invalid") {
        auto* parsed = std::get_if<JSONRPC::Invalid>(&incoming);
        ASSERT_NE(parsed, nullptr);
        EXPECT_EQ(parsed->code, row.code);
        EXPECT_EQ(parsed->message, row.message);
    } else {
        EXPECT_TRUE(std::holds_alternative<JSONRPC::ClientResponse>(incoming));
    }
}

using Code = JSONRPC::ErrorCode;
// This message is shared by every row whose "jsonrpc" member is missing, is not the string "2.0",
// or belongs to a response that lacks it.
const std::string badVersion = R"(Missing or unsupported "jsonrpc" version, expected "2.0")";

// The rows show the order of checks. An empty body is an invalid request before any parsing.
// Spaces only, bad JSON and 513 levels of nesting are parse errors. Any array, even an empty one,
// is refused as a batch. A scalar must be an object. The version is checked before responses are
// told apart. A string "method" makes a request even when "result" is present. Without one, a body
// with result or error (even a null error) is a client response.
INSTANTIATE_TEST_SUITE_P(
    Rows, JSONRPCParse,
    ::testing::Values(
        invalid("Empty", "", Code::invalidRequest, "Empty request body"),
        invalid("SpacesOnly", "   ", Code::parseError, "Request body is not valid JSON"),
        invalid("NotJSON", "{", Code::parseError, "Request body is not valid JSON"),
        invalid("TooDeep", std::string(513, '[') + std::string(513, ']'), Code::parseError,
                "Request body is not valid JSON"),
        invalid("EmptyBatch", "[]", Code::invalidRequest,
                "Batched requests are not supported by MCP 2025-06-18"),
        invalid("Batch", R"([{"jsonrpc":"2.0","method":"ping","id":1}])", Code::invalidRequest,
                "Batched requests are not supported by MCP 2025-06-18"),
        invalid("LoneNumber", "5", Code::invalidRequest, "Request must be a JSON object"),
        invalid("LoneString", R"("x")", Code::invalidRequest, "Request must be a JSON object"),
        invalid("LoneNull", "null", Code::invalidRequest, "Request must be a JSON object"),
        invalid("NoVersion", R"({"method":"ping","id":1})", Code::invalidRequest, badVersion),
        invalid("NumericVersion", R"({"jsonrpc":2.0,"method":"ping","id":1})", Code::invalidRequest,
                badVersion),
        invalid("OtherVersion", R"({"jsonrpc":"1.0","method":"ping","id":1})", Code::invalidRequest,
                badVersion),
        invalid("ResponseWithoutVersion", R"({"id":1,"result":{}})", Code::invalidRequest, badVersion),
        invalid("NumericMethod", R"({"jsonrpc":"2.0","method":5,"id":1})", Code::invalidRequest,
                R"(Missing "method")"),
        invalid("NoMethod", R"({"jsonrpc":"2.0","id":1})", Code::invalidRequest, R"(Missing "method")"),
        request("Notification", R"({"jsonrpc":"2.0","method":"ping"})", "absent", "ping", "{}"),
        request("NullId", R"({"jsonrpc":"2.0","method":"ping","id":null})", "null", "ping", "{}"),
        request("StringId", R"({"jsonrpc":"2.0","method":"ping","id":"a/b"})", R"("a/b")", "ping", "{}"),
        request("ObjectId", R"({"jsonrpc":"2.0","method":"x","id":{"k":[1]}})", R"({"k":[1]})", "x", "{}"),
        request("EmptyMethod", R"({"jsonrpc":"2.0","method":"","id":1})", "1", "", "{}"),
        request("ArrayParams", R"({"jsonrpc":"2.0","method":"m","id":1,"params":[1,2]})", "1", "m", "[1,2]"),
        request("NullParams", R"({"jsonrpc":"2.0","method":"m","id":1,"params":null})", "1", "m", "null"),
        request("MethodAndResult", R"({"jsonrpc":"2.0","method":"m","id":1,"result":{}})", "1", "m", "{}"),
        clientResponse("Result", R"({"jsonrpc":"2.0","id":1,"result":{}})"),
        clientResponse("NullError", R"({"jsonrpc":"2.0","id":1,"error":null})"),
        clientResponse("NumericMethodWithResult", R"({"jsonrpc":"2.0","method":5,"result":1})")),
    [](const auto& info) { return info.param.name; });

TEST(JSONRPCTest, EnvelopesAreWrittenWithSortedMembers) {
    // Members are written in sorted order (error, id, jsonrpc, result), no matter which order the
    // envelope builder adds them in.
    EXPECT_EQ(JSONRPC::success(JSONValue(7), JSONValue(JSONValue::Object{})).encoded(),
              R"({"id":7,"jsonrpc":"2.0","result":{}})");
    // A missing id (nullopt) is written as "id":null, not left out.
    EXPECT_EQ(JSONRPC::success(std::nullopt, JSONValue(true)).encoded(),
              R"({"id":null,"jsonrpc":"2.0","result":true})");
    // The error code is written as its number, for example methodNotFound as -32601, and quotes in
    // the message are escaped.
    EXPECT_EQ(JSONRPC::error(JSONValue("a"), JSONRPC::ErrorCode::methodNotFound, "no \"x\"").encoded(),
              R"({"error":{"code":-32601,"message":"no \"x\""},"id":"a","jsonrpc":"2.0"})");
    EXPECT_EQ(JSONRPC::error(std::nullopt, JSONRPC::ErrorCode::parseError, "p").encoded(),
              R"({"error":{"code":-32700,"message":"p"},"id":null,"jsonrpc":"2.0"})");
}

} // namespace
} // namespace postlark
