// CorvaneCheckRoutesTest.cpp - the HTML check, link check and checks record over a real socket.
#include "HTTPServerFixture.hpp"

#include "checks/CurlGlobal.hpp"
#include "checks/LinkChecker.hpp"
#include "platform/TaskPool.hpp"
#include "support/LocalHTTPServer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace postlark::testing {
namespace {

using ::testing::AllOf;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::Matcher;
using ::testing::Not;
using ::testing::StartsWith;

// A global environment runs SetUp once before any test, so curl is initialized before the first
// fixture starts a server.
class CurlEnvironment : public ::testing::Environment {
public:
    void SetUp() override { initializeCurl(); }
};
// Registered during static initialization; gtest takes ownership of the object, and the variable
// itself is never read.
[[maybe_unused]] ::testing::Environment* const curlEnvironment =
    ::testing::AddGlobalTestEnvironment(new CurlEnvironment);

const std::string json = "application/json";
const std::string text = "text/plain";
const std::string pageNotFound = "404 page not found";

// Builds a raw message with CRLF line ends; the charset is appended to the given content type,
// e.g. "text/html; charset=utf-8".
std::string mail(const std::string& subject, const std::string& contentType, const std::string& body) {
    return "From: sender@example.test\r\nTo: rcpt@example.test\r\nSubject: " + subject +
           "\r\nMIME-Version: 1.0\r\nContent-Type: " + contentType + "; charset=utf-8\r\n\r\n" + body +
           "\r\n";
}

/// `count` numbered links to 127.0.0.1, one per line.
std::string numberedLinks(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "see http://127.0.0.1/n" + std::to_string(i) + "\r\n";
    return lines;
}

/// The link-check body of rows that share one status.
std::string linkCheckBody(const std::vector<std::string>& urls, const std::string& status, int code) {
    // Errors counts every URL when the shared code is 400 or above and is 0 otherwise. For
    // example, two URLs with 451 give "Errors":2. The text is byte-exact, with no spaces and with
    // keys in the order Errors, Links, then Status, StatusCode, URL in each row.
    std::string body = "{\"Errors\":" + std::to_string(code >= 400 ? urls.size() : 0) + ",\"Links\":[";
    for (std::size_t i = 0; i < urls.size(); ++i)
        body += std::string(i ? "," : "") + "{\"Status\":\"" + status +
                "\",\"StatusCode\":" + std::to_string(code) + ",\"URL\":\"" + urls[i] + "\"}";
    return body + "]}";
}

// The same URLs that numberedLinks writes into the message body, in the same order.
std::vector<std::string> numberedURLs(int count) {
    std::vector<std::string> urls;
    for (int i = 0; i < count; ++i)
        urls.push_back("http://127.0.0.1/n" + std::to_string(i));
    return urls;
}

/// Messages: P (plain text with two loopback links, one with "&"), B (HTML of blanks only),
/// S (sixty links), H (HTML, stored last, so "latest").
class CheckRoutesFixture : public HTTPServerFixture {
protected:
    // The messages are stored before startServer, and H goes last because the "latest" rows expect
    // it. Each placeholder maps to the stored message's id string.
    void SetUp() override {
        HTTPServerFixture::SetUp();
        auto store = [this](const std::string& raw) {
            return storage->store(raw, "s@x.test", {"r@x.test"}, "inbox");
        };
        names["{P}"] = store(mail("Plain", "text/plain",
                                  "Go to http://127.0.0.1:9/a?x=1&y=2 or https://127.0.0.1/b\r\n"))
                           ->id.string();
        names["{B}"] = store(mail("Blank", "text/html", " \t\r\n \r\n"))->id.string();
        names["{S}"] = store(mail("Sixty", "text/plain", numberedLinks(60)))->id.string();
        names["{H}"] =
            store(mail("Html", "text/html",
                       "<html><body><p>Hi</p><a href=\"http://127.0.0.1/h\">link</a></body></html>"))
                ->id.string();
        startServer();
    }

    // Only the first occurrence of each key is replaced, which is enough because every target
    // names at most one message.
    std::string substitute(std::string target) const {
        for (const auto& [key, value] : names)
            if (auto at = target.find(key); at != std::string::npos)
                target.replace(at, key.size(), value);
        return target;
    }

    std::map<std::string, std::string> names;
};

struct CheckCase {
    std::string name;
    std::string target; // {P}, {B}, {S}, {H}: message ids
    int status;
    std::string contentType;
    Matcher<const std::string&> body;
};

void PrintTo(const CheckCase& row, std::ostream* os) {
    *os << row.name << ": GET " << row.target;
}

class CheckRoutes : public CheckRoutesFixture, public ::testing::WithParamInterface<CheckCase> {};

// Beyond the status, type and body, every route must answer inline (no Content-Disposition). It
// must also cause no data-changed call and leave every message unread.
TEST_P(CheckRoutes, Answer) {
    const CheckCase& row = GetParam();
    auto response = fetch("GET", substitute(row.target));
    EXPECT_EQ(response.status, row.status);
    EXPECT_EQ(response.header("Content-Type"), row.contentType);
    EXPECT_THAT(response.body, row.body);
    EXPECT_EQ(response.count("Content-Disposition"), 0u);
    // Checking reads only: nothing marked read, nothing announced.
    EXPECT_EQ(dataChanges.load(), 0);
    for (const auto& message : storage->allMessages(true))
        EXPECT_FALSE(message->isRead) << message->subject;
}

const std::vector<std::string> plainLinks = {"http://127.0.0.1:9/a?x=1\\u0026y=2", "https://127.0.0.1/b"};
// The status text of a live check refused for a loopback address; these rows expect it paired with
// code 451.
const std::string blocked = "Blocked private/reserved address";

// Live mode is on for TRUE, Yes, 1 and oN in any case, and off for 2, false, an empty value or a
// bare "live". Without live every link is listed unchecked, all sixty too. With live on, the first
// fifty, n0 to n49, are refused with Errors 50, and n50 onward stay "Not checked". "LaTeSt" shows
// that "latest" matches in any case.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckRoutes,
    ::testing::Values(
        // HTML check.
        CheckCase{"HTMLCheckOfTextOnly", "/api/v1/message/{P}/html-check", 400, text,
                  Eq("message does not contain HTML")},
        CheckCase{"HTMLCheckOfBlankHTML", "/api/v1/message/{B}/html-check", 400, text,
                  Eq("message does not contain HTML")},
        CheckCase{
            "HTMLCheckOfLatest", "/api/v1/message/latest/html-check", 200, json,
            AllOf(StartsWith("{\"Platforms\":"), HasSubstr("\"Total\":{"), HasSubstr("\"Warnings\":["))},
        // Checks record: a report even without HTML; slashes written as \/.
        CheckCase{"ChecksOfTextOnly", "/api/v1/message/{P}/checks", 200, json,
                  AllOf(HasSubstr("\"score\":82"), HasSubstr("\"title\":\"Missing HTML body\""))},
        CheckCase{"ChecksOfLatest", "/api/v1/message/LaTeSt/checks", 200, json,
                  AllOf(Not(HasSubstr("Missing HTML body")), HasSubstr("\"generatedAt\":\""))},
        // Link check without live: every link, more than 50 too, unchecked; "&" escaped for HTML.
        CheckCase{"LinksNotLive", "/api/v1/message/{P}/link-check", 200, json,
                  Eq(linkCheckBody(plainLinks, "Not checked", 0))},
        CheckCase{"SixtyLinksNoCap", "/api/v1/message/{S}/link-check", 200, json,
                  Eq(linkCheckBody(numberedURLs(60), "Not checked", 0))},
        CheckCase{"LiveTwo", "/api/v1/message/{P}/link-check?live=2", 200, json,
                  Eq(linkCheckBody(plainLinks, "Not checked", 0))},
        CheckCase{"LiveFalse", "/api/v1/message/{P}/link-check?live=false&follow=on", 200, json,
                  Eq(linkCheckBody(plainLinks, "Not checked", 0))},
        CheckCase{"LiveEmpty", "/api/v1/message/{P}/link-check?live=", 200, json,
                  Eq(linkCheckBody(plainLinks, "Not checked", 0))},
        CheckCase{"LiveNoValue", "/api/v1/message/{P}/link-check?live", 200, json,
                  Eq(linkCheckBody(plainLinks, "Not checked", 0))},
        // Live: the loopback links are refused before any connection, so no network is needed.
        CheckCase{"LiveTRUE", "/api/v1/message/{P}/link-check?live=TRUE", 200, json,
                  Eq(linkCheckBody(plainLinks, blocked, 451))},
        CheckCase{"LiveYes", "/api/v1/message/{P}/link-check?live=Yes", 200, json,
                  Eq(linkCheckBody(plainLinks, blocked, 451))},
        CheckCase{"LiveOne", "/api/v1/message/{P}/link-check?live=1", 200, json,
                  Eq(linkCheckBody(plainLinks, blocked, 451))},
        CheckCase{"LiveOn", "/api/v1/message/{P}/link-check?live=oN", 200, json,
                  Eq(linkCheckBody(plainLinks, blocked, 451))},
        CheckCase{
            "LiveCapsAtFifty", "/api/v1/message/{S}/link-check?live=1", 200, json,
            AllOf(
                StartsWith("{\"Errors\":50,"),
                HasSubstr("{\"Status\":\"" + blocked +
                          "\",\"StatusCode\":451,\"URL\":\"http://127.0.0.1/n49\"}"),
                HasSubstr("{\"Status\":\"Not checked\",\"StatusCode\":0,\"URL\":\"http://127.0.0.1/n50\"}"))},
        CheckCase{"LinksOfHTML", "/api/v1/message/{H}/link-check", 200, json,
                  Eq(linkCheckBody({"http://127.0.0.1/h"}, "Not checked", 0))},
        // Unknown messages.
        CheckCase{"HTMLCheckUnknown", "/api/v1/message/0F6C1E2A-ABCD-4000-8000-00000000000A/html-check", 404,
                  text, Eq(pageNotFound)},
        CheckCase{"LinkCheckNoUUID", "/api/v1/message/nothing/link-check?live=1", 404, text,
                  Eq(pageNotFound)},
        CheckCase{"ChecksNoUUID", "/api/v1/message/nothing/checks", 404, text, Eq(pageNotFound)}),
    [](const auto& info) { return info.param.name; });

// The id substitution above runs on targets only; bodies that name ids are matched here.
// The checks record is written without the HTML escapes and with slashes as \/.
TEST_F(CheckRoutesFixture, ChecksRecordNamesTheMessageAndKeepsItsOwnEscapes) {
    // Unlike the other routes' bodies, the checks record escapes slashes as \/ and keeps "&" and
    // "<" unescaped.
    auto response = fetch("GET", substitute("/api/v1/message/{H}/checks"));
    EXPECT_EQ(response.status, 200);
    EXPECT_THAT(response.body, HasSubstr("\"id\":\"" + names["{H}"] + "\""));
    EXPECT_THAT(response.body, HasSubstr("multipart\\/alternative"));
    EXPECT_THAT(response.body, Not(HasSubstr("multipart/alternative")));
    EXPECT_THAT(response.body, HasSubstr("\"Rendering & Compatibility\""));
    EXPECT_THAT(response.body, HasSubstr("<meta name="));
}

// Once every message is in the Trash, "latest" finds nothing on any of the three routes, yet each
// route still answers 200 for H's id.
TEST_F(CheckRoutesFixture, EveryRouteIsNotFoundForLatestWhenAllIsInTheTrash) {
    for (const auto& message : storage->allMessages(false))
        storage->moveToTrash(*message);
    for (const std::string route : {"html-check", "link-check", "checks"}) {
        SCOPED_TRACE(route);
        auto response = fetch("GET", "/api/v1/message/latest/" + route);
        EXPECT_EQ(response.status, 404);
        EXPECT_EQ(response.header("Content-Type"), text);
        EXPECT_EQ(response.body, pageNotFound);
        // A trashed message is still found by its id.
        EXPECT_EQ(fetch("GET", substitute("/api/v1/message/{H}/" + route)).status, 200);
    }
}

// The target's id is not a UUID, which on GET gives 404. A 405 with an empty body therefore shows
// that the method is checked before the message is looked up.
TEST_F(CheckRoutesFixture, OtherMethodsAreRefusedBeforeTheLookup) {
    for (const std::string method : {"POST", "PUT", "DELETE", "HEAD"})
        for (const std::string route : {"html-check", "link-check?live=1", "checks"}) {
            SCOPED_TRACE(method + " " + route);
            auto response = fetch(method, "/api/v1/message/nothing/" + route);
            EXPECT_EQ(response.status, 405);
            EXPECT_EQ(response.header("Content-Length"), "0");
        }
}

// MARK: - Live checks against local servers, through a checker that may reach them

/// The listener over a store with one message linking to `site` by a public-looking name, and the
/// routes' checker replaced by one that may reach that server (and only it).
class LiveCheckFixture : public HTTPServerFixture {
protected:
    void SetUp() override {
        HTTPServerFixture::SetUp();
        checker = std::make_unique<LinkChecker>(LinkChecker::Options{
            [port = site->port()](const sockaddr& address) { return !isLoopbackPort(address, port); },
            std::chrono::seconds(30),
            {"links.postlark.dev:" + std::to_string(site->port()) + ":127.0.0.1"}});
        // Installed before startServer, so the routes use this checker from their first request.
        LinkChecker::replaceShared(checker.get());
        link = "http://links.postlark.dev:" + std::to_string(site->port()) + "/moved";
        id = storage
                 ->store(mail("Live", "text/plain", "Visit " + link + "\r\n"), "s@x.test", {"r@x.test"},
                         "inbox")
                 ->id.string();
        startServer();
    }

    // The server stops first and the shared checker is cleared next, before the site and the
    // checker are destroyed. No route can then reach a freed checker or a site that is shutting
    // down.
    void TearDown() override {
        HTTPServerFixture::TearDown();
        LinkChecker::replaceShared(nullptr);
        site.reset();
        checker.reset();
    }

    // The site's handler: /moved answers 301 to /ok, and any other target answers 200 with "fine".
    virtual LocalHTTPServer::Reply answer(const LocalHTTPServer::Request& request) {
        if (request.target == "/moved")
            return LocalHTTPServer::Reply::redirect(301, "/ok");
        return LocalHTTPServer::Reply::withStatus(200, "fine");
    }

    // The lambda only runs when a request arrives, after the object is fully built, so the call
    // reaches a subclass's override of answer.
    std::unique_ptr<LocalHTTPServer> site = std::make_unique<LocalHTTPServer>(
        [this](const LocalHTTPServer::Request& request) { return answer(request); });
    std::unique_ptr<LinkChecker> checker;
    std::string link;
    std::string id;
};

TEST_F(LiveCheckFixture, FollowIsReadOnlyWithLiveAndByTheSameWords) {
    struct Row {
        std::string query;
        std::string status;
        int code;
    };
    // "follow" counts only alongside live and accepts the same words as live. follow=2 leaves the
    // 301 in place, and live=0 leaves the link unchecked whatever follow says.
    for (const Row& row :
         {Row{"live=1", "Moved Permanently", 301}, Row{"live=1&follow=ON", "OK", 200},
          Row{"live=yes&follow=true", "OK", 200}, Row{"live=1&follow=2", "Moved Permanently", 301},
          Row{"live=0&follow=on", "Not checked", 0}}) {
        SCOPED_TRACE(row.query);
        auto response = fetch("GET", "/api/v1/message/" + id + "/link-check?" + row.query);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, linkCheckBody({link}, row.status, row.code));
    }
}

/// The site never answers: live checks stay pending until it is stopped.
class SilentSiteFixture : public LiveCheckFixture {
protected:
    LocalHTTPServer::Reply answer(const LocalHTTPServer::Request&) override {
        return LocalHTTPServer::Reply::silent();
    }
};

// Pending live checks hold no pool thread: with more of them waiting than the pool has threads,
// another request is still answered, and each check answers once the site goes away.
TEST_F(SilentSiteFixture, PendingLiveChecksLeaveTheListenerAnswering) {
    // The count is max(4, hardware_concurrency()) + 2. That is 10 with eight hardware threads, or
    // 6 when hardware_concurrency() reports 0.
    const std::size_t checks = std::max<std::size_t>(4, std::thread::hardware_concurrency()) + 2;
    std::vector<std::unique_ptr<HTTPTestConnection>> pending;
    for (std::size_t i = 0; i < checks; ++i) {
        // Each connection sends its request and is left unread, so every check stays open at once.
        pending.push_back(std::make_unique<HTTPTestConnection>(port));
        pending.back()->send(
            httpRequest("GET", "/api/v1/message/" + id + "/link-check?live=1", port, {}, ""));
    }
    // Blocks until the silent site has accepted one connection per check, so all of them are in
    // flight before the status request below.
    site->waitForConnections(checks);

    // Must be answered while every live check is still waiting on the site.
    auto status = fetch("GET", "/api/v1/status");
    EXPECT_EQ(status.status, 200);

    // Destroying the site ends its connections. Each pending check must then answer 200 with
    // StatusCode 0, Errors 0, and a status other than "Not checked".
    site.reset();
    for (auto& connection : pending) {
        auto response = connection->read(false);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        EXPECT_THAT(response->body, AllOf(StartsWith("{\"Errors\":0,"), Not(HasSubstr("Not checked")),
                                          HasSubstr("\"StatusCode\":0,\"URL\":\"" + link + "\"")));
    }
}

} // namespace
} // namespace postlark::testing
