// SMTPServerHandlerTest.cpp - the SMTP dialogue as tables of client lines and expected replies.
#include "smtp/SMTPServerHandler.hpp"

#include "smtp/SMTPLineDecoder.hpp"
#include "text/Base64.hpp"

#include "support/MessageData.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace postlark {
namespace {


using namespace std::string_literals;

/// One client line (as the decoder hands it over, line end removed) and the exact reply bytes.
struct Step {
    // The exact bytes the handler writes for this line, replies from completeMessage included.
    // Empty means no reply, as for lines inside DATA.
    std::string line;
    std::string replies;
};

// Expected Submission fields. raw is the message body with each line ended by CRLF. mailbox is the
// name derived from the AUTH identity, or "anonymous".
struct Stored {
    std::string raw;
    std::string envelopeFrom;
    std::vector<std::string> recipients;
    std::string mailbox;
};

struct Transcript {
    const char* name;
    std::vector<Step> steps;
    /// The submissions the dialogue hands to the store, in order.
    std::vector<Stored> stored;
    /// Outcomes reported for the submissions in turn (missing entries: stored).
    std::vector<bool> storeOutcomes = {};
    // Whether the last step must leave out.close set. Any step after a close fails the test.
    bool closes = false;
};

void PrintTo(const Transcript& t, std::ostream* os) {
    *os << t.name;
}

// Shared reply strings reused by many transcripts below.
const std::string ok = "250 OK\r\n";
const std::string dataGo = "354 End data with <CR><LF>.<CR><LF>\r\n";
const std::string accepted = "250 Message accepted\r\n";
const std::string authOK = "235 Authentication successful\r\n";
const std::string tooBig = "552 Message size exceeds fixed maximum message size\r\n";

/// MAIL, RCPT and DATA with their replies.
std::vector<Step> envelope(const std::string& from = "<a@example.com>",
                           const std::string& to = "<b@example.com>") {
    // A full envelope ending in the 354 prompt, so callers only append the data lines and the
    // final dot.
    return {{"MAIL FROM:" + from, ok}, {"RCPT TO:" + to, ok}, {"DATA", dataGo}};
}

std::vector<Step> concat(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// EmptySenderStored: "<>" gives an empty envelopeFrom. MailSyntax: one space before "<", case and
// parameters are accepted, but a missing "<", or two spaces before FROM, is rejected. A recipient
// given twice is kept twice. DotUnstuffing: ".." becomes "." and "..." becomes "..", while ".x"
// and " ." stay, and "cr\r" loses its CR. CommandsAreRepairedText: the 0xE9 byte in a command
// turns into EF BF BD, while data bytes stay as sent.
std::vector<Transcript> transcripts() {
    // AuthPlainWithoutNul uses the whole decoded text as the user. AuthLogin answers 235 to any
    // second line. AuthClearsSender: AUTH drops an earlier MAIL but keeps recipients, so DATA
    // still finds no sender. HostileUserNames: ".." maps to anonymous and "../x" to "_x".
    // StoreFailure: a false store outcome gives 451 and ends the transaction, so DATA then needs
    // MAIL again.
    return {
        {"GreetingCommands",
         {{"ehlo client.example", "250-Postlark\r\n250 AUTH PLAIN LOGIN\r\n"},
          {"HELO", "250 Postlark\r\n"},
          {"NOOP whatever", ok},
          {"RSET", "250 Reset\r\n"},
          {"", "500 Command unrecognized\r\n"},
          {"   \t", "500 Command unrecognized\r\n"},
          {"VRFY someone", "502 Command not implemented\r\n"},
          {"STARTTLS", "502 Command not implemented\r\n"}},
         {}},
        {"EmptySenderStored",
         concat({envelope("<>"), {{"Subject: x", ""}, {"", ""}, {"body", ""}, {".", accepted}}}),
         {{"Subject: x\r\n\r\nbody\r\n", "", {"b@example.com"}, "anonymous"}}},
        {"MailSyntax",
         {{"MAIL FROM: a@example.com", "501 Invalid address\r\n"},
          {"MAIL FROM:>a@example.com<", "501 Invalid address\r\n"},
          {"MAIL TO:<a@example.com>", "501 Syntax: MAIL FROM:<address>\r\n"},
          {"MAIL  FROM:<a@example.com>", "501 Syntax: MAIL FROM:<address>\r\n"},
          {"RCPT FROM:<a@example.com>", "501 Syntax: RCPT TO:<address>\r\n"},
          {"RCPT TO:b@example.com", "501 Invalid address\r\n"},
          {"mail from: <Sender@Example.com> SIZE=100 BODY=8BITMIME", ok},
          {"rcpt to:<X@Example.com>", ok},
          {"RCPT TO:<X@Example.com>", ok},
          {"DATA", dataGo},
          {"hi", ""},
          {".", accepted}},
         {{"hi\r\n", "Sender@Example.com", {"X@Example.com", "X@Example.com"}, "anonymous"}}},
        {"RcptBeforeMailIsForgotten",
         {{"RCPT TO:<b@example.com>", ok},
          {"MAIL FROM:<a@example.com>", ok},
          {"DATA", "503 RCPT command required\r\n"}},
         {}},
        {"DataWithoutMail", {{"RCPT TO:<b@example.com>", ok}, {"DATA", "503 MAIL command required\r\n"}}, {}},
        {"EhloKeepsTransaction",
         {{"MAIL FROM:<a@example.com>", ok},
          {"EHLO again", "250-Postlark\r\n250 AUTH PLAIN LOGIN\r\n"},
          {"RCPT TO:<b@example.com>", ok},
          {"DATA", dataGo},
          {".", accepted}},
         {{"", "a@example.com", {"b@example.com"}, "anonymous"}}},
        {"DotUnstuffingAndLineEnds",
         concat({envelope(),
                 {{"..", ""}, {"...", ""}, {".x", ""}, {" .", ""}, {"cr\r", ""}, {"", ""}, {".", accepted}}}),
         {{".\r\n..\r\n.x\r\n .\r\ncr\r\n\r\n", "a@example.com", {"b@example.com"}, "anonymous"}}},
        {"DataBytesKeptExactly",
         concat({envelope(), {{"Subject: Caf\xE9", ""}, {"\xFF\xFE\x80 raw\x00z"s, ""}, {".", accepted}}}),
         {{"Subject: Caf\xE9\r\n\xFF\xFE\x80 raw\x00z\r\n"s,
           "a@example.com",
           {"b@example.com"},
           "anonymous"}}},
        {"CommandsAreRepairedText",
         concat({envelope("<caf\xE9@example.com>"), {{".", accepted}}}),
         {{"", "caf\xEF\xBF\xBD@example.com", {"b@example.com"}, "anonymous"}}},
        {"AuthPlainInitialResponse",
         concat({{{"AUTH PLAIN " + encodeBase64("\0alice\0secret"s), authOK}}, envelope(), {{".", accepted}}}),
         {{"", "a@example.com", {"b@example.com"}, "alice"}}},
        {"AuthPlainAfterPrompt",
         concat({{{"auth plain", "334\r\n"}, {encodeBase64("\0alice\0secret"s), authOK}},
                 envelope(),
                 {{".", accepted}}}),
         {{"", "a@example.com", {"b@example.com"}, "alice"}}},
        {"AuthPlainWithoutNul",
         concat({{{"AUTH PLAIN " + encodeBase64("carol"), authOK}}, envelope(), {{".", accepted}}}),
         {{"", "a@example.com", {"b@example.com"}, "carol"}}},
        {"AuthPlainEmptyIdentityIsAnonymous",
         concat({{{"AUTH PLAIN " + encodeBase64("\0\0pw"s), authOK}}, envelope(), {{".", accepted}}}),
         {{"", "a@example.com", {"b@example.com"}, "anonymous"}}},
        {"AuthPlainUndecodable",
         {{"AUTH PLAIN abc", "535 Authentication failed\r\n"},
          {"AUTH PLAIN", "334\r\n"},
          {"ab=c", "535 Authentication failed\r\n"},
          {"NOOP", ok}},
         {}},
        {"AuthLogin",
         concat({{{"AUTH LOGIN", "334 VXNlcm5hbWU6\r\n"},
                  {encodeBase64("bob"), "334 UGFzc3dvcmQ6\r\n"},
                  {"not even base64!", authOK}},
                 envelope(),
                 {{".", accepted}}}),
         {{"", "a@example.com", {"b@example.com"}, "bob"}}},
        {"AuthLoginInitialResponse",
         concat({{{"AUTH login " + encodeBase64("dave"), "334 UGFzc3dvcmQ6\r\n"}, {"", authOK}},
                 envelope(),
                 {{".", accepted}}}),
         {{"", "a@example.com", {"b@example.com"}, "dave"}}},
        {"AuthLoginBadUsername",
         {{"AUTH LOGIN", "334 VXNlcm5hbWU6\r\n"},
          {"abc", "535 Authentication failed\r\n"},
          {"AUTH LOGIN " + encodeBase64("\xFF"), "535 Authentication failed\r\n"},
          {"NOOP", ok}},
         {}},
        {"AuthMechanisms",
         {{"AUTH", "501 AUTH mechanism required\r\n"},
          {"AUTH CRAM-MD5", "504 AUTH mechanism not supported\r\n"},
          {"AUTH  PLAIN  " + encodeBase64("\0eve\0x"s), authOK}},
         {}},
        {"AuthClearsSender",
         {{"MAIL FROM:<a@example.com>", ok},
          {"AUTH PLAIN " + encodeBase64("\0alice\0pw"s), authOK},
          {"RCPT TO:<b@example.com>", ok},
          {"DATA", "503 MAIL command required\r\n"}},
         {}},
        {"RsetKeepsUser",
         concat({{{"AUTH PLAIN " + encodeBase64("\0alice\0pw"s), authOK},
                  {"MAIL FROM:<x@example.com>", ok},
                  {"RSET", "250 Reset\r\n"},
                  {"DATA", "503 MAIL command required\r\n"}},
                 envelope(),
                 {{".", accepted}}}),
         {{"", "a@example.com", {"b@example.com"}, "alice"}}},
        {"HostileUserNames",
         concat({{{"AUTH PLAIN " + encodeBase64("\0..\0pw"s), authOK}},
                 envelope(),
                 {{".", accepted}},
                 {{"AUTH PLAIN " + encodeBase64("\0../x\0pw"s), authOK}},
                 envelope(),
                 {{".", accepted}}}),
         {{"", "a@example.com", {"b@example.com"}, "anonymous"},
          {"", "a@example.com", {"b@example.com"}, "_x"}}},
        {"StoreFailureThenNextMessage",
         concat({envelope(),
                 {{"one", ""}, {".", "451 Temporary failure\r\n"}, {"DATA", "503 MAIL command required\r\n"}},
                 envelope(),
                 {{"two", ""}, {".", accepted}}}),
         {{"one\r\n", "a@example.com", {"b@example.com"}, "anonymous"},
          {"two\r\n", "a@example.com", {"b@example.com"}, "anonymous"}},
         {false, true}},
        {"Quit", {{"QUIT", "221 Bye\r\n"}}, {}, {}, true},
    };
}

class SMTPDialogue : public ::testing::TestWithParam<Transcript> {};

// Replays one transcript against a fresh handler, after checking the greeting.
TEST_P(SMTPDialogue, RepliesAndSubmissions) {
    const Transcript& transcript = GetParam();
    SMTPServerHandler handler;
    SMTPServerHandler::Output greeting;
    handler.connectionOpened(greeting);
    EXPECT_EQ(greeting.replies, "220 Postlark SMTP ready\r\n");

    std::vector<SMTPServerHandler::Submission> submissions;
    bool closed = false;
    for (const Step& step : transcript.steps) {
        SCOPED_TRACE("line: " + step.line);
        ASSERT_FALSE(closed) << "line after the connection closed";
        SMTPServerHandler::Output out;
        // Every line goes through processLine, even inside DATA, which matches how the decoder
        // delivers them.
        handler.processLine(step.line, out);
        // A submission is stored at once. Its outcome, taken from storeOutcomes or true when
        // missing, goes to completeMessage on the same Output, so the final dot's step expects the
        // 250 or 451 reply.
        if (out.submission) {
            const std::size_t index = submissions.size();
            submissions.push_back(std::move(*out.submission));
            const bool stored =
                index < transcript.storeOutcomes.size() ? transcript.storeOutcomes[index] : true;
            handler.completeMessage(stored, out);
        }
        EXPECT_EQ(out.replies, step.replies);
        // Checked before the next step runs, so any line sent after QUIT is an error.
        closed = out.close;
    }
    EXPECT_EQ(closed, transcript.closes);
    ASSERT_EQ(submissions.size(), transcript.stored.size());
    for (std::size_t i = 0; i < submissions.size(); ++i) {
        SCOPED_TRACE("submission " + std::to_string(i));
        EXPECT_EQ(submissions[i].raw, transcript.stored[i].raw);
        EXPECT_EQ(submissions[i].envelopeFrom, transcript.stored[i].envelopeFrom);
        EXPECT_EQ(submissions[i].recipients, transcript.stored[i].recipients);
        EXPECT_EQ(submissions[i].mailbox, transcript.stored[i].mailbox);
    }
}

INSTANTIATE_TEST_SUITE_P(Transcripts, SMTPDialogue, ::testing::ValuesIn(transcripts()),
                         [](const ::testing::TestParamInfo<Transcript>& info) {
                             return std::string(info.param.name);
                         });

// decodePlainUsername takes the base64 text of an AUTH PLAIN response. An authorization identity
// before the first NUL is ignored, text without a NUL is the username, and nullopt means
// undecodable or not UTF-8.
TEST(SMTPDialoguePlainUsername, Fields) {
    struct Row {
        std::string decoded;
        std::optional<std::string> username;
    };
    const std::vector<Row> rows = {
        {"\0user\0pass"s, "user"},
        {"authz\0user\0pass"s, "user"},
        {"whole"s, "whole"},
        {"\0\0pass"s, ""},
        {"\0\xFF\0pass"s, std::nullopt}, // identity not UTF-8, and neither is the whole
        {"\xC3\xA9l\xC3\xA8ve"s, "\xC3\xA9l\xC3\xA8ve"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.decoded);
        EXPECT_EQ(SMTPServerHandler::decodePlainUsername(encodeBase64(row.decoded)), row.username);
    }
    // The same text as the padded form of the string two lines down, with CRLF and spaces
    // inserted. Characters outside the base64 alphabet are skipped rather than rejected.
    EXPECT_EQ(SMTPServerHandler::decodePlainUsername("AHVz\r\nZXIA cGFz cw=="), "user")
        << "non-alphabet skipped";
    // Missing "=" padding and an "=" before the end are both rejected.
    EXPECT_EQ(SMTPServerHandler::decodePlainUsername("AHVzZXIAcGFzcw"), std::nullopt) << "unpadded";
    EXPECT_EQ(SMTPServerHandler::decodePlainUsername("AH=zZXIAcGFzcw=="), std::nullopt) << "padding inside";
}

/// Drives the handler the way the session does: decoder limit from the handler, lines or overflows.
class DecodedDialogue {
public:
    // The greeting is left in out.replies, so the first feed() also returns "220 ..." ahead of its
    // own replies. The tests ignore that first result.
    DecodedDialogue() { handler.connectionOpened(out); }

    // Returns the replies to everything appended so far and empties the buffer for the next call.
    std::string feed(std::string_view bytes) {
        decoder.append(bytes);
        for (;;) {
            // Reset before every next(), because a line can switch the handler between command and
            // DATA mode. The line taken next must be cut to that mode's limit.
            decoder.setLimit(handler.lineLimit());
            const auto event = decoder.next();
            if (event.kind == SMTPLineDecoder::Kind::needMore)
                break;
            if (event.kind == SMTPLineDecoder::Kind::tooLong)
                handler.lineTooLong(out);
            else
                handler.processLine(event.bytes, out);
            // reset() is needed: a leftover submission would be taken again after the next line.
            // Every message is reported stored.
            if (out.submission) {
                submissions.push_back(std::move(*out.submission));
                out.submission.reset();
                handler.completeMessage(true, out);
            }
        }
        return std::exchange(out.replies, std::string());
    }

    SMTPServerHandler handler;
    SMTPLineDecoder decoder;
    SMTPServerHandler::Output out;
    std::vector<SMTPServerHandler::Submission> submissions;
};

using postlark::testing::messageOfSize;

// Sends DATA text of exactly maximumMessageSize bytes. No reply may arrive before the dot, and raw
// must equal the data byte for byte.
TEST(SMTPDialogueSizeLimit, ExactlyTheMaximumIsStored) {
    DecodedDialogue dialogue;
    dialogue.feed("MAIL FROM:<a@example.com>\r\nRCPT TO:<b@example.com>\r\nDATA\r\n");
    const std::string data = messageOfSize(SMTPServerHandler::maximumMessageSize);
    EXPECT_EQ(dialogue.feed(data), "");
    EXPECT_EQ(dialogue.feed(".\r\n"), accepted);
    ASSERT_EQ(dialogue.submissions.size(), 1u);
    EXPECT_EQ(dialogue.submissions[0].raw.size(), SMTPServerHandler::maximumMessageSize);
    EXPECT_TRUE(dialogue.submissions[0].raw == data);
}

TEST(SMTPDialogueSizeLimit, OneByteMoreGets552OnceThenTheConnectionWorks) {
    DecodedDialogue dialogue;
    dialogue.feed("AUTH PLAIN " + encodeBase64("\0alice\0pw"s) + "\r\n");
    dialogue.feed("MAIL FROM:<a@example.com>\r\nRCPT TO:<b@example.com>\r\nDATA\r\n");
    // maximumMessageSize - 2 bytes plus "x\r\n" is one byte over, and the ASSERT confirms that
    // count.
    const std::string data = messageOfSize(SMTPServerHandler::maximumMessageSize - 2) + "x\r\n";
    ASSERT_EQ(data.size(), SMTPServerHandler::maximumMessageSize + 1);
    // The 552 comes while the data is still arriving, not at the final dot.
    EXPECT_EQ(dialogue.feed(data), tooBig);
    EXPECT_EQ(dialogue.feed("more\r\n.\r\n"), "") << "no second reply at the final dot";
    EXPECT_TRUE(dialogue.submissions.empty());
    // After the rejected message the same connection completes a whole transaction, and the
    // mailbox still comes from the earlier AUTH.
    EXPECT_EQ(dialogue.feed("MAIL FROM:<a@example.com>\r\nRCPT TO:<b@example.com>\r\nDATA\r\nok\r\n.\r\n"),
              ok + ok + dataGo + accepted);
    ASSERT_EQ(dialogue.submissions.size(), 1u);
    EXPECT_EQ(dialogue.submissions[0].mailbox, "alice");
}

// Sends each long line in 64 KiB pieces without an LF, then the after text, and checks the replies
// of both. Nothing may ever be submitted.
TEST(SMTPDialogueLineCaps, OverLongLinesAreCappedInEveryMode) {
    struct Row {
        const char* name;
        std::string before;   // sent first
        std::size_t length;   // bytes of the long line (no LF yet)
        std::string expected; // replies to the long line
        std::string after;    // sent next
        std::string expectedAfter;
    };
    const std::size_t cap = SMTPLineDecoder::commandLineLimit;
    const std::string mailRcptData = "MAIL FROM:<a@example.com>\r\nRCPT TO:<b@example.com>\r\nDATA\r\n";
    // CommandAtCap: cap - 1 bytes plus the CR fill the cap exactly, so the line is parsed and gets
    // 502. CommandOverCap: 500 arrives before any LF, and "tail\r\n" only ends the dropped line.
    // AuthResponseOverCap: the over-long answer leaves LOGIN mode, so a later empty line is an
    // unknown command. DataLineOverLimit: during DATA the larger limit applies, and the oversize
    // line gives 552 once.
    const std::vector<Row> rows = {
        {"CommandAtCap", "", cap - 1, "", "\r\n", "502 Command not implemented\r\n"}, // CR counts
        {"CommandOverCap", "", cap + 1, "500 Command unrecognized\r\n", "tail\r\nNOOP\r\n", ok},
        {"AuthResponseOverCap", "AUTH LOGIN\r\n", cap + 1, "500 Command unrecognized\r\n", "\r\n\r\nNOOP\r\n",
         "500 Command unrecognized\r\n" + ok},
        {"DataLineOverLimit", mailRcptData, SMTPServerHandler::maximumMessageSize + 4, tooBig,
         "still dropped\r\n.\r\nNOOP\r\n", ok},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DecodedDialogue dialogue;
        dialogue.feed(row.before);
        // Sent in pieces without an LF: memory must stay bounded by the cap, not by the line.
        std::string replies;
        const std::string chunk(64 * 1024, 'y');
        std::size_t sent = 0;
        while (sent < row.length) {
            const std::size_t n = std::min(chunk.size(), row.length - sent);
            replies += dialogue.feed(std::string_view(chunk).substr(0, n));
            sent += n;
            // The bound follows the handler's current limit, the DATA limit in the last row, with
            // one chunk of slack. It does not grow with the line.
            EXPECT_LE(dialogue.decoder.pendingBytes(),
                      std::max(cap, dialogue.handler.lineLimit()) + chunk.size());
        }
        EXPECT_EQ(replies, row.expected);
        EXPECT_EQ(dialogue.feed(row.after), row.expectedAfter);
        EXPECT_TRUE(dialogue.submissions.empty());
    }
}

} // namespace
} // namespace postlark
