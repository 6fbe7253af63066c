// HTTPAccessTest.cpp - the Origin, Host and token rules as a client meets them over a real socket.
#include "HTTPServerFixture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace postlark::testing {
namespace {

// The token contains a hyphen and an underscore, and WrongToken drops only its last character, so
// the comparison must be exact.
const std::string token = "tok-123_ABC";
const std::string unauthorized =
    "Unauthorized. This Postlark API requires a token. Send it as \"Authorization: Bearer <token>\", or as "
    "the "
    "password in HTTP Basic auth. The token is in Postlark Settings under HTTP API.";

// Builds the 403 body for a refused Origin, quoting the header value exactly as it was sent.
std::string originRefusal(const std::string& origin) {
    return "Refused: Origin \"" + origin +
           "\" is not local. Postlark only accepts requests from loopback origins, which is what keeps a "
           "page on "
           "another site from reading your captured mail.";
}

// One request under an access rule. It carries the token the server starts with (nullopt means no
// token is configured), the target, the extra header fields, and the expected status.
struct AccessCase {
    std::string name;
    std::optional<std::string> token;
    std::string target;
    std::vector<std::pair<std::string, std::string>> fields;
    int status;
    std::string body; // checked when not empty
};

void PrintTo(const AccessCase& row, std::ostream* os) {
    *os << row.name;
}

class HTTPAccess : public HTTPServerFixture, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(HTTPAccess, PolicyComesBeforeRouting) {
    const auto& row = GetParam();
    // Each row starts its own server, because the token is fixed when the server starts.
    startServer(row.token);
    auto response = fetch("GET", row.target, row.fields);
    EXPECT_EQ(response.status, row.status);
    if (!row.body.empty()) {
        EXPECT_EQ(response.body, row.body);
    }
    // Every 401 must offer both the Bearer and the Basic challenge as plain text, and any other
    // answer must carry no challenge at all.
    if (row.status == 401) {
        EXPECT_EQ(response.header("WWW-Authenticate"), R"(Bearer realm="Postlark", Basic realm="Postlark")");
        EXPECT_EQ(response.header("Content-Type"), "text/plain");
    } else {
        EXPECT_EQ(response.count("WWW-Authenticate"), 0u);
    }
}

const std::string statusPath = "/api/v1/status";
// "anyone:tok-123_ABC"
const std::string basicToken = "Basic YW55b25lOnRvay0xMjNfQUJD";

// The rows fix the order of the checks. Origin is checked first, even when a token is configured.
// Without a token, Host must name this computer, matched ignoring case. With a token, any Host
// passes when the right token arrives as Bearer or as the Basic password. A missing or wrong token
// gets 401 on every path, known or not. "null" and an origin with userinfo before its host are
// refused like any other non-loopback origin.
INSTANTIATE_TEST_SUITE_P(
    Rules, HTTPAccess,
    ::testing::Values(
        AccessCase{"NoTokenConfigured", std::nullopt, statusPath, {}, 200, ""},
        AccessCase{"LocalOrigin", std::nullopt, statusPath, {{"Origin", "http://localhost:5173"}}, 200, ""},
        AccessCase{"ForeignOrigin",
                   std::nullopt,
                   statusPath,
                   {{"Origin", "https://evil.example"}},
                   403,
                   originRefusal("https://evil.example")},
        AccessCase{"NullOrigin", std::nullopt, statusPath, {{"Origin", "null"}}, 403, originRefusal("null")},
        AccessCase{"UserinfoTrick",
                   std::nullopt,
                   statusPath,
                   {{"Origin", "http://127.0.0.1@evil.example"}},
                   403,
                   originRefusal("http://127.0.0.1@evil.example")},
        AccessCase{
            "RebindingHost",
            std::nullopt,
            statusPath,
            {{"Host", "rebind.attacker.example:8025"}},
            403,
            "Refused: Host \"rebind.attacker.example:8025\" is not local. Postlark only answers requests "
            "addressed to this computer while no API token is set, which is what keeps a web page that "
            "rebinds its domain to 127.0.0.1 from reading your captured mail."},
        AccessCase{"LocalhostHost", std::nullopt, statusPath, {{"Host", "LOCALHOST:8025"}}, 200, ""},
        AccessCase{"MissingToken", token, statusPath, {}, 401, unauthorized},
        AccessCase{"MissingTokenUnknownPath", token, "/nowhere", {}, 401, unauthorized},
        AccessCase{"MissingTokenAgentEndpoint", token, "/mcp", {}, 401, unauthorized},
        AccessCase{"MissingTokenWaitRoute", token, "/api/v1/wait", {}, 401, unauthorized},
        AccessCase{"Bearer", token, statusPath, {{"Authorization", "Bearer " + token}}, 200, ""},
        AccessCase{"BasicPassword", token, statusPath, {{"Authorization", basicToken}}, 200, ""},
        AccessCase{
            "WrongToken", token, statusPath, {{"Authorization", "Bearer tok-123_AB"}}, 401, unauthorized},
        AccessCase{"TokenCoversForeignHost",
                   token,
                   statusPath,
                   {{"Host", "mail.lan:8025"}, {"Authorization", "Bearer " + token}},
                   200,
                   ""},
        AccessCase{"ForeignOriginBeforeToken",
                   token,
                   statusPath,
                   {{"Origin", "https://evil.example"}},
                   403,
                   originRefusal("https://evil.example")}),
    [](const ::testing::TestParamInfo<AccessCase>& info) { return info.param.name; });

} // namespace
} // namespace postlark::testing
