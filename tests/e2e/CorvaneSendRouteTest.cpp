// CorvaneSendRouteTest.cpp - POST /api/v1/send over a real socket: refusals, a stored and tagged
// message read back through the raw source route, the method answer and the escaping on the wire.
#include "HTTPServerFixture.hpp"

#include "model/UUID.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace postlark::testing {
namespace {

using ::testing::HasSubstr;

const std::string json = "application/json";

// One refused send: the request body, and the status and exact JSON error the route must return.
struct RefusalCase {
    std::string name;
    std::string body;
    int status;
    std::string expected; // the exact body on the wire
};

void PrintTo(const RefusalCase& row, std::ostream* os) {
    *os << row.name;
}

// Starts the server with an empty store, so after each refusal the store must still be empty.
class SendRefusal : public HTTPServerFixture, public ::testing::WithParamInterface<RefusalCase> {
protected:
    void SetUp() override {
        HTTPServerFixture::SetUp();
        startServer();
    }
};

TEST_P(SendRefusal, AnswersJSONAndStoresNothing) {
    const RefusalCase& row = GetParam();
    // The JSON Content-Type is sent on every row, so each refusal comes from the body itself and
    // not from the header.
    auto response = fetch("POST", "/api/v1/send", {{"Content-Type", "application/json"}}, row.body);
    EXPECT_EQ(response.status, row.status);
    EXPECT_EQ(response.header("Content-Type"), json);
    EXPECT_EQ(response.body, row.expected);
    // Nothing is stored and no data change is announced, whichever stage refused the body.
    EXPECT_TRUE(storage->allMessages(true).empty());
    EXPECT_EQ(dataChanges.load(), 0);
}

// Rows reach successive stages: no input, input that is not JSON, fields of the wrong JSON type, a
// message that cannot be built, attachment content that is not valid base64, and a bad header
// name. The error key here is "Error", unlike the native routes' "error".
INSTANTIATE_TEST_SUITE_P(
    Table, SendRefusal,
    ::testing::Values(
        RefusalCase{"EmptyBody", "", 400, R"({"Error":"unexpected end of JSON input"})"},
        RefusalCase{"NotJSON", "From: a@x.test", 400, R"({"Error":"invalid request body"})"},
        RefusalCase{"WrongType", R"({"From":"a@x.test","To":"b@x.test"})", 400,
                    R"({"Error":"invalid request body"})"},
        RefusalCase{"EmptyObject", "{}", 400, R"({"Error":"error building message: from not set"})"},
        RefusalCase{"BlankSender", R"({"from":{"Email":" "},"To":["b@x.test"]})", 400,
                    R"({"Error":"error building message: from not set"})"},
        RefusalCase{"BadBase64",
                    R"({"From":"a@x.test","Attachments":[{"Filename":"r.pdf","Content":"QUJ"}]})", 400,
                    R"({"Error":"error building message: attachment r.pdf is not valid base64"})"},
        // What the sender wrote comes back escaped for HTML, slashes as they are.
        RefusalCase{
            "EscapedOnTheWire",
            R"({"From":"a@x.test","Attachments":[{"Filename":"<b>&a/b.pdf","Content":"QUJ"}]})", 400,
            R"({"Error":"error building message: attachment \u003cb\u003e\u0026a/b.pdf is not valid base64"})"},
        RefusalCase{"HeaderName", R"({"From":"a@x.test","Headers":{"X:<y>":"1"}})", 400,
                    R"({"Error":"error building message: header name X:\u003cy\u003e is not valid"})"}),
    [](const auto& info) { return info.param.name; });

class SendRoute : public HTTPServerFixture {
protected:
    void SetUp() override {
        HTTPServerFixture::SetUp();
        startServer();
    }
};

TEST_F(SendRoute, StoresInTheApiMailboxWithNormalisedTags) {
    // The body mixes key spellings ("to" in lower case), gives the sender as an object and the
    // recipient as a display-name address, and repeats tags with different case and surrounding
    // spaces.
    const std::string body =
        R"({"From":{"Name":"Ann","Email":"ann@example.test"},"to":["Bob <bob@example.test>"],)"
        R"("Subject":"Fish & <chips>","Text":"Hello\n","Tags":["Urgent","urgent"," billing ","Urgent"]})";
    auto response = fetch("POST", "/api/v1/send", {{"Content-Type", "application/json"}}, body);
    ASSERT_EQ(response.status, 200) << response.body;
    EXPECT_EQ(response.header("Content-Type"), json);
    // The reply must be {"ID":"<36-character UUID>"}. The prefix {"ID":" is 7 characters long, so
    // the id starts at offset 7.
    ASSERT_EQ(response.body.size(), std::string(R"({"ID":""})").size() + 36) << response.body;
    const std::string id = response.body.substr(7, 36);
    EXPECT_EQ(response.body, R"({"ID":")" + id + R"("})");
    auto uuid = UUID::parse(id);
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->string(), id) << "canonical upper-case form";

    MessagePtr stored = storage->message(*uuid);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->folder, "api");
    // "Urgent" and "urgent" fold into a single tag that keeps the first spelling, and " billing "
    // loses its spaces. billing comes before Urgent, which a plain byte comparison would not give.
    EXPECT_EQ(stored->tags(), (std::vector<std::string>{"billing", "Urgent"}));
    EXPECT_EQ(stored->envelopeFrom, "ann@example.test");
    EXPECT_EQ(stored->recipients, std::vector<std::string>{"bob@example.test"});
    EXPECT_FALSE(stored->isRead);
    // One announcement for the one stored message.
    EXPECT_EQ(dataChanges.load(), 1);

    auto raw = fetch("GET", "/api/v1/message/" + id + "/raw");
    EXPECT_EQ(raw.status, 200);
    EXPECT_EQ(raw.header("Content-Type"), "message/rfc822");
    // The source keeps the display name quoted and the subject unescaped, unlike the HTML-escaped
    // JSON error bodies.
    EXPECT_THAT(raw.body, HasSubstr("\r\nFrom: \"Ann\" <ann@example.test>\r\n"));
    EXPECT_THAT(raw.body, HasSubstr("\r\nSubject: Fish & <chips>\r\n"));
    // The tags also appear in the source as an X-Tags header, in the same order as the stored
    // list.
    EXPECT_THAT(raw.body, HasSubstr("\r\nX-Tags: billing, Urgent\r\n"));
    // The text "Hello\n" is stored after the blank line with CRLF line endings.
    EXPECT_THAT(raw.body, HasSubstr("\r\n\r\nHello\r\n"));

    // The id the route gave is the store's: the native detail route finds it too.
    EXPECT_EQ(fetch("GET", "/api/v1/messages/" + id).status, 200);
}

TEST_F(SendRoute, UnwritableMailboxIsAServerErrorThatAnnouncesNothing) {
    // A file where the "api" folder belongs makes the store fail.
    std::filesystem::create_directories(storage->rootPath());
    // A plain file named api under the store root stops the api folder from being created.
    std::ofstream(storage->rootPath() / "api") << "in the way";
    auto response =
        fetch("POST", "/api/v1/send", {}, R"({"From":"a@x.test","To":["b@x.test"],"Tags":["t"]})");
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.header("Content-Type"), json);
    EXPECT_EQ(response.body, R"({"Error":"failed to store message"})");
    EXPECT_TRUE(storage->allMessages(true).empty());
    EXPECT_EQ(dataChanges.load(), 0);
}

TEST_F(SendRoute, OtherMethodsGetTheMethodAnswerAndStoreNothing) {
    const std::string body = R"({"From":"a@x.test","To":["b@x.test"]})";
    // GET and HEAD go out with no body and the others with a valid one, so a 405 cannot come from
    // the body.
    for (const std::string method : {"GET", "PUT", "DELETE", "HEAD", "PATCH"}) {
        SCOPED_TRACE(method);
        auto response = fetch(method, "/api/v1/send", {}, method == "HEAD" || method == "GET" ? "" : body);
        EXPECT_EQ(response.status, 405);
        EXPECT_EQ(response.header("Content-Type"), "text/plain");
        // The method answer has an empty body.
        EXPECT_EQ(response.header("Content-Length"), "0");
    }
    EXPECT_TRUE(storage->allMessages(true).empty());
    EXPECT_EQ(dataChanges.load(), 0);
}

} // namespace
} // namespace postlark::testing
