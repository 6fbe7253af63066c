// APIAccessPolicyLoopbackTest.cpp - the loopback test on host texts and the API token generator.
#include "api/APIAccessPolicy.hpp"

#include <gtest/gtest.h>

#include <set>

namespace postlark {
namespace {

TEST(APIAccessPolicy, LoopbackHosts) {
    struct Row {
        const char* host;
        bool loopback;
    };
    const Row rows[] = {
        {"localhost", true},
        {" localhost ", true},
        {"\tLOCALHOST\xC2\xA0", true}, // tab and no-break space around
        {"LOCALHOST", true},
        {"::1", true},
        {"[::1]", true},
        {"[[::1]]", true},
        {"127.0.0.1", true},
        {"127.0.0.2", true},
        {"127.255.255.255", true},
        // Only numeric addresses count: a name could resolve anywhere.
        {"127.example", false},
        {"127.0.0.1.example", false},
        {"127.1.2", false},
        {"127.0.0.256", false},
        {"127.0.0.", false},
        {"127", false},
        {"localhost.example", false},
        {"\nlocalhost", false}, // line breaks are not trimmed
        {"0.0.0.0", false},
        {"::", false},
        {"10.0.0.1", false},
        {"128.0.0.1", false},
        {"", false},
        {"[]", false},
    };
    for (const auto& row : rows) {
        // The host is quoted so that blanks around it are visible in a failure message.
        SCOPED_TRACE(testing::Message() << '"' << row.host << '"');
        EXPECT_EQ(APIAccessPolicy::isLoopbackHost(row.host), row.loopback);
    }
}

// Each of 200 tokens is checked for length and alphabet, and all of them must differ.
TEST(APIAccessPolicy, TokensAreFreshURLSafeAndThirtyTwoLong) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        auto token = generateAPIToken();
        ASSERT_EQ(token.size(), 32u) << token;
        for (char c : token) {
            // Only letters, digits, '-' and '_' may appear.
            bool urlSafe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_';
            EXPECT_TRUE(urlSafe) << token;
        }
        seen.insert(token);
    }
    // 200 distinct entries means no token repeated.
    EXPECT_EQ(seen.size(), 200u);
}

} // namespace
} // namespace postlark
