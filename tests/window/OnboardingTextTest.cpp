// OnboardingTextTest.cpp - the first-run card's endpoint line and example configurations, exactly.
#include "window/OnboardingText.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace postlark {
namespace {

// A row holds the configuration to format, plus the host and the full endpoint line expected from
// it.
struct EndpointRow {
    const char* name;
    std::string bindAddress;
    std::int64_t port;
    QString host;
    QString endpoint;
};

void PrintTo(const EndpointRow& row, std::ostream* out) {
    *out << row.name;
}

class OnboardingEndpointTest : public ::testing::TestWithParam<EndpointRow> {};

// Every snippet must contain the displayed host and the port, so the snippets always agree with
// the endpoint line.
TEST_P(OnboardingEndpointTest, ReplacesOnlyUnconnectableAddresses) {
    const EndpointRow& row = GetParam();
    ServerConfiguration configuration;
    configuration.bindAddress = row.bindAddress;
    configuration.port = row.port;
    EXPECT_EQ(OnboardingText::displayHost(configuration), row.host);
    EXPECT_EQ(OnboardingText::endpointLine(configuration), row.endpoint);
    for (OnboardingSnippet snippet : allOnboardingSnippets) {
        const QString text = OnboardingText::snippetText(snippet, configuration);
        EXPECT_TRUE(text.contains(row.host)) << rawValue(snippet);
        EXPECT_TRUE(text.contains(QString::number(row.port))) << rawValue(snippet);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OnboardingEndpointTest,
    ::testing::Values(EndpointRow{"Default", "127.0.0.1", 1025, "127.0.0.1", "127.0.0.1:1025"},
                      EndpointRow{"AnyAddress", "0.0.0.0", 2525, "127.0.0.1", "127.0.0.1:2525"},
                      EndpointRow{"Empty", "", 2525, "127.0.0.1", "127.0.0.1:2525"},
                      EndpointRow{"IPv6AnyAsStored", "::", 1025, "::", ":::1025"},
                      EndpointRow{"LanAddress", "192.168.1.20", 1025, "192.168.1.20", "192.168.1.20:1025"},
                      EndpointRow{"NotTrimmed", " localhost", 10025, " localhost", " localhost:10025"},
                      EndpointRow{"NoGrouping", "127.0.0.1", 65535, "127.0.0.1", "127.0.0.1:65535"}),
    [](const ::testing::TestParamInfo<EndpointRow>& info) { return std::string(info.param.name); });

struct SnippetRow {
    const char* name;
    OnboardingSnippet snippet;
    QString text;
};

void PrintTo(const SnippetRow& row, std::ostream* out) {
    *out << row.name;
}

class OnboardingSnippetTest : public ::testing::TestWithParam<SnippetRow> {};

TEST_P(OnboardingSnippetTest, WritesTheFrameworksSettingsWithoutATrailingLineFeed) {
    ServerConfiguration configuration;
    configuration.bindAddress = "0.0.0.0";
    configuration.port = 2525;
    EXPECT_EQ(OnboardingText::snippetText(GetParam().snippet, configuration), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OnboardingSnippetTest,
    ::testing::Values(SnippetRow{"Laravel", OnboardingSnippet::laravel,
                                 "MAIL_MAILER=smtp\nMAIL_HOST=127.0.0.1\nMAIL_PORT=2525\n"
                                 "MAIL_USERNAME=myapp\nMAIL_PASSWORD=wombat"},
                      SnippetRow{"Nodemailer", OnboardingSnippet::nodemailer,
                                 "nodemailer.createTransport({\n  host: \"127.0.0.1\",\n  port: 2525,\n"
                                 "  auth: { user: \"myapp\", pass: \"wombat\" }\n})"},
                      SnippetRow{"Rails", OnboardingSnippet::rails,
                                 "config.action_mailer.smtp_settings = {\n  address: \"127.0.0.1\",\n"
                                 "  port: 2525,\n  user_name: \"myapp\",\n  password: \"wombat\"\n}"}),
    [](const ::testing::TestParamInfo<SnippetRow>& info) { return std::string(info.param.name); });

// Raw values must match exactly: a change of case or a trailing space gives nullopt. The list
// starts with laravel and ends with rails.
TEST(OnboardingSnippetKindTest, RawValuesAreExactAndInDeclarationOrder) {
    EXPECT_EQ(onboardingSnippetFromRawValue("Nodemailer"), OnboardingSnippet::nodemailer);
    EXPECT_EQ(onboardingSnippetFromRawValue("nodemailer"), std::nullopt);
    EXPECT_EQ(onboardingSnippetFromRawValue("Rails "), std::nullopt);
    EXPECT_EQ(allOnboardingSnippets.front(), OnboardingSnippet::laravel);
    EXPECT_EQ(allOnboardingSnippets.back(), OnboardingSnippet::rails);
}

} // namespace
} // namespace postlark
