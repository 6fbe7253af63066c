// CorvaneRoutesTest.cpp - compatibility route dispatch and the raw source route over a real socket.
#include "CorvaneExchange.hpp"

#include "model/EmailMessage.hpp"

#include <gtest/gtest.h>

#include <stdio.h>

#include <array>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace postlark::testing {
namespace {

// Body of the router's JSON 404 for paths that neither the compatibility routes nor the native
// routes claim. The table rows and the curl test compare it byte for byte.
const std::string unknownRoute = R"({"error":"Unknown route"})";
// Plain-text 404 body of the compatibility family. It is used for unmatched paths below
// /api/v1/message and for raw lookups that find no message.
const std::string pageNotFound = "404 page not found";
// Exact JSON the webui route must send. The keys are in sorted order and every relay field is
// empty or false, so any added, renamed or reordered field fails both WebUI rows.
const std::string webUIBody =
    R"({"ChaosEnabled":false,"DuplicatesIgnored":false,"HideDeleteAllButton":false,"Label":"Postlark",)"
    R"("MessageRelay":{"AllowedRecipients":"","BlockedRecipients":"","Enabled":false,"OverrideFrom":"",)"
    R"("PreserveMessageIDs":false,"RecipientAllowlist":"","ReturnPath":"","SMTPServer":""},"SpamAssassin":false})";
// A well-formed upper-case UUID that no stored message carries. Lookups by it get past parsing and
// then fail to find a message, unlike "not-a-uuid".
const std::string noUUID = "0F6C1E2A-ABCD-4000-8000-00000000000A";

// Lowers letters byte by byte. The cast to unsigned char keeps std::tolower defined for bytes
// above 127. It builds the {a} placeholder, so an id such as "0F6C..." is requested as "0f6c...".
std::string lowercase(std::string text) {
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

/// Inbox messages A (older) and B (newer), and T, stored last and moved to the Trash.
class CorvaneRoutesFixture : public CorvaneExchangeFixture {
protected:
    void SetUp() override {
        CorvaneExchangeFixture::SetUp();
        // A is stored first and B second, which makes B the newest inbox message; the
        // RawLatestSkipsTrash row relies on that order.
        a = storeMessage("inbox", "Alpha", "first");
        b = storeMessage("inbox", "Beta", "second");
        auto t = storeMessage("inbox", "Trashed", "third");
        // T is stored after B, so LATEST can only answer B if messages in the Trash are passed
        // over.
        storage->moveToTrash(*t);
        // Re-read after the move, so trashed reflects the store's record once the message is in
        // the Trash.
        trashed = storage->message(t->id);
        // Placeholders that substitute() replaces in targets and expected bodies. Each raw source
        // is rebuilt with rawMessage from the same subject and text the message was stored with,
        // so a served source must match it exactly.
        names = {{"{A}", a->id.string()},
                 {"{a}", lowercase(a->id.string())},
                 {"{T}", trashed->id.string()},
                 {"{rawA}", rawMessage("Alpha", "first")},
                 {"{rawB}", rawMessage("Beta", "second")},
                 {"{rawT}", rawMessage("Trashed", "third")}};
        // Started only after all three messages are stored, so every request sees the final store.
        startServer();
    }

    std::filesystem::path storeRoot() const { return storage->rootPath(); }

    MessagePtr a, b, trashed;
};

// One row of the dispatch table: a request, plus the status, Content-Type and optionally the body
// the server must give back.
struct DispatchCase {
    std::string name;
    std::string method;
    std::string target; // {A}, {a} (A in lower case), {T}: message ids
    std::string body;
    int status;
    std::string contentType;
    std::optional<std::string> expected; // exact body after substitution; nothing: not compared
};

// Lets gtest print a failing row as its name, method and target instead of as raw bytes.
void PrintTo(const DispatchCase& row, std::ostream* os) {
    *os << row.name << ": " << row.method << " " << row.target;
}

class CorvaneDispatch : public CorvaneRoutesFixture, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(CorvaneDispatch, AnswersOrFallsThrough) {
    const auto& row = GetParam();
    // No extra header fields are sent, and the body goes out as given. Rows that carry a body that
    // is not JSON therefore show that the method is refused before the body is decoded.
    auto response = fetch(row.method, substitute(row.target), {}, row.body);
    EXPECT_EQ(response.status, row.status);
    EXPECT_EQ(response.header("Content-Type"), row.contentType);
    if (row.expected) {
        const std::string expected = substitute(*row.expected);
        // Content-Length is checked even for HEAD, where no body arrives. For the 405 rows the
        // expected body is empty, so the header must read "0".
        EXPECT_EQ(response.header("Content-Length"), std::to_string(expected.size()));
        // A HEAD answer has no body, so only its length is compared.
        if (row.method != "HEAD") {
            EXPECT_EQ(response.body, expected);
        }
    }
    // No route in the table may offer its answer as a download.
    EXPECT_EQ(response.count("Content-Disposition"), 0u);
    // Reading never changes stored mail: nothing announced, A stays unread.
    EXPECT_EQ(dataChanges.load(), 0);
    EXPECT_FALSE(storage->message(a->id)->isRead);
}

// Content types are compared exactly, so an added charset parameter fails the row.
const std::string json = "application/json";
const std::string text = "text/plain";
const std::string rfc822 = "message/rfc822";

// The lambda at the end names each test after its row, so row names must be unique and usable as
// identifiers. The rows fall into four groups: paths handed on to the router's JSON 404,
// compatibility 404s below message, method refusals with an empty text body, and routes answered
// here, including empty path components and a query string being ignored for webui.
INSTANTIATE_TEST_SUITE_P(
    Table, CorvaneDispatch,
    ::testing::Values(
        // Paths with no compatibility row go on to the native routes, then to the router.
        DispatchCase{"ApiRoot", "GET", "/api/v1", "", 404, json, unknownRoute},
        DispatchCase{"ApiRootWithSlash", "GET", "/api/v1/", "", 404, json, unknownRoute},
        DispatchCase{"CaseSensitive", "GET", "/api/v1/WebUI", "", 404, json, unknownRoute},
        DispatchCase{"MessageAlone", "GET", "/api/v1/message", "", 404, json, unknownRoute},
        DispatchCase{"TagsTwoDeep", "GET", "/api/v1/tags/a/b", "", 404, json, unknownRoute},
        DispatchCase{"OtherTwoComponents", "GET", "/api/v1/webui/x", "", 404, json, unknownRoute},
        DispatchCase{"NativeStatus", "GET", "/api/v1/status", "", 200, json, std::nullopt},
        DispatchCase{"NativeMessage", "GET", "/api/v1/messages/{A}", "", 200, json, std::nullopt},
        DispatchCase{"NativeRaw", "GET", "/api/v1/messages/{A}/raw", "", 200, rfc822, "{rawA}"},
        DispatchCase{"NativeUnknownMessage", "GET", "/api/v1/messages/x", "", 404, json,
                     R"({"error":"Message not found"})"},
        // Below message every unmatched path is the compatibility 404.
        DispatchCase{"BelowMessageTwo", "GET", "/api/v1/message/x/y", "", 404, text, pageNotFound},
        DispatchCase{"BelowMessageThree", "GET", "/api/v1/message/x/y/z", "", 404, text, pageNotFound},
        DispatchCase{"BelowMessageFive", "GET", "/api/v1/message/a/b/c/d/e", "", 404, text, pageNotFound},
        DispatchCase{"PartWithoutID", "GET", "/api/v1/message/{A}/part", "", 404, text, pageNotFound},
        DispatchCase{"RawInCapitals", "GET", "/api/v1/message/{A}/RAW", "", 404, text, pageNotFound},
        // The method is decided before any lookup or body decoding.
        DispatchCase{"HeadInfo", "HEAD", "/api/v1/info", "", 405, text, ""},
        DispatchCase{"PostMessages", "POST", "/api/v1/messages", "not json", 405, text, ""},
        DispatchCase{"GetSend", "GET", "/api/v1/send", "", 405, text, ""},
        DispatchCase{"PutUnknownMessage", "PUT", "/api/v1/message/" + noUUID, "{", 405, text, ""},
        DispatchCase{"GetTagName", "GET", "/api/v1/tags/x", "", 405, text, ""},
        DispatchCase{"DeleteWebUI", "DELETE", "/api/v1/webui", "", 405, text, ""},
        DispatchCase{"PostRawOfNoMessage", "POST", "/api/v1/message/nothing/raw", "", 405, text, ""},
        DispatchCase{"HeadRaw", "HEAD", "/api/v1/message/{A}/raw", "", 405, text, ""},
        // Routes answered here.
        DispatchCase{"WebUI", "GET", "/api/v1/webui", "", 200, json, webUIBody},
        DispatchCase{"WebUIEmptyComponents", "GET", "/api/v1//webui/?x=1", "", 200, json, webUIBody},
        DispatchCase{"RawLatestSkipsTrash", "GET", "/api/v1/message/LATEST/raw", "", 200, rfc822, "{rawB}"},
        DispatchCase{"RawLowerCaseUUID", "GET", "/api/v1/message/{a}/raw", "", 200, rfc822, "{rawA}"},
        DispatchCase{"RawOfTrashedByUUID", "GET", "/api/v1/message/{T}/raw", "", 200, rfc822, "{rawT}"},
        DispatchCase{"RawUnknownUUID", "GET", "/api/v1/message/" + noUUID + "/raw", "", 404, text,
                     pageNotFound},
        DispatchCase{"RawNoUUID", "GET", "/api/v1/message/not-a-uuid/raw", "", 404, text, pageNotFound}),
    [](const auto& info) { return info.param.name; });

// MARK: - Raw files that cannot or must not be read

TEST_F(CorvaneRoutesFixture, RemovedRawFileIsAServerError) {
    // The record stays in the index but its source is gone. The raw route must report this as a
    // 500 with a plain-text reason, not as a 404.
    std::filesystem::remove(storage->rawPath(*a));
    auto response = fetch("GET", "/api/v1/message/" + a->id.string() + "/raw");
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.header("Content-Type"), "text/plain");
    EXPECT_EQ(response.body, "failed to read message source");
}

TEST_F(CorvaneRoutesFixture, RecordNamingAFileOutsideTheStoreIsNotServed) {
    // secret.eml sits directly in the fixture's root_, outside A's message folder, so serving it
    // through A's record would hand out a file the store never wrote.
    const std::filesystem::path secret = root_ / "secret.eml";
    std::ofstream(secret) << "Subject: secret\r\n\r\nnot for the API\r\n";
    // A's record is copied once, so each pass changes only the path and starts from the same
    // record.
    const EmailMessage original = *storage->message(a->id);

    // Three ways out of the message folder: an absolute path, a path that climbs one level, and
    // one that enters inbox and then climbs two.
    for (const std::string& path :
         {secret.string(), std::string("../secret.eml"), std::string("inbox/../../secret.eml")}) {
        SCOPED_TRACE(path);
        EmailMessage altered = original;
        altered.rawDataRelativePath = path;
        // Into the index as given: a load would put the path back where the message lies.
        storage->save(altered);
        // Confirms the index kept the path as written, so the refusal below comes from the route's
        // own check and not from a rewritten path.
        ASSERT_EQ(storage->message(a->id)->rawDataRelativePath, path);

        auto response = fetch("GET", "/api/v1/message/" + a->id.string() + "/raw");
        // The record exists but its path is refused, so the answer is 403 with the reason, rather
        // than 404 or 500.
        EXPECT_EQ(response.status, 403);
        EXPECT_EQ(response.body, "message source refused: its path leaves its message folder");
    }
}

// A raw.eml made a link to a file outside the store is refused by both raw routes, each in its
// family's error form and with the reason, never read and never a server error.
TEST_F(CorvaneRoutesFixture, RawFileLinkedOutsideTheStoreIsRefusedWithItsReason) {
    const std::filesystem::path secret = root_ / "secret.eml";
    std::ofstream(secret) << "Subject: secret\r\n\r\nnot for the API\r\n";
    // The record's path is left unchanged; only the file at that path becomes a link.
    const std::filesystem::path raw = storage->rawPath(*a);
    std::filesystem::remove(raw);
    std::filesystem::create_symlink(secret, raw);

    // The compatibility route answers in plain text with a lower-case reason.
    auto compatibility = fetch("GET", "/api/v1/message/" + a->id.string() + "/raw");
    EXPECT_EQ(compatibility.status, 403);
    EXPECT_EQ(compatibility.header("Content-Type"), "text/plain");
    EXPECT_EQ(compatibility.body,
              "message source refused: it is a symbolic link, which the store does not follow");
    // The native route gives the same reason in a JSON error object, capitalised.
    auto native = fetch("GET", "/api/v1/messages/" + a->id.string() + "/raw");
    EXPECT_EQ(native.status, 403);
    EXPECT_EQ(native.header("Content-Type"), "application/json");
    EXPECT_EQ(
        native.body,
        R"({"error":"Message source refused: it is a symbolic link, which the store does not follow"})");
}

// MARK: - A real command-line client

TEST_F(CorvaneRoutesFixture, CurlSeesTheMethodAnswerAndTheRawSource) {
    // curl's -w appends the status code and content type after the body, each preceded by a bar,
    // so every expected string reads body|status|type.
    const std::string format = "-w '|%{http_code}|%{content_type}'";
    // -I sends HEAD and prints the headers, so only the first 12 characters of the status line are
    // compared.
    EXPECT_EQ(curl(port, "-I", "/api/v1/info").substr(0, 12), "HTTP/1.1 405");
    EXPECT_EQ(curl(port, format + " -X POST --data 'not json'", "/api/v1/messages"), "|405|text/plain");
    EXPECT_EQ(curl(port, format, "/api/v1/message/x/y"), "404 page not found|404|text/plain");
    // Lower-case latest works as well as the table's LATEST, and it still answers B.
    EXPECT_EQ(curl(port, format, "/api/v1/message/latest/raw"),
              rawMessage("Beta", "second") + "|200|message/rfc822");
    // A capital M misses the native messages routes, so the request falls through to the router's
    // JSON 404.
    EXPECT_EQ(curl(port, format, "/api/v1/Messages"), unknownRoute + "|404|application/json");
    // B was served by the latest-raw request above and must still be unread.
    EXPECT_FALSE(storage->message(b->id)->isRead);
}

} // namespace
} // namespace postlark::testing
