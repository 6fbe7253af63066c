// SenderAddressTest.cpp - what "Copy Sender Address" copies from a message's From or envelope sender.
#include "inbox/SenderAddress.hpp"

#include "model/EmailMessage.hpp"

#include <QString>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace postlark {
namespace {

// Table test for senderAddress. Each row sets an optional From header and an envelope sender, then
// names the exact text expected. The header is stored under the mixed-case key "fROM", so the
// lookup must ignore case. The rows cover text between angle brackets taken as written, including
// inner spaces; bracket-free text trimmed of spaces and tabs but not of line breaks; and a '>'
// before '<' left alone. They also cover brackets inside quoted names, escaped quotes and nested
// comments, and a trimmed envelope sender returned when no From header exists.
TEST(SenderAddress, BracketsTrimmingAndQuotedNames) {
    struct Row {
        std::string name;
        std::optional<std::string> from;
        std::string envelope;
        QString expected;
    };
    const std::vector<Row> rows = {
        {"name and address", "Ann Lee <ann@example.com>", "", "ann@example.com"},
        {"spaces inside the brackets kept", "Ann < a b >", "", " a b "},
        {"no brackets, trimmed", " \tplain@example.com \t", "", "plain@example.com"},
        {"line breaks are not trimmed", "\nplain@example.com ", "", "\nplain@example.com"},
        {"> before <", "a > b <c", "", "a > b <c"},
        {"adjacent brackets", "Ann <>", "", ""},
        {"no From, empty envelope", std::nullopt, "", ""},
        {"no From, envelope sender", std::nullopt, " env@example.com", "env@example.com"},
        {"< in a quoted name", "\"Smith <ops>\" <jo@example.com>", "", "jo@example.com"},
        {"< in an escaped quoted name", "\"a \\\" <x>\" <jo@example.com>", "", "jo@example.com"},
        {"< in a comment", "(Smith <ops>) jo@example.com", "", "jo@example.com"},
        {"< in a nested comment", "(a (b) <c>) <jo@example.com>", "", "jo@example.com"},
        {"quoted, nothing to parse", "\"Smith <ops>\"", "", "ops"},
        {"quote after the <", "Smith <ops> \"x\"", "", "ops"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EmailMessage message;
        // With no From in the row the headers stay empty, which sends the lookup to the envelope
        // sender.
        if (row.from)
            message.headers = {{"fROM", *row.from}};
        message.envelopeFrom = row.envelope;
        EXPECT_EQ(senderAddress(message), row.expected);
    }
}

} // namespace
} // namespace postlark
