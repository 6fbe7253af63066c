// SMTPCaptureTest.cpp - the SMTP listener end to end: real sockets, smtplib and the on-disk store.
#include "inbox/InboxBackend.hpp"
#include "model/ServerConfiguration.hpp"
#include "platform/MainThread.hpp"
#include "smtp/SMTPServer.hpp"
#include "smtp/SMTPServerHandler.hpp"
#include "store/EmailStorage.hpp"
#include "text/Base64.hpp"
#include "waiting/MessageArrivalBus.hpp"

#include "support/MessageData.hpp"
#include "support/TemporaryDirectory.hpp"
#include "support/TestTCPClient.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace postlark {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

/// An SMTP client over the shared test client: sends throw, replies are read whole.
class RawClient : public postlark::testing::TestTCPClient {
public:
    using TestTCPClient::TestTCPClient;

    // Throws a `std::system_error` built from `errno` whenever `trySend` reports failure, so test
    // bodies need no checks of their own.
    void send(std::string_view bytes) {
        if (!trySend(bytes))
            throw std::system_error(errno, std::generic_category(), "send");
    }

    /// One whole reply: lines up to the one whose code is followed by a space (or a bare code).
    std::string readReply() {
        // Gathers lines until one has a space after its three-digit code: "250-Postlark\r\n"
        // continues and "250 AUTH PLAIN LOGIN\r\n" ends the reply; a line under 5 bytes also ends
        // it. If the peer closes first, whatever arrived is returned, including an unterminated
        // tail.
        std::string reply;
        for (;;) {
            std::size_t lf;
            while ((lf = buffered().find('\n')) == std::string::npos)
                if (!fill())
                    return reply + std::exchange(buffered(), std::string());
            std::string line = buffered().substr(0, lf + 1);
            buffered().erase(0, lf + 1);
            reply += line;
            if (line.size() < 5 || line[3] == ' ')
                return reply;
        }
    }
};

// Replies the listener sends, compared byte for byte.
const std::string ok = "250 OK\r\n";
const std::string dataGo = "354 End data with <CR><LF>.<CR><LF>\r\n";
const std::string accepted = "250 Message accepted\r\n";
const std::string authOK = "235 Authentication successful\r\n";
const std::string greeting = "220 Postlark SMTP ready\r\n";

/// A listener on an ephemeral port over a store in a temporary folder, with the XDG folders there too.
class SMTPCapture : public ::testing::Test {
protected:
    // The XDG folders point into the temporary directory, so nothing is written beside it; the
    // hostile-user test lists exactly these entries and the store.
    void SetUp() override {
        temp_ = directory_.path();
        directory_.pointXDGFoldersHere();
        storeRoot_ = temp_ / "store";
        ServerConfiguration configuration;
        configuration.port = 0;
        backend_ = std::make_unique<InboxBackend>(configuration, storeRoot_);
        backend_->setMessageHandler([this](const MessagePtr& message) { handled_.push_back(message); });
        backend_->start();
        port_ = backend_->server().boundPort();
        // A zero port would mean the listener did not bind, and every test below would fail in
        // confusing ways.
        ASSERT_NE(port_, 0);
    }

    void TearDown() override {
        backend_.reset();
        MainThread::shared().runPending();
    }

    EmailStorage& storage() { return backend_->storage(); }

    /// Stored messages by folder, oldest first within a folder.
    std::vector<MessagePtr> storedMessages() {
        // `allMessages` lists newest first; reversing gives arrival order, which the tests index
        // by.
        auto all = storage().allMessages(false);
        std::reverse(all.begin(), all.end());
        return all;
    }

    /// Runs the smtplib helper; true when it succeeded.
    bool sendWithSmtplib(const std::string& message, const std::string& mechanism, const std::string& user,
                         int count = 1) {
        const fs::path file = temp_ / "message.eml";
        // Binary mode keeps CR LF and 8-bit bytes exactly as given.
        std::ofstream(file, std::ios::binary) << message;
        // The helper script lives in the e2e folder beside the fixtures folder.
        const fs::path script = fs::path(POSTLARK_FIXTURES_DIR).parent_path() / "e2e" / "smtp_send.py";
        // Paths and the user are quoted in single quotes for the shell; the mechanism and counts
        // are passed bare.
        const std::string command = "python3 '" + script.string() + "' --port " + std::to_string(port_) +
                                    " --mechanism " + mechanism + " --user '" + user + "' --count " +
                                    std::to_string(count) + " '" + file.string() + "'";
        // `std::system` returns 0 only when the command exits with status 0.
        return std::system(command.c_str()) == 0;
    }

    /// Runs swaks with `options` added to a fixed envelope; true when it succeeded.
    bool sendWithSwaks(const std::string& options) {
        const std::string command = "swaks --silent 2 --server 127.0.0.1 --port " + std::to_string(port_) +
                                    " --from sender@example.com --to rcpt@example.com " + options;
        return std::system(command.c_str()) == 0;
    }

    postlark::testing::TemporaryDirectory directory_;
    fs::path temp_;
    fs::path storeRoot_;
    std::unique_ptr<InboxBackend> backend_;
    std::uint16_t port_ = 0;
    std::vector<MessagePtr> handled_;
};

// Has lines starting with one and two dots and a line holding a lone dot, which the client must
// dot-stuff; the store must hold exactly these bytes.
const std::string simpleMessage = "From: a@example.com\r\nTo: b@example.com\r\nSubject: Hello\r\n\r\n"
                                  "Line one\r\n.starts with a dot\r\n..two dots\r\n.\r\nlast\r\n";

struct SmtplibCase {
    const char* name;
    // "none" sends no AUTH.
    const char* mechanism;
    const char* user;
    // The mailbox folder the message must land in.
    const char* folder;
    friend void PrintTo(const SmtplibCase& c, std::ostream* os) { *os << c.name; }
};

class SMTPCaptureSmtplib : public SMTPCapture, public ::testing::WithParamInterface<SmtplibCase> {};

TEST_P(SMTPCaptureSmtplib, LandsInTheUsersMailboxByteExact) {
    const SmtplibCase& c = GetParam();
    // Subscribed before sending, so an arrival published during the session is buffered here.
    auto subscription = backend_->arrivals()->subscribe();
    ASSERT_TRUE(sendWithSmtplib(simpleMessage, c.mechanism, c.user));
    // The arrival was published before the client heard 250: an unread signal is waiting.
    EXPECT_EQ(subscription.sender.send(MessageArrivalBus::Signal::arrival),
              MessageArrivalBus::SendResult::replacedUnread);
    backend_->arrivals()->unsubscribe(subscription.id);
    const auto messages = storedMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->folder, c.folder);
    EXPECT_EQ(messages[0]->envelopeFrom, "sender@example.com");
    EXPECT_EQ(messages[0]->recipients, std::vector<std::string>{"rcpt@example.com"});
    // The listener undoes the client's dot-stuffing, so the stored bytes equal the file the client
    // sent.
    EXPECT_EQ(storage().rawData(*messages[0]), simpleMessage) << "smtplib dot-stuffs; the listener undoes it";
    EXPECT_TRUE(fs::exists(storeRoot_ / c.folder / messages[0]->id.string() / "raw.eml"));
    // `runPending` returns how many queued tasks it ran: one handler call per capture.
    EXPECT_EQ(MainThread::shared().runPending(), 1u);
    ASSERT_EQ(handled_.size(), 1u) << "the message handler runs on the main thread";
    EXPECT_EQ(handled_[0]->id, messages[0]->id);
}

INSTANTIATE_TEST_SUITE_P(Mechanisms, SMTPCaptureSmtplib,
                         ::testing::Values(SmtplibCase{"AuthPlain", "PLAIN", "alice", "alice"},
                                           SmtplibCase{"AuthLogin", "LOGIN", "bob", "bob"},
                                           SmtplibCase{"NoAuth", "none", "", "anonymous"}),
                         [](const ::testing::TestParamInfo<SmtplibCase>& info) {
                             return std::string(info.param.name);
                         });

struct SwaksCase {
    const char* name;
    // swaks options for AUTH; empty for no AUTH.
    const char* authentication;
    const char* folder;
    friend void PrintTo(const SwaksCase& c, std::ostream* os) { *os << c.name; }
};

class SMTPCaptureSwaks : public SMTPCapture, public ::testing::WithParamInterface<SwaksCase> {};

TEST_P(SMTPCaptureSwaks, FilesTheMessageWithItsNamedAttachment) {
    const fs::path attachment = temp_ / "report.txt";
    // "attachment text\n" is 16 bytes, the size checked below.
    std::ofstream(attachment, std::ios::binary) << "attachment text\n";
    // The attachment name holds non-ASCII bytes; the stored `fileName` must match them exactly.
    ASSERT_TRUE(
        sendWithSwaks(std::string(GetParam().authentication) +
                      " --header 'Subject: From swaks' --body 'hello from swaks'"
                      " --attach-type text/plain --attach-name 'r\xC3\xA9sum\xC3\xA9.txt' --attach '" +
                      attachment.string() + "'"));
    const auto messages = storedMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->folder, GetParam().folder);
    EXPECT_EQ(messages[0]->subject, "From swaks");
    ASSERT_EQ(messages[0]->attachments.size(), 1u);
    EXPECT_EQ(messages[0]->attachments[0].fileName, "r\xC3\xA9sum\xC3\xA9.txt");
    EXPECT_EQ(fs::file_size(storage().attachmentPath(messages[0]->attachments[0])), 16u);
    // Bodies are loaded separately; listed messages carry none.
    const auto full = storage().withBodies(*messages[0]);
    ASSERT_TRUE(full && (*full)->textBody);
    EXPECT_NE((*full)->textBody->find("hello from swaks"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Mechanisms, SMTPCaptureSwaks,
    ::testing::Values(SwaksCase{"AuthPlain", "--auth PLAIN --auth-user carol --auth-password x", "carol"},
                      SwaksCase{"AuthLogin", "--auth LOGIN --auth-user dave --auth-password y", "dave"},
                      SwaksCase{"NoAuth", "", "anonymous"}),
    [](const ::testing::TestParamInfo<SwaksCase>& info) { return std::string(info.param.name); });

TEST_F(SMTPCapture, AMessageHeldInTheStoreDoesNotHoldBackOtherConnections) {
    // The first store stops just before it publishes; a second connection's message must get
    // through meanwhile, as it would while a large message is parsed.
    std::promise<void> entered;
    // `released` is a shared future so the hook, running on a store thread, can wait on it while
    // the test still holds `release`.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls{0};
    // The hook runs on concurrent stores, so `calls` is atomic; only the first call blocks, every
    // later one returns at once.
    storage().setBeforePublishHook([&](const UUID&) {
        if (calls++ != 0)
            return;
        entered.set_value();
        released.wait();
    });
    auto held =
        std::async(std::launch::async, [&] { return sendWithSmtplib(simpleMessage, "PLAIN", "held"); });
    // The second client starts only after the first message is inside the store.
    entered.get_future().wait();
    auto other =
        std::async(std::launch::async, [&] { return sendWithSmtplib(simpleMessage, "PLAIN", "other"); });
    // A bound, not a timing: a serialised store would wait here for ever.
    const bool otherDone = other.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Released before any ASSERT: a failed ASSERT would return and destroy `held`, whose
    // `std::async` future blocks in its destructor until the held store finishes, and that store
    // would wait for ever.
    release.set_value();
    ASSERT_TRUE(otherDone) << "the second message waited for the held one";
    EXPECT_TRUE(other.get());
    ASSERT_TRUE(held.get());
    const auto messages = storedMessages();
    ASSERT_EQ(messages.size(), 2u);
    // Listed by arrival: "held" arrived first even though "other" was published first.
    EXPECT_EQ(messages[0]->folder, "held") << "listed by arrival, whatever the order of publishing";
    EXPECT_EQ(messages[1]->folder, "other");
}

/// A message of `depth` multiparts nested in each other: seconds of MIME parsing.
std::string deeplyNestedMessage(int depth) {
    // Each level adds 52 bytes of boundary and header, so depth 40000 gives about 2 MB of nested
    // parts.
    std::string raw =
        "From: a@example.com\r\nSubject: deep\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    raw.reserve(static_cast<std::size_t>(depth) * 48);
    for (int level = 0; level < depth; ++level)
        raw += "--b\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    raw += "--b--\r\n";
    return raw;
}

TEST_F(SMTPCapture, ASmallMessageIsAcceptedWhileAHostileOneIsParsed) {
    RawClient hostile(port_);
    RawClient small(port_);
    const std::string envelope = "MAIL FROM:<a@example.com>\r\nRCPT TO:<b@example.com>\r\nDATA\r\n";
    // Both clients reach the 354 before either sends data, so only parsing time decides the order
    // of replies.
    for (RawClient* client : {&hostile, &small}) {
        ASSERT_EQ(client->readReply(), greeting);
        client->send(envelope);
        // Reads exactly the bytes of two 250 OK and one 354, which proves no extra reply was sent.
        ASSERT_EQ(client->read(ok.size() * 2 + dataGo.size()), ok + ok + dataGo);
    }
    // Both wait for their final dot. The hostile message goes first; the small one must not wait
    // for its parse: the replies are ordered by completion, whatever the time either takes.
    std::atomic<int> finished{0};
    int hostileRank = 0;
    int smallRank = 0;
    hostile.send(deeplyNestedMessage(40000) + ".\r\n");
    // The hostile reply is read on its own thread so the small message can be sent while the
    // hostile one is parsed.
    std::thread hostileReply([&] {
        if (hostile.readReply() == accepted)
            hostileRank = ++finished;
    });
    small.send("Subject: small\r\n\r\nhi\r\n.\r\n");
    if (small.readReply() == accepted)
        smallRank = ++finished;
    hostileReply.join();
    // The small message finished first, so the large parse did not hold back the other connection.
    EXPECT_EQ(smallRank, 1) << "the small message waited for the hostile one";
    EXPECT_EQ(hostileRank, 2);
    EXPECT_EQ(storedMessages().size(), 2u);
}

TEST_F(SMTPCapture, EightBitLatin1StoredByteExactAndDecoded) {
    // 8-bit ISO-8859-1 body and a Q-encoded subject in the same charset.
    const std::string message =
        "From: a@example.com\r\nTo: b@example.com\r\nSubject: =?ISO-8859-1?Q?Caf=E9?=\r\n"
        "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=ISO-8859-1\r\n"
        "Content-Transfer-Encoding: 8bit\r\n\r\nCaf\xE9 cr\xE8me br\xFBl\xE9"
        "e\r\n";
    ASSERT_TRUE(sendWithSmtplib(message, "PLAIN", "latin"));
    const auto messages = storedMessages();
    ASSERT_EQ(messages.size(), 1u);
    // Stored raw bytes stay 8-bit and unchanged.
    EXPECT_EQ(storage().rawData(*messages[0]), message);
    // Only the parsed subject and text body are converted to UTF-8.
    EXPECT_EQ(messages[0]->subject, "Caf\xC3\xA9");
    const auto full = storage().withBodies(*messages[0]); // listings carry no bodies
    ASSERT_TRUE(full && (*full)->textBody.has_value());
    EXPECT_NE((*full)->textBody->find("Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                                      "e"),
              std::string::npos)
        << *(*full)->textBody;
}

struct Exchange {
    std::string send;
    // Every expected reply is concatenated, so one read of its exact size checks all of them at
    // once.
    std::string expect; // every reply the bytes above provoke, in order
};

struct RawCase {
    const char* name;
    std::vector<Exchange> exchanges;
    // Stored raw messages, oldest first; `folders` runs parallel to it, one entry per message.
    std::vector<std::string> raws; // stored raw messages, oldest first
    std::vector<std::string> folders;
    // When set, the listener must have closed the connection after the last exchange.
    bool closes = false;
    friend void PrintTo(const RawCase& c, std::ostream* os) { *os << c.name; }
};

class SMTPCaptureTranscript : public SMTPCapture, public ::testing::WithParamInterface<RawCase> {};

TEST_P(SMTPCaptureTranscript, ExactReplies) {
    const RawCase& c = GetParam();
    RawClient client(port_);
    EXPECT_EQ(client.readReply(), greeting);
    for (const Exchange& exchange : c.exchanges) {
        SCOPED_TRACE(exchange.send);
        client.send(exchange.send);
        // Reads exactly the expected size: a longer answer leaves bytes that break the next
        // exchange, a shorter one makes this read wait.
        EXPECT_EQ(client.read(exchange.expect.size()), exchange.expect);
    }
    if (c.closes) {
        // QUIT must end the connection as well as answer 221.
        EXPECT_TRUE(client.peerClosed());
    }
    const auto messages = storedMessages();
    ASSERT_EQ(messages.size(), c.raws.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(storage().rawData(*messages[i]), c.raws[i]);
        EXPECT_EQ(messages[i]->folder, c.folders[i]);
    }
}

// Commands: EHLO lists the AUTH mechanisms and HELO needs no argument. AuthLogin: the password is
// not checked, "<>" is an accepted sender, ".." and "..." lose one dot while ".x" keeps its dot,
// and a bare LF and CR CR LF are both stored as CR LF. Pipelined: the login holds across
// transactions and RSET.
INSTANTIATE_TEST_SUITE_P(
    Transcripts, SMTPCaptureTranscript,
    ::testing::Values(
        RawCase{"Commands",
                {{"ehlo client\r\n", "250-Postlark\r\n250 AUTH PLAIN LOGIN\r\n"},
                 {"HELO\r\n", "250 Postlark\r\n"},
                 {"\r\n", "500 Command unrecognized\r\n"},
                 {"VRFY x\r\n", "502 Command not implemented\r\n"},
                 {"DATA\r\n", "503 MAIL command required\r\n"},
                 {"AUTH CRAM-MD5\r\n", "504 AUTH mechanism not supported\r\n"},
                 {"QUIT\r\n", "221 Bye\r\n"}},
                {},
                {},
                true},
        RawCase{"AuthLoginDotsAndLineEnds",
                {{"AUTH LOGIN\r\n", "334 VXNlcm5hbWU6\r\n"},
                 {encodeBase64("carol") + "\r\n", "334 UGFzc3dvcmQ6\r\n"},
                 {"whatever\r\n", authOK},
                 {"MAIL FROM:<>\r\n", ok},
                 {"RCPT TO:<b@example.com>\r\n", ok},
                 {"DATA\r\n", dataGo},
                 {"Subject: dots\r\n\r\n..\r\n...\r\n.x\r\nbare lf\ncr cr lf\r\r\n.\r\n", accepted}},
                {"Subject: dots\r\n\r\n.\r\n..\r\n.x\r\nbare lf\r\ncr cr lf\r\n"},
                {"carol"}},
        // Everything in one write: the second transaction arrives before the first is stored, and
        // must survive the first one's completion.
        RawCase{
            "PipelinedTransactions",
            {{"EHLO x\r\nAUTH PLAIN " + encodeBase64("\0dave\0pw"s) +
                  "\r\nMAIL FROM:<one@example.com>\r\nRCPT TO:<b@example.com>\r\nDATA\r\nSubject: "
                  "1\r\n\r\nfirst\r\n.\r\n"
                  "MAIL FROM:<two@example.com>\r\nRCPT TO:<c@example.com>\r\nDATA\r\nSubject: "
                  "2\r\n\r\nsecond\r\n.\r\n"
                  "RSET\r\nMAIL FROM:<three@example.com>\r\nRCPT TO:<d@example.com>\r\nDATA\r\nSubject: "
                  "3\r\n\r\nthird\r\n.\r\n"
                  "QUIT\r\n",
              "250-Postlark\r\n250 AUTH PLAIN LOGIN\r\n" + authOK + ok + ok + dataGo + accepted + ok + ok +
                  dataGo + accepted + "250 Reset\r\n" + ok + ok + dataGo + accepted + "221 Bye\r\n"}},
            {"Subject: 1\r\n\r\nfirst\r\n", "Subject: 2\r\n\r\nsecond\r\n", "Subject: 3\r\n\r\nthird\r\n"},
            {"dave", "dave", "dave"},
            true}),
    [](const ::testing::TestParamInfo<RawCase>& info) { return std::string(info.param.name); });

// Two transactions in one write; each stored message keeps its own MAIL FROM.
TEST_F(SMTPCapture, PipelinedEnvelopesKeepTheirSenders) {
    RawClient client(port_);
    client.readReply();
    client.send("MAIL FROM:<one@example.com>\r\nRCPT TO:<a@example.com>\r\nDATA\r\nSubject: 1\r\n\r\n.\r\n"
                "MAIL FROM:<two@example.com>\r\nRCPT TO:<b@example.com>\r\nRCPT "
                "TO:<B@example.com>\r\nDATA\r\nSubject: 2\r\n\r\n.\r\n");
    const std::string expected = ok + ok + dataGo + accepted + ok + ok + ok + dataGo + accepted;
    EXPECT_EQ(client.read(expected.size()), expected);
    const auto messages = storedMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]->envelopeFrom, "one@example.com");
    EXPECT_EQ(messages[1]->envelopeFrom, "two@example.com");
    // Recipients keep their case and order; two differing only in case are both kept.
    EXPECT_EQ(messages[1]->recipients, (std::vector<std::string>{"b@example.com", "B@example.com"}));
}

TEST_F(SMTPCapture, HostileUserNamesStayInsideTheStore) {
    const std::vector<std::string> users = {
        "..", "../..",     "../../../../tmp/escape", "/etc/passwd", "a/../../b", ".hidden", "....",
        "~",  "..\\..\\x", "\xC3\xA9t\xC3\xA9/.."};
    RawClient client(port_);
    client.readReply();
    for (const std::string& user : users) {
        SCOPED_TRACE(user);
        // AUTH PLAIN with an empty authorisation id; the user is the hostile name, and the
        // password is not checked.
        client.send("AUTH PLAIN " + encodeBase64("\0"s + user + "\0pw"s) + "\r\n");
        EXPECT_EQ(client.readReply(), authOK);
        client.send(
            "MAIL FROM:<a@example.com>\r\nRCPT TO:<b@example.com>\r\nDATA\r\nSubject: hi\r\n\r\nhi\r\n.\r\n");
        EXPECT_EQ(client.read(ok.size() * 2 + dataGo.size() + accepted.size()), ok + ok + dataGo + accepted);
    }
    const auto messages = storedMessages();
    ASSERT_EQ(messages.size(), users.size());
    // Canonical paths resolve ".." and links, so a raw file that escaped the store would not
    // compare equal to the root.
    const fs::path root = fs::canonical(storeRoot_);
    for (const MessagePtr& message : messages) {
        SCOPED_TRACE(message->folder);
        EXPECT_FALSE(message->folder.empty());
        EXPECT_EQ(message->folder.find('/'), std::string::npos);
        EXPECT_NE(message->folder.front(), '.');
        const fs::path raw = fs::canonical(storage().rawPath(*message));
        // raw.eml sits at root/folder/id/raw.eml, so its third ancestor is the root itself.
        EXPECT_EQ(raw.parent_path().parent_path().parent_path(), root);
    }
    // Nothing was written beside the store.
    std::vector<std::string> entries;
    // Only the three XDG folders and the store may exist beside each other in the temp directory.
    for (const auto& entry : fs::directory_iterator(temp_))
        entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries,
              (std::vector<std::string>{"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "store"}));
}

/// Message data of exactly `size` bytes in CR LF lines of at most 1000 bytes.
std::string messageOfSize(std::size_t size) {
    // Every test message starts with a Subject header and a blank line.
    return postlark::testing::messageOfSize(size, "Subject: big\r\n\r\n");
}

TEST_F(SMTPCapture, SizeLimitAtTheByte) {
    RawClient client(port_);
    client.readReply();
    const std::string envelope = "MAIL FROM:<a@example.com>\r\nRCPT TO:<b@example.com>\r\nDATA\r\n";
    // Exactly at the limit: must be accepted and stored whole.
    const std::string atLimit = messageOfSize(SMTPServerHandler::maximumMessageSize);
    client.send(envelope + atLimit + ".\r\n");
    EXPECT_EQ(client.read(ok.size() * 2 + dataGo.size() + accepted.size()), ok + ok + dataGo + accepted);

    // Two bytes under the limit plus "x\r\n" is one byte over: maximumMessageSize - 2 + 3.
    const std::string overLimit = messageOfSize(SMTPServerHandler::maximumMessageSize - 2) + "x\r\n";
    ASSERT_EQ(overLimit.size(), SMTPServerHandler::maximumMessageSize + 1);
    // NOOP after the final dot checks that the session carries on after the refusal.
    client.send(envelope + overLimit + ".\r\nNOOP\r\n");
    EXPECT_EQ(client.read(ok.size() * 2 + dataGo.size()), ok + ok + dataGo);
    // The 552 is the one reply for the oversized data; nothing is stored for it.
    EXPECT_EQ(client.readReply(), "552 Message size exceeds fixed maximum message size\r\n");
    EXPECT_EQ(client.readReply(), ok) << "no second reply at the final dot";

    const auto messages = storedMessages();
    ASSERT_EQ(messages.size(), 1u);
    // The stored file is exactly the size of the limit.
    EXPECT_EQ(fs::file_size(storage().rawPath(*messages[0])), SMTPServerHandler::maximumMessageSize);
    EXPECT_TRUE(storage().rawData(*messages[0]) == atLimit);
}

TEST_F(SMTPCapture, ConcurrentClientsLoseNothing) {
    // 50 clients × 20 messages = 1000 messages; users client0 to client4 come from c % 5, so each
    // mailbox receives from ten clients.
    constexpr int clients = 50;
    constexpr int messagesPerClient = 20;
    // Unique X-Token "c-m" per message; the z run of 100 + 7c + m bytes gives each message its own
    // length, and the "..dotted" line starts with a dot.
    auto messageFor = [](int c, int m) {
        return "Subject: client " + std::to_string(c) + " message " + std::to_string(m) +
               "\r\nX-Token: " + std::to_string(c) + "-" + std::to_string(m) + "\r\n\r\nbody of " +
               std::to_string(c * 1000 + m) + "\r\n..dotted\r\n" +
               std::string(static_cast<std::size_t>(100 + c * 7 + m), 'z') + "\r\n";
    };
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            try {
                RawClient client(port_);
                if (client.readReply() != greeting)
                    ++failures;
                client.send("AUTH PLAIN " + encodeBase64("\0client"s + std::to_string(c % 5) + "\0pw"s) +
                            "\r\n");
                if (client.readReply() != authOK)
                    ++failures;
                for (int m = 0; m < messagesPerClient; ++m) {
                    std::string data = messageFor(c, m);
                    // Undo nothing here: the listener must unstuff the leading dot we add.
                    std::string stuffed;
                    // Every line of `messageFor` ends in CR LF, so each step finds the next one; a
                    // line starting with '.' gets one more in front, so "..dotted" is sent as
                    // "...dotted".
                    for (std::size_t start = 0; start < data.size();) {
                        const std::size_t end = data.find("\r\n", start) + 2;
                        if (data[start] == '.')
                            stuffed += '.';
                        stuffed.append(data, start, end - start);
                        start = end;
                    }
                    client.send("MAIL FROM:<c" + std::to_string(c) + "@example.com>\r\n");
                    if (client.readReply() != ok)
                        ++failures;
                    client.send("RCPT TO:<r@example.com>\r\n");
                    if (client.readReply() != ok)
                        ++failures;
                    client.send("DATA\r\n");
                    if (client.readReply() != dataGo)
                        ++failures;
                    client.send(stuffed + ".\r\n");
                    if (client.readReply() != accepted)
                        ++failures;
                }
                client.send("QUIT\r\n");
                client.readReply();
            } catch (const std::exception&) {
                ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);

    const auto messages = storedMessages();
    ASSERT_EQ(messages.size(), static_cast<std::size_t>(clients * messagesPerClient));
    std::map<std::string, int> seen;
    for (const MessagePtr& message : messages) {
        const std::string raw = storage().rawData(*message);
        const auto token = message->headers.find("X-Token");
        ASSERT_NE(token, message->headers.end());
        // `stoi` stops at the '-', giving the client number; the message number is read after it.
        const int c = std::stoi(token->second);
        const int m = std::stoi(token->second.substr(token->second.find('-') + 1));
        EXPECT_EQ(raw, messageFor(c, m));
        EXPECT_EQ(message->folder, "client" + std::to_string(c % 5));
        EXPECT_EQ(message->envelopeFrom, "c" + std::to_string(c) + "@example.com");
        ++seen[token->second];
    }
    // 1000 distinct tokens: nothing lost and nothing stored twice.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(clients * messagesPerClient));
    // One queued handler call per captured message.
    EXPECT_EQ(MainThread::shared().runPending(), static_cast<std::size_t>(clients * messagesPerClient));
    EXPECT_EQ(handled_.size(), static_cast<std::size_t>(clients * messagesPerClient));
}

TEST_F(SMTPCapture, StartStopLifecycle) {
    SMTPServer& server = backend_->server();
    ServerConfiguration other;
    other.port = 0;
    other.bindAddress = "localhost";
    // A second start on the running listener: the port and configuration stay as they were.
    server.start(other);
    EXPECT_EQ(server.boundPort(), port_) << "a second start keeps the running socket";
    EXPECT_EQ(server.configuration().bindAddress, "127.0.0.1");

    // The port is taken by the running listener.
    SMTPServer second(backend_->sharedStorage());
    ServerConfiguration taken;
    taken.port = port_;
    EXPECT_THROW(second.start(taken), std::system_error);
    EXPECT_FALSE(second.isRunning());
    ServerConfiguration invalid;
    invalid.bindAddress = "no-such-host.invalid";
    // A name under ".invalid" never resolves, so the start fails and the listener stays stopped.
    EXPECT_THROW(second.start(invalid), std::system_error);
    EXPECT_FALSE(second.isRunning());

    backend_->stop();
    // Stopping twice is accepted; after a stop the bound port reads 0.
    backend_->stop();
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(server.boundPort(), 0);
    // Connecting to the old port now throws because the connection is refused.
    EXPECT_THROW(RawClient{port_}, std::system_error) << "connection refused after stop";

    // The freed port can be taken by the other listener.
    second.start(taken);
    EXPECT_TRUE(second.isRunning());
    RawClient client(port_);
    EXPECT_EQ(client.readReply(), greeting);
    second.stop();
    // Stopping closes connections that are still open.
    EXPECT_TRUE(client.peerClosed()) << "stop closes open connections";
}

TEST_F(SMTPCapture, StopUnderLoadKeepsEveryAcknowledgedMessage) {
    std::atomic<int> acknowledged{0};
    std::atomic<bool> stopped{false};
    std::vector<std::thread> threads;
    // 16 clients pipeline transactions, each waiting for its 250 before counting the message
    // acknowledged.
    for (int c = 0; c < 16; ++c) {
        threads.emplace_back([&] {
            try {
                RawClient client(port_);
                client.readReply();
                // Pipelined transactions keep a store pending while the listener stops.
                while (!stopped) {
                    client.send("MAIL FROM:<a@example.com>\r\nRCPT TO:<b@example.com>\r\nDATA\r\n"
                                "Subject: load\r\n\r\nbody\r\n.\r\n");
                    if (client.read(ok.size() * 2 + dataGo.size()) != ok + ok + dataGo)
                        return;
                    if (client.readReply() != accepted)
                        return;
                    ++acknowledged;
                }
            } catch (const std::exception&) {
            }
        });
    }
    // Waits for 200 acknowledged messages so the stop lands under load.
    while (acknowledged < 200)
        std::this_thread::yield();
    backend_->stop();
    // Set only after the stop, so clients keep sending while the listener stops; they end on a
    // short read or a thrown error.
    stopped = true;
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(backend_->isSMTPRunning());
    // At least every acknowledged message is stored; a message stored whose reply was lost in the
    // stop counts too.
    EXPECT_GE(storedMessages().size(), static_cast<std::size_t>(acknowledged.load()));
}

TEST_F(SMTPCapture, StoreFailureAnswers451AndTheConnectionGoesOn) {
    RawClient client(port_);
    client.readReply();
    // A file where the mailbox folder should be makes the store fail for that mailbox.
    std::ofstream(storeRoot_ / "blocked") << "not a folder";
    // One write holds both transactions, so the second shows the session goes on after the 451.
    client.send(
        "AUTH PLAIN " + encodeBase64("\0blocked\0pw"s) +
        "\r\nMAIL FROM:<a@example.com>\r\nRCPT TO:<b@example.com>\r\n"
        "DATA\r\nSubject: lost\r\n\r\n.\r\nAUTH PLAIN " +
        encodeBase64("\0open\0pw"s) +
        "\r\nMAIL FROM:<a@example.com>\r\nRCPT TO:<b@example.com>\r\nDATA\r\nSubject: kept\r\n\r\n.\r\n");
    const std::string expected =
        authOK + ok + ok + dataGo + "451 Temporary failure\r\n" + authOK + ok + ok + dataGo + accepted;
    EXPECT_EQ(client.read(expected.size()), expected);
    const auto messages = storedMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->folder, "open");
}

/// The listener restarted with a lower connection cap and idle limit.
class SMTPCaptureLimits : public SMTPCapture {
protected:
    // Limits are set between stop and start, and the restart binds a new ephemeral port, so
    // `port_` is read again.
    void restart(std::size_t maxConnections, std::chrono::steady_clock::duration idleTimeout) {
        backend_->stop();
        backend_->server().setLimits(maxConnections, idleTimeout);
        backend_->start();
        port_ = backend_->server().boundPort();
    }
};

TEST_F(SMTPCaptureLimits, AnIdleClientHears421TimeoutAndIsClosed) {
    // Idle limit of 300 ms; the connection cap is left high.
    restart(1000, std::chrono::milliseconds(300));
    RawClient client(port_);
    EXPECT_EQ(client.readReply(), greeting);
    client.send("EHLO idle.test\r\n");
    EXPECT_EQ(client.readReply(), "250-Postlark\r\n250 AUTH PLAIN LOGIN\r\n");
    // After the EHLO reply the client sends nothing more, so the next reply is the idle timeout.
    EXPECT_EQ(client.readReply(), "421 Timeout\r\n");
    EXPECT_TRUE(client.peerClosed());
}

TEST_F(SMTPCaptureLimits, AClientOverTheCapHears421AndIsClosed) {
    // A cap of one: the second connection is turned away while the first keeps working.
    restart(1, std::chrono::minutes(5));
    RawClient first(port_);
    EXPECT_EQ(first.readReply(), greeting);
    RawClient second(port_);
    EXPECT_EQ(second.readReply(), "421 Too many connections\r\n");
    EXPECT_TRUE(second.peerClosed());
    first.send("QUIT\r\n");
    EXPECT_EQ(first.readReply(), "221 Bye\r\n");
}

} // namespace
} // namespace postlark
