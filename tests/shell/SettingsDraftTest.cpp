// SettingsDraftTest.cpp - the draft's refusals, port texts, and the agent URLs and command.
#include "shell/SettingsDraft.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace postlark {
namespace {

// One row: a bind address, port and token going in, and the base URL and agent command expected
// out; nullopt in both outputs means the address is refused.
struct AgentCase {
    std::string name;
    std::string apiBindAddress;
    std::int64_t apiPort;
    std::optional<std::string> token;
    std::optional<std::string> baseURL;
    std::optional<std::string> command;
};

// Names the row in gtest's failure output, with the address in brackets so blanks in it stay
// visible.
void PrintTo(const AgentCase& row, std::ostream* out) {
    *out << row.name << " [" << row.apiBindAddress << "]";
}

// Only the fields the agent helpers read are set; the rest keep ServerConfiguration's defaults.
ServerConfiguration draftOf(const AgentCase& row) {
    ServerConfiguration draft;
    draft.apiBindAddress = row.apiBindAddress;
    draft.apiPort = row.apiPort;
    draft.apiToken = row.token;
    return draft;
}

// The fixed start of every accepted command; the URL and the optional header follow it.
const std::string prefix = "claude mcp add --transport http postlark ";
// A 32-character token made only of letters, digits, '-' and '_', none of which the shell treats
// specially.
const std::string token = "AbC-_0123456789abcdefghijklmnopq";

class AgentConnection : public ::testing::TestWithParam<AgentCase> {};

TEST_P(AgentConnection, URLsAndCommand) {
    const AgentCase& row = GetParam();
    EXPECT_EQ(SettingsDraft::agentBaseURL(draftOf(row)), row.baseURL);
    EXPECT_EQ(SettingsDraft::agentCommand(draftOf(row)), row.command);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AgentConnection,
    ::testing::Values(
        AgentCase{"Defaults", "127.0.0.1", 8025, std::nullopt, "http://127.0.0.1:8025",
                  prefix + "http://127.0.0.1:8025/mcp"},
        AgentCase{"AllInterfaces", "0.0.0.0", 8025, std::nullopt, "http://127.0.0.1:8025",
                  prefix + "http://127.0.0.1:8025/mcp"},
        AgentCase{"IPv6Unspecified", "::", 8025, std::nullopt, "http://127.0.0.1:8025",
                  prefix + "http://127.0.0.1:8025/mcp"},
        AgentCase{"IPv6UnspecifiedBracketed", "[::]", 8025, std::nullopt, "http://127.0.0.1:8025",
                  prefix + "http://127.0.0.1:8025/mcp"},
        AgentCase{"Empty", "", 8025, std::nullopt, "http://127.0.0.1:8025",
                  prefix + "http://127.0.0.1:8025/mcp"},
        AgentCase{"IPv6Loopback", "::1", 8025, std::nullopt, "http://[::1]:8025",
                  prefix + "'http://[::1]:8025/mcp'"},
        AgentCase{"IPv6LoopbackBracketed", "[::1]", 8025, std::nullopt, "http://[::1]:8025",
                  prefix + "'http://[::1]:8025/mcp'"},
        AgentCase{"LANAddressAndPort", "192.168.1.20", 9000, std::nullopt, "http://192.168.1.20:9000",
                  prefix + "http://192.168.1.20:9000/mcp"},
        AgentCase{"LinkLocalGetsBrackets", "fe80::1", 8025, std::nullopt, "http://[fe80::1]:8025",
                  prefix + "'http://[fe80::1]:8025/mcp'"},
        AgentCase{"LinkLocalBracketed", "[fe80::1]", 8025, std::nullopt, "http://[fe80::1]:8025",
                  prefix + "'http://[fe80::1]:8025/mcp'"},
        AgentCase{"HostNameKeepsCaseAndLosesBlanks", " \tLOCALHOST ", 8025, std::nullopt,
                  "http://LOCALHOST:8025", prefix + "http://LOCALHOST:8025/mcp"},
        AgentCase{"BlankInside", "a b", 8025, std::nullopt, std::nullopt, std::nullopt},
        AgentCase{"UserInfo", "x@evil.example", 8025, token, std::nullopt, std::nullopt},
        AgentCase{"Path", "h/p", 8025, token, std::nullopt, std::nullopt},
        AgentCase{"ZoneID", "fe80::1%eth0", 8025, std::nullopt, std::nullopt, std::nullopt},
        AgentCase{"GeneratedTokenInDoubleQuotes", "127.0.0.1", 8025, token, "http://127.0.0.1:8025",
                  prefix + "http://127.0.0.1:8025/mcp --header \"Authorization: Bearer " + token + "\""},
        AgentCase{"EmptyTokenAddsNoHeader", "127.0.0.1", 8025, std::string(), "http://127.0.0.1:8025",
                  prefix + "http://127.0.0.1:8025/mcp"},
        AgentCase{"OddTokenInSingleQuotes", "127.0.0.1", 8025, std::string("it's $HOME"),
                  "http://127.0.0.1:8025",
                  prefix + "http://127.0.0.1:8025/mcp --header 'Authorization: Bearer it'\\''s $HOME'"}),
    [](const auto& info) { return info.param.name; });

/// Runs `command` through sh with its first word replaced by printf '%s\n', so the shell prints back
/// every argument it would pass, one a line.
std::vector<std::string> argumentsAsTheShellSeesThem(const std::string& command) {
    // Keeps everything from the first space, so 'a b c' becomes printf '%s\n' b c and the
    // command's first word never runs.
    const std::string script = "printf '%s\\n'" + command.substr(command.find(' '));
    // The script goes in as one argument, quoted for the outer shell that popen starts.
    FILE* pipe = ::popen(("sh -c " + SettingsDraft::shellWord(script)).c_str(), "r");
    std::vector<std::string> lines;
    // If popen failed, the empty list returned here fails the caller's comparison.
    if (!pipe)
        return lines;
    std::string line;
    // Splits the output at each newline; printf ends every argument with one, so no text is left
    // over in line at the end.
    for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe)) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    // pclose returns sh's exit status, so a nonzero value means the script itself failed.
    EXPECT_EQ(::pclose(pipe), 0);
    return lines;
}

// Runs each command through a real sh to check that the quoting pinned as text above also yields
// the intended words, for tokens containing quotes, $, backquotes, backslashes, $(...), ~ and =.
TEST(AgentCommand, TheShellPassesTheIntendedArguments) {
    struct Row {
        std::string apiBindAddress;
        std::optional<std::string> token;
        std::string url;
    };
    for (const Row& row : std::vector<Row>{
             {"127.0.0.1", std::nullopt, "http://127.0.0.1:8025/mcp"},
             {"::1", std::nullopt, "http://[::1]:8025/mcp"},
             {"fe80::1", token, "http://[fe80::1]:8025/mcp"},
             {"[fe80::1]", token, "http://[fe80::1]:8025/mcp"},
             {"LOCALHOST", std::string("a'b$c`d\"e\\f"), "http://LOCALHOST:8025/mcp"},
             {"host.example", std::string("$(id) ~x =y"), "http://host.example:8025/mcp"},
         }) {
        SCOPED_TRACE(row.apiBindAddress);
        ServerConfiguration draft;
        draft.apiBindAddress = row.apiBindAddress;
        draft.apiToken = row.token;
        // The port is left at ServerConfiguration's default, which the expected URLs show as 8025.
        const auto command = SettingsDraft::agentCommand(draft);
        ASSERT_TRUE(command.has_value());
        // The first word was swapped for printf, so the expected list starts with the command's
        // second word.
        std::vector<std::string> expected{"mcp", "add", "--transport", "http", "postlark", row.url};
        if (row.token) {
            expected.push_back("--header");
            expected.push_back("Authorization: Bearer " + *row.token);
        }
        EXPECT_EQ(argumentsAsTheShellSeesThem(*command), expected);
    }
}

// One draft: the two ports and the API address, plus the first refusal expected, or nullopt when
// the draft is accepted.
struct RefusalCase {
    std::string name;
    std::int64_t port;
    std::int64_t apiPort;
    std::string apiBindAddress;
    std::optional<SettingsDraft::Refusal> refusal;
};

void PrintTo(const RefusalCase& row, std::ostream* out) {
    *out << row.name;
}

class DraftRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Only the first failing check is reported, so each row breaks one field or, in PortCheckedFirst,
// all of them.
TEST_P(DraftRefusal, FirstFailingCheck) {
    const RefusalCase& row = GetParam();
    ServerConfiguration draft;
    draft.port = row.port;
    draft.apiPort = row.apiPort;
    draft.apiBindAddress = row.apiBindAddress;
    EXPECT_EQ(SettingsDraft::refusal(draft), row.refusal);
}

using Refusal = SettingsDraft::Refusal;

// The rows show the order and the ranges: port is checked before apiPort, then a blank address,
// then the address's form; 1 and 65535 are accepted, while 0, 65536 and -1 are not; the address is
// trimmed first, so ' [::1]\t' passes and ' \t ' counts as blank; 'x' counts as well formed.
INSTANTIATE_TEST_SUITE_P(
    Rows, DraftRefusal,
    ::testing::Values(RefusalCase{"Defaults", 1025, 8025, "127.0.0.1", std::nullopt},
                      RefusalCase{"Bounds", 1, 65535, "x", std::nullopt},
                      RefusalCase{"PortZero", 0, 8025, "127.0.0.1", Refusal::port},
                      RefusalCase{"PortTooLarge", 65536, 8025, "127.0.0.1", Refusal::port},
                      RefusalCase{"APIPortNegative", 1025, -1, "127.0.0.1", Refusal::apiPort},
                      RefusalCase{"BlankAPIAddress", 1025, 8025, " \t ", Refusal::apiBindAddress},
                      RefusalCase{"BracketedIPv6WithBlanks", 1025, 8025, " [::1]\t", std::nullopt},
                      RefusalCase{"MalformedAPIAddress", 1025, 8025, "x@evil.example",
                                  Refusal::apiBindAddressForm},
                      RefusalCase{"PortCheckedFirst", 0, 0, "", Refusal::port}),
    [](const auto& info) { return info.param.name; });

// Only an unsigned run of digits whose value is 1 to 65535 gives a port; leading zeros are
// allowed, so '00080' is 80, while a blank, a sign, a comma or an out-of-range value gives
// nullopt.
TEST(SettingsDraftPort, ReadsOnlyDigitsFromOneTo65535) {
    struct Row {
        std::string text;
        std::optional<std::int64_t> port;
    };
    for (const Row& row : std::vector<Row>{{"1025", 1025},
                                           {"1", 1},
                                           {"65535", 65535},
                                           {"00080", 80},
                                           {"0", std::nullopt},
                                           {"65536", std::nullopt},
                                           {"70000", std::nullopt},
                                           {"", std::nullopt},
                                           {" 25", std::nullopt},
                                           {"+25", std::nullopt},
                                           {"2,5", std::nullopt},
                                           {"123456", std::nullopt}}) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(SettingsDraft::parsePort(row.text), row.port);
    }
}

} // namespace
} // namespace postlark
