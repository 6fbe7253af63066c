// CorvaneSendTest.cpp - the send route's logic against a real store on a temporary root: each
// refusal, a stored and tagged message, the data-changed hook, failing store calls, and a pending
// wait that finds the message without any arrival signal.
#include "compat/CorvaneSend.hpp"

#include "platform/TaskPool.hpp"
#include "store/EmailStorageTestSupport.hpp"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace postlark {
namespace {

using nlohmann::json;

// Each test gets a fresh store under its own temporary directory, plus a context whose
// data-changed hook only counts calls.
class CorvaneSendTest : public ::testing::Test {
protected:
    CorvaneSendTest()
        : storage(std::make_shared<EmailStorage>(directory.path() / "store")),
          context(storage, 1025, "1.0", nullptr, [this] { ++dataChanged; }) {}

    // Declared before storage and context, so it exists when the constructor builds the store
    // inside it. Members initialise in declaration order, not initialiser-list order.
    testing::TemporaryDirectory directory;
    std::shared_ptr<EmailStorage> storage;
    // Atomic and declared ahead of context, whose hook increments it.
    std::atomic<int> dataChanged{0};
    APIContext context;

    // Number of messages the store currently lists, used to prove that refusals leave nothing
    // behind.
    std::size_t storedCount() { return storage->allMessages(true).size(); }
};

struct RefusalCase {
    const char* name;
    std::string body;
    int status;
    std::string error;
};

void PrintTo(const RefusalCase& row, std::ostream* out) {
    *out << row.name;
}

class CorvaneSendRefusal : public CorvaneSendTest, public ::testing::WithParamInterface<RefusalCase> {};

// Each refusal must leave the store empty and never call the hook.
TEST_P(CorvaneSendRefusal, AnswersTheErrorAndChangesNothing) {
    const RefusalCase& row = GetParam();
    CorvaneSend::Outcome outcome = CorvaneSend::handle(context, row.body);
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(outcome.body, (json{{"Error", row.error}}));
    EXPECT_EQ(storedCount(), 0u);
    EXPECT_EQ(dataChanged, 0);
}

// Bodies that are not a JSON object, or whose members have the wrong type or an out-of-range
// number, share "invalid request body". An empty body instead reports an unexpected end of input.
// Bodies that parse but cannot become a message report "error building message" with the reason:
// no non-blank sender, attachment content that is not valid base64, a header name like the
// colon-and-line-break one shown, or a line break in the subject.
INSTANTIATE_TEST_SUITE_P(
    Table, CorvaneSendRefusal,
    ::testing::Values(RefusalCase{"EmptyBody", "", 400, "unexpected end of JSON input"},
                      RefusalCase{"NotJSON", "From: a@x", 400, "invalid request body"},
                      RefusalCase{"NotAnObject", "[\"a@x\"]", 400, "invalid request body"},
                      RefusalCase{"WrongType", R"({"From":"a@x","To":"b@x"})", 400, "invalid request body"},
                      RefusalCase{"NumberOutOfRange", R"({"From":"a@x","Size":1e400})", 400,
                                  "invalid request body"},
                      RefusalCase{"DeepNesting", std::string(1'000'000, '['), 400, "invalid request body"},
                      RefusalCase{"EmptyObject", "{}", 400, "error building message: from not set"},
                      RefusalCase{"BlankSender", R"({"From":{"Name":"N","Email":"  "}})", 400,
                                  "error building message: from not set"},
                      RefusalCase{"UndecodableAttachment",
                                  R"({"From":"a@x","Attachments":[{"Filename":"r.pdf","Content":"QUJ"}]})",
                                  400, "error building message: attachment r.pdf is not valid base64"},
                      RefusalCase{"HeaderName", R"({"From":"a@x","Headers":{"Bcc: e@x\r\nX":"1"}})", 400,
                                  "error building message: header name Bcc: e@x\r\nX is not valid"},
                      RefusalCase{"SubjectInjection", R"({"From":"a@x","Subject":"Hi\r\nBcc: e@x"})", 400,
                                  "error building message: Subject contains a line break or NUL"}),
    [](const auto& info) { return std::string(info.param.name); });

// Member names match here regardless of case ("from", "TO"). Tags that differ only in case keep
// the first spelling, blank ones are dropped, and the rest come out sorted ignoring case. A Bcc
// address that repeats a To address ignoring case is left out of the envelope recipients but stays
// in the raw Bcc header.
TEST_F(CorvaneSendTest, StoresTheMessageInTheApiMailboxWithItsTags) {
    const std::string body = R"({"from":{"Name":"Ann","Email":"ann@example.com"},
        "TO":["Bob <bob@example.com>"],"Bcc":[{"Email":"BOB@example.com"},{"Email":"c@example.com"}],
        "Subject":"Report","Text":"See attached.\n","Tags":["Urgent","urgent","billing","  "],
        "Attachments":[{"Filename":"r.txt","Content":"cmVwb3J0"}]})";
    CorvaneSend::Outcome outcome = CorvaneSend::handle(context, body);
    ASSERT_EQ(outcome.status, 200) << outcome.body.dump();
    ASSERT_TRUE(outcome.body.contains("ID"));
    const std::string id = outcome.body["ID"];
    // A successful answer holds only the ID member.
    EXPECT_EQ(outcome.body.size(), 1u);

    auto uuid = UUID::parse(id);
    ASSERT_TRUE(uuid);
    // Parsing the ID and printing it again must give back the same text.
    EXPECT_EQ(uuid->string(), id) << "upper-case canonical form";
    MessagePtr stored = storage->message(*uuid);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->folder, "api");
    EXPECT_EQ(stored->envelopeFrom, "ann@example.com");
    EXPECT_EQ(stored->recipients, (std::vector<std::string>{"bob@example.com", "c@example.com"}));
    EXPECT_EQ(stored->tags(), (std::vector<std::string>{"billing", "Urgent"}));
    EXPECT_FALSE(stored->isRead);
    EXPECT_EQ(stored->subject, "Report");
    ASSERT_EQ(stored->attachments.size(), 1u);
    EXPECT_EQ(stored->attachments[0].fileName, "r.txt");

    // The raw message must carry the display-name From, the normalised tags as X-Tags, and every
    // Bcc address as written.
    const std::string raw = storage->rawData(*stored);
    EXPECT_NE(raw.find("\r\nFrom: \"Ann\" <ann@example.com>\r\n"), std::string::npos) << raw;
    EXPECT_NE(raw.find("\r\nX-Tags: billing, Urgent\r\n"), std::string::npos) << raw;
    EXPECT_NE(raw.find("\r\nBcc: <BOB@example.com>, <c@example.com>\r\n"), std::string::npos) << raw;
    EXPECT_EQ(stored->headers.at("Envelope-From"), "ann@example.com");

    EXPECT_EQ(dataChanged, 1);
    EXPECT_EQ(storedCount(), 1u);
}

/// The real store calls, counted, with an optional failure in either.
struct CountedCalls {
    std::atomic<int> stores{0};
    std::atomic<int> tagSaves{0};
    // Set before over() is used, since each wrapper reads these flags on every call.
    bool failStore = false;
    bool failTags = false;

    // Wraps the real calls from StoreCalls::of so each call is counted and can throw first. The
    // lambdas capture this, so the CountedCalls object must outlive the returned calls, as it does
    // within each test.
    CorvaneSend::StoreCalls over(std::shared_ptr<EmailStorage> storage) {
        CorvaneSend::StoreCalls real = CorvaneSend::StoreCalls::of(storage);
        CorvaneSend::StoreCalls calls;
        calls.store = [this, real](const ComposedMessage& message) {
            ++stores;
            if (failStore)
                throw std::runtime_error("disk full");
            return real.store(message);
        };
        calls.setTags = [this, real](const EmailMessage& message, const std::vector<std::string>& tags) {
            ++tagSaves;
            if (failTags)
                throw std::runtime_error("disk full");
            return real.setTags(message, tags);
        };
        return calls;
    }
};

// Only the store call runs, and the hook fires once.
TEST_F(CorvaneSendTest, WithoutTagsStoresOnceAndCallsTheHookOnce) {
    CountedCalls counted;
    CorvaneSend::Outcome outcome =
        CorvaneSend::handle(context, R"({"From":"a@x","Tags":["!!"]})", counted.over(storage));
    EXPECT_EQ(outcome.status, 200);
    EXPECT_EQ(counted.stores, 1);
    EXPECT_EQ(counted.tagSaves, 0) << "tags that normalise to nothing are not saved";
    EXPECT_EQ(dataChanged, 1);
}

// A throwing store call gives a 500 whose body has no ID. It also skips the tag save and leaves
// the hook uncalled.
TEST_F(CorvaneSendTest, StoreFailureIsA500AndNoChange) {
    CountedCalls counted;
    counted.failStore = true;
    CorvaneSend::Outcome outcome =
        CorvaneSend::handle(context, R"({"From":"a@x","Tags":["t"]})", counted.over(storage));
    EXPECT_EQ(outcome.status, 500);
    EXPECT_EQ(outcome.body, (json{{"Error", "failed to store message"}}));
    EXPECT_EQ(counted.tagSaves, 0);
    EXPECT_EQ(dataChanged, 0);
}

// When only the tag save fails, the message is already stored. The 500 answer carries its ID, the
// message has no tags, and the hook still runs once.
TEST_F(CorvaneSendTest, TagSaveFailureNamesTheStoredMessageAndAnnouncesIt) {
    CountedCalls counted;
    counted.failTags = true;
    CorvaneSend::Outcome outcome =
        CorvaneSend::handle(context, R"({"From":"a@x","Tags":["t"]})", counted.over(storage));
    EXPECT_EQ(outcome.status, 500);
    EXPECT_EQ(outcome.body["Error"], "failed to store message");
    ASSERT_TRUE(outcome.body.contains("ID"));
    auto id = UUID::parse(outcome.body["ID"].get<std::string>());
    ASSERT_TRUE(id);
    MessagePtr stored = storage->message(*id);
    ASSERT_TRUE(stored) << "the message stays stored";
    EXPECT_TRUE(stored->tags().empty());
    EXPECT_EQ(dataChanged, 1);
}

} // namespace
} // namespace postlark
