// MCPToolSendTest.cpp - message injection: refusals that store nothing, what is stored, where, and
// the announcement of every stored message.
#include "agent/MCPToolRunner.hpp"

#include "agent/MCPMessageJSON.hpp"
#include "agent/MCPToolRunnerTestSupport.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

/// Renames onto a metadata.json that may still succeed before they fail with EIO; negative: no
/// failures. The store writes every metadata.json by renaming a temporary file onto it.
std::atomic<int> metadataRenamesBeforeFailure{-1};

} // namespace

// Interposes the C library's rename for this test program, so a tag save can be made to fail right
// after the store wrote the message itself.
extern "C" int rename(const char* from, const char* to) noexcept {
    // Only renames onto a metadata.json are counted, and only while the counter is 0 or more;
    // every other rename is passed straight through.
    if (std::string_view(to).ends_with("/metadata.json") && metadataRenamesBeforeFailure.load() >= 0) {
        // fetch_sub returns the value before the decrement, so a counter of 0 fails the first
        // matching rename and a counter of 2 fails the third.
        if (metadataRenamesBeforeFailure.fetch_sub(1) == 0) {
            // Reset after one failure, so later metadata saves in the same test succeed.
            metadataRenamesBeforeFailure = -1;
            errno = EIO;
            return -1;
        }
    }
    // renameat with AT_FDCWD resolves relative paths the way rename does, and it does not call
    // this interposed rename again.
    return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace postlark {
namespace {

namespace fs = std::filesystem;

// Subscribes to the bus when each test is built, so arrivals published during the call can be
// detected afterwards.
class SendToolFixture : public testing::ToolRunnerFixture {
protected:
    SendToolFixture() : subscription(bus->subscribe()) {}
    // Unsubscribes by id, so the bus does not keep a subscriber whose fixture has been destroyed.
    ~SendToolFixture() override { bus->unsubscribe(subscription.id); }

    /// Whether an arrival was published since the last look.
    bool arrivalAnnounced() const {
        // Probes by sending a signal on the subscription's own sender; a result of replacedUnread
        // means an arrival was still waiting unread.
        auto result = subscription.sender.send(MessageArrivalBus::Signal::arrival);
        return result == MessageArrivalBus::SendResult::replacedUnread;
    }

    MessageArrivalBus::Subscription subscription;
};

// ---- Refusals ----

struct RefusalCase {
    std::string name;
    std::string arguments;
    std::string answer;
};

void PrintTo(const RefusalCase& row, std::ostream* os) {
    *os << row.name << ": " << row.arguments;
}

class SendRefusals : public SendToolFixture, public ::testing::WithParamInterface<RefusalCase> {};

// A refusal must leave everything untouched: no messages, no mailboxes, no data-change
// notification and no arrival on the bus.
TEST_P(SendRefusals, StoreNothing) {
    auto result = call("send_message", GetParam().arguments);
    EXPECT_TRUE(result.isError);
    EXPECT_EQ(testing::textOf(result), GetParam().answer);
    EXPECT_TRUE(storage->allMessages(true).empty());
    EXPECT_TRUE(storage->mailboxes().empty());
    EXPECT_EQ(*dataChanges, 0);
    EXPECT_FALSE(arrivalAnnounced());
}

// The refusal given when "to" yields no address, including text that holds only commas and spaces.
const std::string needsTo = "send_message needs at least one recipient in \"to\".";
const std::string needsBody = "send_message needs a \"text\" body, an \"html\" body, or both.";
// Prefix of refusals raised while the message is being stored; the reason text follows it.
const std::string notStored = "Could not store the message: ";

INSTANTIATE_TEST_SUITE_P(
    Rows, SendRefusals,
    ::testing::Values(
        RefusalCase{"NothingGiven", "{}", needsTo},
        RefusalCase{"EmptyToArray", R"({"to":[],"text":"x"})", needsTo},
        RefusalCase{"EmptyToText", R"({"to":"","text":"x"})", needsTo},
        RefusalCase{"OnlySeparatorsInTo", R"({"to":" , ","text":"x"})", needsTo},
        RefusalCase{"NoBody", R"({"to":"a@example.com"})", needsBody},
        RefusalCase{"NumericText", R"({"to":"a@example.com","text":42})", needsBody},
        RefusalCase{"EmptyFrom", R"({"to":"a@example.com","text":"","from":""})", notStored + "from not set"},
        RefusalCase{"BlankFrom", R"({"to":"a@example.com","text":"","from":" \t "})",
                    notStored + "from not set"},
        RefusalCase{"LineBreakInTo", R"({"to":"a@example.com\r\nBcc: evil@example.com","text":"x"})",
                    notStored + "To contains a line break or NUL"},
        RefusalCase{"LineBreakInFrom",
                    R"({"to":"a@example.com","from":"f@example.com\r\nBcc: evil@example.com",)"
                    R"("text":"x"})",
                    notStored + "From contains a line break or NUL"},
        RefusalCase{"LineBreakInCc",
                    R"({"to":"a@example.com","cc":["c@example.com\r\nBcc: evil@example.com"],)"
                    R"("text":"x"})",
                    notStored + "Cc contains a line break or NUL"},
        RefusalCase{"LineBreakInSubject",
                    R"({"to":"a@example.com","subject":"Hi\r\nBcc: evil@example.com",)"
                    R"("text":"x"})",
                    notStored + "Subject contains a line break or NUL"},
        RefusalCase{"LineBreakInHeaderName",
                    R"({"to":"a@example.com","headers":{"X-A\r\nBcc":"evil@example.com"},)"
                    R"("text":"x"})",
                    notStored + "header name X-A\r\nBcc is not valid"},
        RefusalCase{"LineBreakInMessageId",
                    R"({"to":"a@example.com","headers":{"Message-Id":)"
                    R"("<id@x>\r\nBcc: evil@example.com"},"text":"x"})",
                    notStored + "Headers contains a line break or NUL"},
        RefusalCase{"SpaceInHeaderName", R"({"to":"a@example.com","headers":{"X Campaign":"1"},"text":"x"})",
                    notStored + "header name X Campaign is not valid"}),
    [](const auto& info) { return info.param.name; });

// ---- What is stored ----

using SendToolTest = SendToolFixture;

TEST_F(SendToolTest, StoresAnnouncesAndAnswersTheTaggedSummary) {
    // The arguments mix valid and ignorable input: a number in "cc", tags that repeat in another
    // case, a numeric header value, a header value containing CRLF, a bcc address and an
    // attachment.
    auto result =
        call("send_message", R"({"to":"a@example.com, Bee <b@example.com>","cc":["c@example.com",5],)"
                             R"("subject":"Welcome","text":"","tags":"Alpha, alpha , beta",)"
                             R"("headers":{"X-Campaign-Id":"welcome-2","X-Count":3,)"
                             R"("X-Note":"one\r\nBcc: evil@example.com"},)"
                             R"("bcc":"hidden@example.com","attachments":[{"filename":"a.txt",)"
                             R"("content":"eA=="}]})");
    // On failure, the refusal text is printed to show why the send was refused.
    ASSERT_FALSE(result.isError) << testing::textOf(result);
    auto stored = storage->allMessages(true);
    ASSERT_EQ(stored.size(), 1u);
    const EmailMessage& message = *stored.front();
    // The answer is the encoded object with "stored" set to true and the summary of the message
    // that was actually stored.
    EXPECT_EQ(testing::textOf(result),
              JSONValue::object({{"stored", true}, {"message", MCPMessageJSON::summary(message)}}).encoded());
    // "Alpha, alpha , beta" becomes Alpha and beta: items are trimmed, and a repeat that differs
    // only in case keeps the first spelling.
    EXPECT_EQ(message.tags(), (std::vector<std::string>{"Alpha", "beta"}));
    // With no mailbox given, the message is filed in the "api" folder.
    EXPECT_EQ(message.folder, "api");
    EXPECT_EQ(message.envelopeFrom, "postlark@postlark.test");
    // The two addresses from "to" come first, then the string from "cc"; the number 5 is dropped
    // and the bcc address is not among the recipients.
    EXPECT_EQ(message.recipients,
              (std::vector<std::string>{"a@example.com", "Bee <b@example.com>", "c@example.com"}));
    EXPECT_TRUE(message.attachments.empty());

    std::string raw = storage->rawData(message);
    // A string header value is written as its own CRLF-delimited header line.
    EXPECT_NE(raw.find("\r\nX-Campaign-Id: welcome-2\r\n"), std::string::npos) << raw;
    // A header whose value is a number is left out entirely.
    EXPECT_EQ(raw.find("X-Count"), std::string::npos);
    // A line break in a header value cannot start a header line of its own.
    EXPECT_EQ(raw.find("\nBcc:"), std::string::npos) << raw;
    // The bcc address appears nowhere in the raw message.
    EXPECT_EQ(raw.find("hidden@"), std::string::npos);

    // Exactly one data change and one arrival are announced for the one stored message.
    EXPECT_EQ(*dataChanges, 1);
    EXPECT_TRUE(arrivalAnnounced());
}

TEST_F(SendToolTest, MailboxNeverReachesTheTrashOrLeavesTheRoot) {
    struct Row {
        std::string mailbox;
        std::string folder; ///< empty: only checked to be a safe name
    };
    // 300 characters, longer than the 255-character cap checked below.
    const std::string longName(300, 'x');
    // Expected folders: ".Trash" becomes "Trash", dot-only and empty names become "api", a slash
    // becomes "_", and "../../outside" becomes "_.._outside".
    for (const Row& row :
         {Row{".Trash", "Trash"}, Row{"..", "api"}, Row{".", "api"}, Row{"", "api"}, Row{"a/b", "a_b"},
          Row{"qa/run 1", "qa_run 1"}, Row{"../../outside", "_.._outside"}, Row{longName, ""}}) {
        SCOPED_TRACE(row.mailbox.substr(0, 20));
        JSONValue arguments =
            JSONValue::object({{"to", "a@example.com"}, {"text", "x"}, {"mailbox", row.mailbox}});
        auto result = call("send_message", arguments.encoded());
        ASSERT_FALSE(result.isError) << testing::textOf(result);
        // Each row's message is the newest one, so the latest message is the one the row just
        // stored.
        MessagePtr message = storage->latestMessage(true);
        ASSERT_TRUE(message);
        EXPECT_NE(message->folder, ".Trash");
        if (!row.folder.empty())
            EXPECT_EQ(message->folder, row.folder);
        else
            EXPECT_TRUE(message->folder.starts_with("xxx") && message->folder.size() <= 255)
                << message->folder;
        // weakly_canonical resolves any ".." parts, so the raw file's grandparent must be the
        // mailbox folder directly under the real store root.
        fs::path file = fs::weakly_canonical(root / message->rawDataRelativePath);
        EXPECT_EQ(file.parent_path().parent_path(), fs::canonical(root) / message->folder);
        EXPECT_TRUE(fs::exists(file));
    }
    // Every row stored its own message, eight in all.
    EXPECT_TRUE(storage->allMessages(false).size() == 8u);
}

TEST_F(SendToolTest, FailedTagSaveStillAnnouncesTheStoredMessage) {
    // A counter of 0 fails the very first metadata.json rename, which is the tag save, because the
    // store writes its own metadata.json in place.
    metadataRenamesBeforeFailure = 0; // the store writes metadata.json in place; the tag save replaces it
    auto result = call("send_message", R"({"to":"a@example.com","text":"x","tags":["t"]})");
    // Reset right after the call, so the fixture's teardown and later tests rename normally.
    metadataRenamesBeforeFailure = -1;

    auto stored = storage->allMessages(true);
    ASSERT_EQ(stored.size(), 1u);
    // The message itself was stored, but its tags were not saved.
    EXPECT_TRUE(stored.front()->tags().empty());
    fs::path metadata = (root / stored.front()->rawDataRelativePath).parent_path() / "metadata.json";
    EXPECT_TRUE(result.isError);
    // The expected text is built with std::filesystem_error, so its wording matches the standard
    // library's own formatting of the path and the EIO error.
    EXPECT_EQ(testing::textOf(result),
              notStored + fs::filesystem_error("cannot replace file", metadata,
                                               std::error_code(EIO, std::generic_category()))
                              .what());
    // Even though the call is reported as an error, the stored message is still counted as a data
    // change and announced on the bus.
    EXPECT_EQ(*dataChanges, 1);
    EXPECT_TRUE(arrivalAnnounced());
}

} // namespace
} // namespace postlark
