// RouteFailureLogTest.cpp - every 500 of the native and compatibility routes logs one line naming
// the route and why, never the query, the token or the body.
#include "HTTPServerFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace postlark::testing {
namespace {

namespace fs = std::filesystem;
using DeleteStep = EmailStorage::DeleteStep;

const std::string token = "tok-secret-123";
/// Sent in the query of every request and in every body: none of it may reach the log.
const std::string secret = "hunter2";

/// Makes the `failing`-th rename of a deletion fail with `error`.
void failRename(EmailStorage& storage, int failing, std::errc error) {
    auto reached = std::make_shared<int>(0);
    storage.setDeleteStepHook([=](DeleteStep step) {
        if (step == DeleteStep::found && ++*reached == failing)
            throw fs::filesystem_error("cannot move directory", std::make_error_code(error));
    });
}

/// Puts a directory where one of the message's files belongs, so reading it fails.
void blockFile(const EmailStorage& storage, const EmailMessage& message, const char* file) {
    const fs::path path = storage.rootPath() / message.folder / message.id.string() / file;
    fs::remove(path);
    fs::create_directories(path);
}

/// Puts a file where the message's folder belongs, so opening anything in it fails with ENOTDIR: a
/// read failure of the store, unlike a file the store refuses (a link, a directory), which is 403.
void blockFolder(const EmailStorage& storage, const EmailMessage& message) {
    const fs::path path = storage.rootPath() / message.folder / message.id.string();
    fs::remove_all(path);
    std::ofstream(path) << "not a folder";
}

struct FailureCase {
    const char* name;
    /// Breaks something before the server starts; `a` is the first of two messages in "inbox".
    std::function<void(EmailStorage&, HTTPAPIServer&, const EmailMessage& a)> arrange;
    std::string method;
    std::string target; // {A}, {B}: the two messages' ids
    std::string body;   // the same substitution
    std::string answer; // exact
    /// The route as logged, and a part of the reason the line must carry.
    std::string route;
    std::string reason;
};

void PrintTo(const FailureCase& row, std::ostream* out) {
    *out << row.name;
}

const std::string internalError = R"({"error":"Internal server error"})";

const FailureCase failureCases[] = {
    {"NativeDetail",
     [](EmailStorage& storage, HTTPAPIServer&, const EmailMessage& a) {
         blockFile(storage, a, "metadata.json");
     },
     "GET", "/api/v1/messages/{A}", "", internalError, "GET /api/v1/messages/{id}", "not a regular file"},
    {"NativeRaw",
     [](EmailStorage& storage, HTTPAPIServer&, const EmailMessage& a) { blockFolder(storage, a); }, "GET",
     "/api/v1/messages/{A}/raw", "", internalError, "GET /api/v1/messages/{id}/raw", "Not a directory"},
    {"NativeDelete",
     [](EmailStorage& storage, HTTPAPIServer&, const EmailMessage&) {
         failRename(storage, 1, std::errc::permission_denied);
     },
     "DELETE", "/api/v1/messages/{A}", "", internalError, "DELETE /api/v1/messages/{id}",
     "Permission denied"},
    {"NativeWipe",
     [](EmailStorage& storage, HTTPAPIServer&, const EmailMessage&) {
         failRename(storage, 2, std::errc::io_error);
     },
     "DELETE", "/api/v1/mailboxes/inbox/messages", "",
     R"({"deleted":1,"error":"Internal server error","failed":1,"mailbox":"inbox"})",
     "DELETE /api/v1/mailboxes/{name}/messages", "Could not delete 1 of 2 messages: Input/output error"},
    {"CompatRaw",
     [](EmailStorage& storage, HTTPAPIServer&, const EmailMessage& a) { blockFolder(storage, a); }, "GET",
     "/api/v1/message/{A}/raw", "", "failed to read message source", "GET /api/v1/message/{id}/raw",
     "Not a directory"},
    {"CompatDelete",
     [](EmailStorage& storage, HTTPAPIServer&, const EmailMessage&) {
         failRename(storage, 1, std::errc::permission_denied);
     },
     "DELETE", "/api/v1/messages", R"({"IDs":["{A}","{B}"]})",
     "failed to delete messages: 1 deleted, 1 failed", "DELETE /api/v1/messages", "Permission denied"},
    {"CompatSend",
     [](EmailStorage& storage, HTTPAPIServer&, const EmailMessage&) {
         storage.setBeforePublishHook([](const UUID&) { throw std::runtime_error("the disk is full"); });
     },
     "POST", "/api/v1/send", R"({"From":"a@x.test","To":["b@x.test"],"Text":"hunter2"})",
     R"({"Error":"failed to store message"})", "POST /api/v1/send", "the disk is full"},
    // A failure no route answers itself: the connection's answer, naming the request's path.
    {"EscapedFromARoute",
     [](EmailStorage&, HTTPAPIServer& server, const EmailMessage&) {
         server.setSMTPRunningProvider([]() -> bool { throw std::runtime_error("probe failed"); });
     },
     "GET", "/api/v1/status", "", internalError, "GET /api/v1/status", "probe failed"},
};

class RouteFailureLogging : public HTTPServerFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RouteFailureLogging, OneLineWithTheRouteAndTheReason) {
    const FailureCase& row = GetParam();
    const MessagePtr a = storeMessage("inbox", "first", "one");
    const MessagePtr b = storeMessage("inbox", "second", "two");
    row.arrange(*storage, *server, *a);
    startServer(token);
    auto substitute = [&](std::string text) {
        for (const auto& [placeholder, id] : {std::pair{"{A}", a->id.string()}, {"{B}", b->id.string()}})
            for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder))
                text.replace(at, 3, id);
        return text;
    };

    ::testing::internal::CaptureStderr();
    const HTTPTestResponse response = fetch(row.method, substitute(row.target) + "?token=" + secret,
                                            {{"Authorization", "Bearer " + token}}, substitute(row.body));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, row.answer);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(log.rfind("[Postlark] Answered 500 to " + row.route + ": ", 0), 0u) << log;
    EXPECT_NE(log.find(row.reason), std::string::npos) << log;
    EXPECT_EQ(log.find(secret), std::string::npos) << log;
    EXPECT_EQ(log.find(token), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, RouteFailureLogging, ::testing::ValuesIn(failureCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

} // namespace
} // namespace postlark::testing
