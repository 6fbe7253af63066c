// APIAccessPolicyTest.cpp - the Origin, Host and token rules and their refusal texts.
#include "api/APIAccessPolicy.hpp"

#include "api/HTTPAPIServerError.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace postlark {
namespace {

// Prefixes an already Base64-encoded credential with the Basic scheme.
std::string basic(const std::string& base64) {
    return "Basic " + base64;
}

// A token of nullopt means the policy has no token configured. Header names are written in lower
// case throughout the rows.
struct CheckCase {
    std::string name;
    std::optional<std::string> token;
    APIAccessPolicy::Headers headers;
    int expectedStatus; // 0: passes
};

void PrintTo(const CheckCase& row, std::ostream* os) {
    *os << row.name;
}

class AccessCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(AccessCheck, AnswersTheRuleThatRefuses) {
    const auto& row = GetParam();
    APIAccessPolicy policy{row.token};
    // An empty optional means the request passes; otherwise it holds the refusal response.
    auto refusal = policy.check(row.headers);
    if (row.expectedStatus == 0) {
        // On an unexpected refusal the body is printed, which names the rule that refused.
        EXPECT_FALSE(refusal.has_value()) << (refusal ? refusal->body : "");
        return;
    }
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->status, row.expectedStatus);
    EXPECT_EQ(refusal->contentType, "text/plain");
    // Only a 401 refusal carries WWW-Authenticate; 403 refusals never offer a way to authenticate.
    EXPECT_EQ(refusal->headers.count("WWW-Authenticate"), row.expectedStatus == 401 ? 1u : 0u);
}

const std::string tok = "s3cret-Token_value";
// "user:s3cret-Token_value", "s3cret-Token_value" (no colon), "user:" and an unpadded form.
const std::string basicGood = "dXNlcjpzM2NyZXQtVG9rZW5fdmFsdWU=";
const std::string basicNoColon = "czNjcmV0LVRva2VuX3ZhbHVl";
const std::string basicEmptyPassword = "dXNlcjo=";
const std::string basicUnpadded = "dXNlcjpzM2NyZXQtVG9rZW5fdmFsdWU";

// The rows give the rule order and the details of each rule. An Origin that is not local is
// refused with 403 before any token check, even with a token set. An Origin must have a scheme and
// a loopback host; userinfo before "@" and a backslash are judged by the host that follows. "null"
// is refused in any case. The Host header is checked only when no token is set. With a token, the
// Bearer scheme is matched in any case, and blanks around the credential are dropped. The
// credential must equal the token exactly. Basic passes only a correctly padded value whose
// password after the colon equals the token.
INSTANTIATE_TEST_SUITE_P(
    Rules, AccessCheck,
    testing::Values(
        CheckCase{"NoHeadersNoToken", std::nullopt, {}, 0},
        CheckCase{"EmptyOrigin", std::nullopt, {{"origin", ""}}, 0},
        CheckCase{"LocalhostOriginAnyCase", std::nullopt, {{"origin", "HTTPS://LocalHost:3000"}}, 0},
        CheckCase{"LoopbackIPv4Origin", std::nullopt, {{"origin", "http://127.0.0.2"}}, 0},
        CheckCase{"BracketedIPv6Origin", std::nullopt, {{"origin", "http://[::1]:8080"}}, 0},
        CheckCase{"NullOrigin", std::nullopt, {{"origin", "null"}}, 403},
        CheckCase{"NullOriginUpperCase", std::nullopt, {{"origin", "NULL"}}, 403},
        CheckCase{"PublicOrigin", std::nullopt, {{"origin", "https://example.com"}}, 403},
        CheckCase{"PrivateNetworkOrigin", std::nullopt, {{"origin", "http://192.168.1.5"}}, 403},
        CheckCase{"OriginWithoutHost", std::nullopt, {{"origin", "localhost:3000"}}, 403},
        CheckCase{"UserinfoTrick", std::nullopt, {{"origin", "http://127.0.0.1@evil.example"}}, 403},
        CheckCase{
            "UserinfoWithPortTrick", std::nullopt, {{"origin", "http://localhost:80@evil.example"}}, 403},
        CheckCase{"NameStartingWith127", std::nullopt, {{"origin", "http://127.evil.example"}}, 403},
        CheckCase{"BackslashTrick", std::nullopt, {{"origin", "http://127.0.0.1\\@evil.example"}}, 403},
        CheckCase{"LocalHostHeader", std::nullopt, {{"host", "localhost:8025"}}, 0},
        CheckCase{"LoopbackHostHeader", std::nullopt, {{"host", "127.0.0.1:8025"}}, 0},
        CheckCase{"IPv6HostHeader", std::nullopt, {{"host", "[::1]:8025"}}, 0},
        CheckCase{"HostWithoutPort", std::nullopt, {{"host", "localhost"}}, 0},
        CheckCase{"RebindingHostHeader", std::nullopt, {{"host", "attacker.example:8025"}}, 403},
        CheckCase{"RebindingHostNamedLike127", std::nullopt, {{"host", "127.0.0.1.evil.example"}}, 403},
        CheckCase{"WildcardHostHeader", std::nullopt, {{"host", "0.0.0.0:8025"}}, 403},
        CheckCase{
            "TokenSkipsHostRule", tok, {{"host", "mail.lan:8025"}, {"authorization", "Bearer " + tok}}, 0},
        CheckCase{"TokenMissing", tok, {}, 401},
        CheckCase{"Bearer", tok, {{"authorization", "Bearer " + tok}}, 0},
        CheckCase{"BearerSchemeAnyCase", tok, {{"authorization", "bEARER " + tok}}, 0},
        CheckCase{"BearerExtraBlanks", tok, {{"authorization", "Bearer    " + tok + "  "}}, 0},
        CheckCase{"BearerWithoutCredentials", tok, {{"authorization", "Bearer "}}, 401},
        CheckCase{"WrongToken", tok, {{"authorization", "Bearer nope"}}, 401},
        CheckCase{"PrefixOfToken", tok, {{"authorization", "Bearer " + tok.substr(0, tok.size() - 1)}}, 401},
        CheckCase{"TokenWithExtraCharacter", tok, {{"authorization", "Bearer " + tok + "x"}}, 401},
        CheckCase{"BasicPassword", tok, {{"authorization", basic(basicGood)}}, 0},
        CheckCase{"BasicWithoutColon", tok, {{"authorization", basic(basicNoColon)}}, 401},
        CheckCase{"BasicEmptyPassword", tok, {{"authorization", basic(basicEmptyPassword)}}, 401},
        CheckCase{"BasicUnpadded", tok, {{"authorization", basic(basicUnpadded)}}, 401},
        CheckCase{"UnknownScheme", tok, {{"authorization", "Token " + tok}}, 401},
        CheckCase{"ForeignOriginBeatsToken", tok, {{"origin", "https://evil.example"}}, 403}),
    [](const testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

TEST(AccessPolicyTexts, RefusalsCarryTheirExactTexts) {
    // A policy with a token but no headers is refused as missing the token.
    auto unauthorized = APIAccessPolicy{std::string("t")}.check({});
    ASSERT_TRUE(unauthorized);
    EXPECT_EQ(unauthorized->body,
              "Unauthorized. This Postlark API requires a token. Send it as \"Authorization: Bearer "
              "<token>\", or as "
              "the password in HTTP Basic auth. The token is in Postlark Settings under HTTP API.");
    // The byte counts pin the texts, down to a stray blank.
    EXPECT_EQ(unauthorized->body.size(), 182u);
    EXPECT_EQ(unauthorized->headers.at("WWW-Authenticate"),
              R"(Bearer realm="Postlark", Basic realm="Postlark")");
    EXPECT_EQ(unauthorized->headers.at("WWW-Authenticate").size(), 47u);

    // A default policy has no token. The Origin is quoted in the body exactly as sent, here in
    // mixed case.
    auto origin = APIAccessPolicy{}.check({{"origin", "Null"}});
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->body,
              "Refused: Origin \"Null\" is not local. Postlark only accepts requests from loopback "
              "origins, which is what keeps a page on another site from reading your captured mail.");

    // The Host value is quoted with its port included.
    auto host = APIAccessPolicy{}.check({{"host", "rebind.example:8025"}});
    ASSERT_TRUE(host);
    EXPECT_EQ(host->body,
              "Refused: Host \"rebind.example:8025\" is not local. Postlark only answers requests addressed "
              "to this "
              "computer while no API token is set, which is what keeps a web page that rebinds its domain to "
              "127.0.0.1 from reading your captured mail.");
}

// presentedToken only extracts the credential, without comparing it. For Basic it splits at the
// first colon, so later colons stay in the password.
TEST(AccessPolicyToken, PresentedCredentialKeepsColonsOfTheBasicPassword) {
    // "me:a:b" -> password "a:b"
    auto presented = APIAccessPolicy::presentedToken({{"authorization", "Basic bWU6YTpi"}});
    ASSERT_TRUE(presented);
    EXPECT_EQ(*presented, "a:b");
    // A scheme with no credential, invalid Base64 and bytes that are not UTF-8 all yield no token.
    EXPECT_FALSE(APIAccessPolicy::presentedToken({{"authorization", "Bearer"}}));
    EXPECT_FALSE(APIAccessPolicy::presentedToken({{"authorization", "Basic !!!!"}}));
    // Valid Base64 of bytes that are not UTF-8 ("a:\xff").
    EXPECT_FALSE(APIAccessPolicy::presentedToken({{"authorization", "Basic YTr/"}}));
}

// Strings match only when their lengths and every byte are the same; two empty strings are equal.
TEST(AccessPolicyToken, ConstantTimeEqualsComparesWholeStrings) {
    EXPECT_TRUE(APIAccessPolicy::constantTimeEquals("", ""));
    EXPECT_TRUE(APIAccessPolicy::constantTimeEquals("abc", "abc"));
    EXPECT_FALSE(APIAccessPolicy::constantTimeEquals("abc", "abd"));
    EXPECT_FALSE(APIAccessPolicy::constantTimeEquals("abc", "ab"));
    EXPECT_FALSE(APIAccessPolicy::constantTimeEquals("", "a"));
    // A shorter string padded with zero bytes still differs by its length.
    EXPECT_FALSE(APIAccessPolicy::constantTimeEquals(std::string("ab\0", 3), "ab"));
}

// The description names the refused address, and two errors are equal only when their addresses
// are.
TEST(HTTPAPIServerErrorText, NamesTheAddressAndThisComputer) {
    auto error = HTTPAPIServerError::tokenRequiredForNonLoopbackBind("0.0.0.0");
    EXPECT_EQ(
        error.errorDescription(),
        "The HTTP API can't bind 0.0.0.0 without an access token. Anything that reaches this port can read "
        "and "
        "delete captured mail, so a token is required whenever the API is reachable from outside this "
        "computer. Generate one in Settings under HTTP API, or set the API bind address back to 127.0.0.1.");
    EXPECT_EQ(error, HTTPAPIServerError::tokenRequiredForNonLoopbackBind("0.0.0.0"));
    EXPECT_FALSE(error == HTTPAPIServerError::tokenRequiredForNonLoopbackBind("10.0.0.1"));
}

// ensuringToken returns the configuration with a fresh 32-character token only when the bind
// address is not loopback and the token is absent or empty. A token of spaces counts as set. The
// loopback test here matches isLoopbackHost, so a name starting with "127." still gets a token.
TEST(APIAccessPolicyToken, EnsuringAddsOneOnlyForReachableAPIWithoutToken) {
    struct Row {
        const char* name;
        const char* bindAddress;
        std::optional<std::string> token;
        bool addsToken;
    };
    const Row rows[] = {
        {"any address, no token", "0.0.0.0", std::nullopt, true},
        {"any address, empty token", "0.0.0.0", "", true},
        {"LAN address, no token", "192.168.1.5", std::nullopt, true},
        {"name beginning with 127.", "127.example", std::nullopt, true},
        {"any address with token", "0.0.0.0", "keep-me", false},
        {"token of spaces counts", "0.0.0.0", "   ", false},
        {"localhost any case with spaces", "  LocalHost ", std::nullopt, false},
        {"bracketed ::1", "[::1]", std::nullopt, false},
        {"127.0.0.2", "127.0.0.2", std::nullopt, false},
        {"loopback keeps its token", "127.0.0.1", "kept", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ServerConfiguration configuration;
        configuration.apiBindAddress = row.bindAddress;
        configuration.apiToken = row.token;
        auto ensured = APIAccessPolicy::ensuringToken(configuration);
        if (!row.addsToken) {
            EXPECT_EQ(ensured, configuration);
            continue;
        }
        ASSERT_TRUE(ensured.apiToken);
        EXPECT_EQ(ensured.apiToken->size(), 32u);
        // The original token is put back, so the comparison checks that no other field changed.
        ensured.apiToken = configuration.apiToken;
        EXPECT_EQ(ensured, configuration) << "only the token changes";
    }
}

} // namespace
} // namespace postlark
