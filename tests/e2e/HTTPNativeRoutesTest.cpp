// HTTPNativeRoutesTest.cpp - every native route over a real socket, with exact statuses and bodies.
#include "HTTPServerFixture.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>

namespace postlark::testing {
namespace {

// Each char is cast to unsigned char before tolower, because passing a negative char value is
// undefined behaviour.
std::string lowercase(std::string text) {
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The search resumes after the inserted text, so a replacement that contains from cannot loop. For
// example, replacing "a" with "aa" in "a" gives "aa" and stops there.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

// One native-route expectation. dataChanges is how many times onDataChanged must fire during the
// request; 0 is the default for read-only routes.
struct RouteCase {
    std::string name;
    std::string method;
    std::string target; // {A1} {A2} {B1}: ids of the stored messages, {a1}: A1 in lower case
    int status;
    std::string contentType;
    std::string body; // exact, after the same substitution
    int dataChanges = 0;
};

// Lets gtest print a row as its name, method and target instead of raw bytes.
void PrintTo(const RouteCase& row, std::ostream* os) {
    *os << row.name << ": " << row.method << " " << row.target;
}

/// Mailbox "alpha" holds A1 (invoice from billing) and A2 (welcome); "beta" holds B1.
class HTTPNativeRoute : public HTTPServerFixture, public ::testing::WithParamInterface<RouteCase> {
protected:
    // The three messages are stored before the server starts. A1 gets its own envelope sender and
    // recipient, which the search and detail tests rely on. {a1} is A1's id in lower case, used to
    // show that ids match whatever their case.
    void SetUp() override {
        HTTPServerFixture::SetUp();
        ids["{A1}"] =
            storeMessage("alpha", "Invoice 42", "Please pay now", "billing@shop.test", {"alice@example.test"})
                ->id.string();
        ids["{A2}"] = storeMessage("alpha", "Welcome", "hello world")->id.string();
        ids["{B1}"] = storeMessage("beta", "Other", "nothing here")->id.string();
        ids["{a1}"] = lowercase(ids["{A1}"]);
        startServer();
    }
    // Plain textual replacement. No key is a substring of another, so the std::map order of the
    // keys does not affect the result.
    std::string substitute(std::string text) {
        for (const auto& [key, value] : ids)
            replaceAll(text, key, value);
        return text;
    }
    std::map<std::string, std::string> ids;
};

// For HEAD, no body is read, so the Content-Length is compared with the size of the body the same
// route returns to GET. For other methods, the body must match exactly and the declared length
// must equal what arrived.
TEST_P(HTTPNativeRoute, AnswersWithItsStatusAndBody) {
    const auto& row = GetParam();
    auto response = fetch(row.method, substitute(row.target));
    EXPECT_EQ(response.status, row.status);
    EXPECT_EQ(response.header("Content-Type"), row.contentType);
    std::string expected = substitute(row.body);
    if (row.method == "HEAD") {
        EXPECT_EQ(response.header("Content-Length"), std::to_string(expected.size()));
    } else {
        EXPECT_EQ(response.body, expected);
        EXPECT_EQ(response.header("Content-Length"), std::to_string(response.body.size()));
    }
    EXPECT_EQ(response.header("Connection"), "keep-alive");
    // A count above the row's value would mean a read-only route reported a data change.
    EXPECT_EQ(dataChanges.load(), row.dataChanges);
}

const std::string json = "application/json";
const std::string notFound = R"({"error":"Message not found"})";
const std::string unknown = R"({"error":"Unknown route"})";
const std::string notAllowed = R"({"error":"Method not allowed"})";
// This status reflects the fixture data: mailboxes alpha and beta, with A1, A2 and B1 for 3
// messages in all.
const std::string status = R"({"mailboxes":2,"messages":3,"running":true,"smtpPort":2525,"version":"9.9"})";

// Rows to note: PutBadIdTestsIdFirst shows that an unknown id beats a wrong method on the message
// route. RawPostTestsMethodFirst shows the opposite order for /raw. Wiping an unknown mailbox
// still succeeds, deletes 0 and fires one data change. Each test is named after its row's name
// field.
INSTANTIATE_TEST_SUITE_P(
    Routes, HTTPNativeRoute,
    ::testing::Values(
        RouteCase{"Status", "GET", "/api/v1/status", 200, json, status},
        RouteCase{"StatusTrailingSlash", "GET", "/api/v1/status/", 200, json, status},
        RouteCase{"StatusDoubleSlash", "GET", "/api/v1//status", 200, json, status},
        RouteCase{"StatusHead", "HEAD", "/api/v1/status", 405, json, notAllowed},
        RouteCase{"StatusPost", "POST", "/api/v1/status", 405, json, notAllowed},
        RouteCase{
            "Mailboxes", "GET", "/api/v1/mailboxes", 200, json,
            R"([{"messageCount":2,"name":"alpha","unreadCount":2},{"messageCount":1,"name":"beta","unreadCount":1}])"},
        RouteCase{"MailboxesDelete", "DELETE", "/api/v1/mailboxes", 405, json, notAllowed},
        RouteCase{"LatestIsNoAlias", "GET", "/api/v1/messages/latest", 404, json, notFound},
        RouteCase{"PutBadIdTestsIdFirst", "PUT", "/api/v1/messages/nope", 404, json, notFound},
        RouteCase{"PutGoodIdNotAllowed", "PUT", "/api/v1/messages/{A1}", 405, json, notAllowed},
        RouteCase{"UnknownMessage", "GET", "/api/v1/messages/00000000-0000-4000-8000-000000000000", 404, json,
                  notFound},
        RouteCase{"RawPostTestsMethodFirst", "POST", "/api/v1/messages/nope/raw", 405, json, notAllowed},
        RouteCase{"RawBadId", "GET", "/api/v1/messages/nope/raw", 404, json, notFound},
        RouteCase{"RawUpperCaseSegment", "GET", "/api/v1/messages/{A1}/RAW", 404, json, unknown},
        RouteCase{"MailboxWithoutMessages", "GET", "/api/v1/mailboxes/alpha", 404, json, unknown},
        RouteCase{"UnknownMailbox", "GET", "/api/v1/mailboxes/nobox/messages", 404, json,
                  R"({"error":"Mailbox not found"})"},
        RouteCase{"MailboxListingPut", "PUT", "/api/v1/mailboxes/alpha/messages", 405, json, notAllowed},
        RouteCase{"WipeUnknownMailbox", "DELETE", "/api/v1/mailboxes/nobox/messages", 200, json,
                  R"({"deleted":0,"mailbox":"nobox"})", 1},
        RouteCase{"WipeNameWithEncodedSpace", "DELETE", "/api/v1/mailboxes/no%20box/messages", 200, json,
                  R"({"deleted":0,"mailbox":"no box"})", 1},
        RouteCase{"LimitZero", "GET", "/api/v1/mailboxes/alpha/messages?limit=0", 200, json, "[]"},
        RouteCase{"LimitMinusZero", "GET", "/api/v1/mailboxes/alpha/messages?limit=-0", 200, json, "[]"},
        RouteCase{"SearchMissingWord", "GET", "/api/v1/mailboxes/alpha/messages?search=invoice%20zebra", 200,
                  json, "[]"},
        RouteCase{"SearchKeywordIsPlainText", "GET", "/api/v1/mailboxes/alpha/messages?search=from:billing",
                  200, json, "[]"},
        RouteCase{"APIPrefixWithoutSlash", "GET", "/api/v1x", 404, json, unknown},
        RouteCase{"APIPrefixCase", "GET", "/API/v1/status", 404, json, unknown},
        RouteCase{"APIRoot", "GET", "/api/v1", 404, json, unknown},
        RouteCase{"Root", "GET", "/", 404, json, unknown},
        RouteCase{"ViewRoot", "GET", "/view/", 404, json, unknown},
        RouteCase{"AgentEndpointTrailingSlash", "POST", "/mcp/", 404, json, unknown},
        RouteCase{"WaitHead", "HEAD", "/api/v1/wait", 405, "text/plain", "Use GET for /api/v1/wait"},
        RouteCase{"WaitPost", "POST", "/api/v1/wait", 405, "text/plain", "Use GET for /api/v1/wait"}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return info.param.name; });

// Parses the listing as a JSON array; at("id") throws if any entry lacks an id.
std::vector<std::string> listedIds(const HTTPTestResponse& response) {
    std::vector<std::string> ids;
    for (const auto& item : nlohmann::json::parse(response.body))
        ids.push_back(item.at("id").get<std::string>());
    return ids;
}

// Listings are newest first, so A2 comes before A1. A limit of -1, abc, " 2" or empty is ignored
// and everything is listed, while %2B1 decodes to +1 and keeps one. Search ignores case, treats
// blank text as no filter and may match each word in a different field. "+" decodes to a space,
// but %2B is a literal plus. Header-only text such as charset is not searched.
TEST_F(HTTPNativeRoute, MailboxListingSearchesAndLimits) {
    using Ids = std::vector<std::string>;
    const auto a1 = ids["{A1}"], a2 = ids["{A2}"];
    struct Row {
        const char* query;
        Ids expected;
    } rows[] = {
        {"", {a2, a1}},
        {"?limit=-1", {a2, a1}},
        {"?limit=abc", {a2, a1}},
        {"?limit=%202", {a2, a1}},
        {"?limit=", {a2, a1}},
        {"?limit=%2B1", {a2}},
        {"?search=INVOICE", {a1}},
        {"?search=%20%20", {a2, a1}},
        {"?search=alice%20pay", {a1}},  // recipient and body: different fields
        {"?search=billing@shop", {a1}}, // envelope sender
        {"?search=hello&limit=1", {a2}},
        {"?search=alice+pay", {a1}}, // "+" is a space
        {"?search=alice%2Bpay", {}}, // a plus sign
        {"?search=charset", {}}, // only in a header
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.query);
        auto response = fetch("GET", std::string("/api/v1/mailboxes/alpha/messages") + row.query);
        ASSERT_EQ(response.status, 200);
        EXPECT_EQ(listedIds(response), row.expected);
    }
}

TEST_F(HTTPNativeRoute, MessageDetailAndRawSource) {
    // The id is looked up in lower case, yet the detail answers with the stored form. The date
    // must be 20 characters ending in Z, the length of YYYY-MM-DDTHH:MM:SSZ.
    auto response = fetch("GET", "/api/v1/messages/" + ids["{a1}"]);
    ASSERT_EQ(response.status, 200);
    EXPECT_NE(response.body.find(R"("from":"billing@shop.test")"), std::string::npos);
    auto detail = nlohmann::json::parse(response.body);
    EXPECT_EQ(detail.at("id"), ids["{A1}"]);
    EXPECT_EQ(detail.at("folder"), "alpha");
    EXPECT_EQ(detail.at("to"), nlohmann::json::array({"alice@example.test"}));
    EXPECT_EQ(detail.at("subject"), "Invoice 42");
    EXPECT_EQ(detail.at("isRead"), false);
    EXPECT_EQ(detail.at("attachments"), nlohmann::json::array());
    EXPECT_EQ(detail.at("headers").at("Envelope-From"), "billing@shop.test");
    EXPECT_EQ(detail.at("date").get<std::string>().size(), 20u);
    EXPECT_EQ(detail.at("date").get<std::string>().back(), 'Z');
    EXPECT_FALSE(detail.contains("htmlBody"));
    EXPECT_EQ(dataChanges.load(), 0) << "reading marks nothing read";

    auto raw = fetch("GET", "/api/v1/messages/" + ids["{A1}"] + "/raw");
    EXPECT_EQ(raw.status, 200);
    EXPECT_EQ(raw.header("Content-Type"), "message/rfc822");
    // The raw route returns the stored bytes unchanged and labels them message/rfc822.
    EXPECT_EQ(raw.body, rawMessage("Invoice 42", "Please pay now"));

    // raw.eml removed behind the store's back, as by a deletion racing the read: the message is
    // gone, which is 404 with the route's text, never a server error; the detail still answers.
    auto message = storage->message(*UUID::parse(ids["{A1}"]));
    // Only the raw file is removed; the stored record stays, which is why the detail route still
    // answers 200 below.
    std::filesystem::remove(storage->rootPath() / message->rawDataRelativePath);
    auto vanished = fetch("GET", "/api/v1/messages/" + ids["{A1}"] + "/raw");
    EXPECT_EQ(vanished.status, 404);
    EXPECT_EQ(vanished.body, R"({"error":"Message not found"})");
    EXPECT_EQ(fetch("GET", "/api/v1/messages/" + ids["{A1}"]).status, 200);
}

TEST_F(HTTPNativeRoute, DeletionsRemoveForGoodAndAnnounce) {
    // The delete is addressed with the lower-case id, but the reply echoes the stored id.
    auto deleted = fetch("DELETE", "/api/v1/messages/" + ids["{a1}"]);
    EXPECT_EQ(deleted.status, 200);
    EXPECT_EQ(deleted.body, R"({"deleted":true,"id":")" + ids["{A1}"] + R"("})");
    EXPECT_EQ(dataChanges.load(), 1);
    EXPECT_EQ(fetch("GET", "/api/v1/messages/" + ids["{A1}"]).status, 404);
    EXPECT_EQ(fetch("DELETE", "/api/v1/messages/" + ids["{A1}"]).body, notFound);

    // A message already in the Trash goes for good as well.
    storage->moveToTrash(*storage->message(*UUID::parse(ids["{B1}"])));
    EXPECT_EQ(fetch("DELETE", "/api/v1/messages/" + ids["{B1}"]).status, 200);
    EXPECT_EQ(storage->message(*UUID::parse(ids["{B1}"])), nullptr);

    // A1 is already gone, so wiping alpha deletes only A2. The three counted changes are the two
    // message deletes and this wipe.
    auto wiped = fetch("DELETE", "/api/v1/mailboxes/alpha/messages");
    EXPECT_EQ(wiped.body, R"({"deleted":1,"mailbox":"alpha"})");
    EXPECT_EQ(dataChanges.load(), 3);
    auto status = nlohmann::json::parse(fetch("GET", "/api/v1/status").body);
    EXPECT_EQ(status.at("messages"), 0);
    // After the wipe, alpha no longer appears in the mailbox listing at all.
    EXPECT_EQ(fetch("GET", "/api/v1/mailboxes").body.find("alpha"), std::string::npos);
}

// A throwing provider makes the status route answer a JSON 500. The second pipelined request on
// the same connection must still get its 200.
TEST_F(HTTPServerFixture, FailingRouteWorkAnswers500) {
    server->setSMTPRunningProvider([]() -> bool { throw std::runtime_error("probe failed"); });
    startServer();
    HTTPTestConnection connection(port);
    connection.send(httpRequest("GET", "/api/v1/status", port) +
                    httpRequest("GET", "/api/v1/mailboxes", port));
    auto failed = connection.read();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
    EXPECT_EQ(failed->header("Content-Type"), "application/json");
    EXPECT_EQ(failed->body, R"({"error":"Internal server error"})");
    auto next = connection.read();
    ASSERT_TRUE(next) << "the connection survives a failed request";
    EXPECT_EQ(next->status, 200);
}

} // namespace
} // namespace postlark::testing
