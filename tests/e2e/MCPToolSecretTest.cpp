// MCPToolSecretTest.cpp - with an API token set, no tool answer and no log line carries the token.
#include "HTTPServerFixture.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace postlark::testing {
namespace {

/// Standard error sent to a file for the life of the object, then restored; `text` reads it.
class CapturedStandardError {
public:
    // Keeps a duplicate of the current standard error, opens the file truncated, puts it on
    // descriptor 2, then closes the extra descriptor; writes to standard error go to the file from
    // here on.
    explicit CapturedStandardError(std::filesystem::path file) : file_(std::move(file)) {
        saved_ = ::dup(STDERR_FILENO);
        int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    // Restores standard error even when `text` was never called.
    ~CapturedStandardError() { restore(); }
    // Restores first, so the file holds everything written so far and nothing after; a later
    // `restore` from the destructor then does nothing.
    std::string text() {
        restore();
        std::ifstream in(file_);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

private:
    void restore() {
        if (saved_ < 0)
            return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    std::filesystem::path file_;
    // -1 means standard error is already restored.
    int saved_ = -1;
};

using MCPToolSecretTest = HTTPServerFixture;

TEST_F(MCPToolSecretTest, NoAnswerOrLogLineHoldsTheToken) {
    const std::string token = "tok-3f9a1c7e5b2d";
    // Capture starts before the server, so its start-up lines are checked too.
    CapturedStandardError log(root_ / "stderr.txt");
    startServer(token);
    storeMessage("inbox", "hello", "Hello.");

    // Tool calls whose arguments are missing, wrong or refer to nothing, together with calls that
    // succeed; each must still answer with tool content.
    const std::string calls[] = {
        R"({"name":"send_message","arguments":{"to":"a@example.test","text":"x","tags":"t"}})",
        R"({"name":"send_message","arguments":{"to":"a@example.test"}})",
        R"({"name":"wait_for_message","arguments":{"timeout_seconds":0}})",
        R"({"name":"mark_read","arguments":{"all":true}})",
        R"({"name":"mark_read","arguments":{}})",
        R"({"name":"list_tags"})",
        R"({"name":"add_tags","arguments":{"all":true,"tags":["x"]}})",
        R"({"name":"check_message"})",
        R"({"name":"check_message","arguments":{"id":"nope"}})",
        R"({"name":"delete_messages","arguments":{"all":true}})",
    };
    // Each request gets the next id, starting from 1.
    int id = 0;
    for (const std::string& params : calls) {
        SCOPED_TRACE(params);
        std::string body = R"({"jsonrpc":"2.0","id":)" + std::to_string(++id) +
                           R"(,"method":"tools/call","params":)" + params + "}";
        auto response = fetch("POST", "/mcp", {{"Authorization", "Bearer " + token}}, body);
        EXPECT_EQ(response.status, 200);
        EXPECT_NE(response.body.find(R"("result":{"content")"), std::string::npos) << response.body;
        EXPECT_EQ(response.body.find(token), std::string::npos) << response.body;
    }
    // Stopping before reading the log takes in lines written during shutdown as well.
    server->stop();
    EXPECT_EQ(log.text().find(token), std::string::npos);
}

} // namespace
} // namespace postlark::testing
