// MCPTokenTest.cpp - with an API token configured, no agent answer carries it.
#include "HTTPServerFixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace postlark::testing {
namespace {

// Uses the shared HTTP server fixture as it is; the test supplies the token and the bind address.
class MCPToken : public HTTPServerFixture {};

TEST_F(MCPToken, NoAnswerHoldsTheToken) {
    const std::string token = "tok-3f9a1c7e5b2d4a68";
    // Starts with an API token, bound on every interface.
    startServer(token, "0.0.0.0");
    // A body with a link, so `extract_links` has something to return.
    storeMessage("inbox", "Hello", "Body with https://example.test/link");
    const std::vector<std::string> calls = {
        R"({"name":"server_status"})",
        R"({"name":"list_messages"})",
        R"({"name":"search_messages","arguments":{"query":"hello"}})",
        R"({"name":"get_message","arguments":{"id":"latest"}})",
        R"({"name":"get_latest_message"})",
        R"({"name":"get_raw_message","arguments":{"id":"latest"}})",
        R"({"name":"get_attachment","arguments":{"id":"latest"}})",
        R"({"name":"extract_links"})",
    };
    // Each call carries the bearer token and must return a tool result, not an error envelope,
    // whose body never holds the token.
    for (const auto& params : calls) {
        SCOPED_TRACE(params);
        auto response = fetch("POST", "/mcp", {{"Authorization", "Bearer " + token}},
                              R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":)" + params + "}");
        EXPECT_EQ(response.status, 200);
        EXPECT_NE(response.body.find(R"("result":{"content":)"), std::string::npos) << response.body;
        EXPECT_EQ(response.body.find(token), std::string::npos) << response.body;
    }
}

} // namespace
} // namespace postlark::testing
