// CorvaneExchange.hpp - tables of HTTP exchanges with the compatibility routes over a real socket.
#pragma once

#include "HTTPServerFixture.hpp"

#include "model/EmailMessage.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <stdio.h>

#include <array>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace postlark::testing {

/// One request and everything its answer and its effect must be.
struct Exchange {
    std::string name;
    std::string method;
    std::string target; // placeholders such as {A} are substituted by the fixture
    std::string body;
    int status = 200;
    std::string contentType;
    /// The body as the fixture renders it (JSON pages as digests), after substitution.
    std::string expected;
    /// Every response header besides Content-Type, Content-Length and Connection.
    std::map<std::string, std::string> headers = {};
    /// Calls of the data-changed hook.
    int dataChanges = 0;
    /// The fixture's rendering of the store afterwards; nothing: as before the request.
    std::optional<std::string> state = std::nullopt;
    /// MessagesDeleted of the info route afterwards.
    int deleted = 0;
};

inline void PrintTo(const Exchange& row, std::ostream* os) {
    *os << row.name << ": " << row.method << " " << row.target << " " << row.body;
}

inline std::string exchangeName(const ::testing::TestParamInfo<Exchange>& info) {
    return info.param.name;
}

inline const std::string jsonType = "application/json";
inline const std::string textType = "text/plain";
inline const std::string unknownRouteBody = R"({"error":"Unknown route"})";
inline const std::string unknownUUID = "0F6C1E2A-ABCD-4000-8000-00000000000A";

/// The safety headers of the message views and the part route.
inline std::map<std::string, std::string> safetyHeaders(std::map<std::string, std::string> more = {}) {
    more.emplace("Content-Security-Policy", "sandbox");
    more.emplace("X-Content-Type-Options", "nosniff");
    return more;
}

/// Runs curl against the listener and returns what it printed.
inline std::string curl(std::uint16_t port, const std::string& arguments, const std::string& path) {
    const std::string command =
        "curl -s --max-time 10 " + arguments + " 'http://127.0.0.1:" + std::to_string(port) + path + "'";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "popen failed";
    std::array<char, 4096> chunk;
    while (std::size_t got = fread(chunk.data(), 1, chunk.size(), pipe))
        output.append(chunk.data(), got);
    pclose(pipe);
    return output;
}

/// A listener over named messages. Each message is known by a one-letter name: {X} in targets and
/// bodies stands for its upper-case id, {x} for the lower-case one, and the store is rendered as
/// "name[*][(tags)]" per indexed message in naming order ("*" for read).
class CorvaneExchangeFixture : public HTTPServerFixture {
protected:
    /// Stores `raw` with a fixed arrival time, read flag and tags; in the Trash when asked.
    MessagePtr place(const std::string& name, const std::string& raw, double receivedAt, bool read = false,
                     std::vector<std::string> tags = {}, bool trash = false,
                     const std::string& mailbox = "inbox") {
        MessagePtr stored = storage->store(raw, "sender@example.test", {"rcpt@example.test"}, mailbox);
        EmailMessage copy = *stored;
        copy.receivedAt = Date::fromUnix(receivedAt);
        copy.isRead = read;
        copy.setTags(std::move(tags));
        storage->save(copy);
        if (trash)
            storage->moveToTrash(copy);
        MessagePtr placed = storage->message(stored->id);
        remember(name, placed);
        return placed;
    }

    void remember(const std::string& name, const MessagePtr& message) {
        std::string lower = message->id.string();
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        names["{" + name + "}"] = message->id.string();
        std::string lowerKey = name;
        for (char& c : lowerKey)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        names["{" + lowerKey + "}"] = lower;
        named.emplace_back(name, message->id);
    }

    std::string substitute(std::string text) const {
        for (const auto& [key, value] : names)
            for (auto pos = text.find(key); pos != std::string::npos;
                 pos = text.find(key, pos + value.size()))
                text.replace(pos, key.size(), value);
        return text;
    }

    /// The fixture name of an upper-case id, or the id itself.
    std::string nameOf(const std::string& id) const {
        for (const auto& [name, uuid] : named)
            if (uuid.string() == id)
                return name;
        return id;
    }

    std::string state() const {
        std::string text;
        for (const auto& [name, id] : named) {
            MessagePtr message = storage->message(id);
            if (!message)
                continue;
            if (!text.empty())
                text += ' ';
            text += name;
            if (message->isRead)
                text += '*';
            if (!message->tags().empty()) {
                text += '(';
                for (std::size_t i = 0; i < message->tags().size(); ++i)
                    text += (i ? "," : "") + message->tags()[i];
                text += ')';
            }
        }
        return text;
    }

    /// The body as rows expect it; fixtures with JSON pages override this.
    virtual std::string render(const HTTPTestResponse& response) const { return response.body; }

    nlohmann::json info() { return nlohmann::json::parse(fetch("GET", "/api/v1/info").body); }

    static std::map<std::string, std::string> extraHeaders(const HTTPTestResponse& response) {
        std::map<std::string, std::string> extra;
        for (const auto& [name, value] : response.fields)
            if (!HTTPTestResponse::sameName(name, "Content-Type") &&
                !HTTPTestResponse::sameName(name, "Content-Length") &&
                !HTTPTestResponse::sameName(name, "Connection"))
                extra[name] = value;
        return extra;
    }

    void check(const Exchange& row) {
        const std::string before = state();
        auto response = fetch(row.method, substitute(row.target), {}, substitute(row.body));
        EXPECT_EQ(response.status, row.status);
        EXPECT_EQ(response.header("Content-Type"), row.contentType);
        EXPECT_EQ(render(response), substitute(row.expected));
        std::map<std::string, std::string> headers;
        for (const auto& [name, value] : row.headers)
            headers[name] = substitute(value);
        EXPECT_EQ(extraHeaders(response), headers);
        EXPECT_EQ(dataChanges.load(), row.dataChanges);
        EXPECT_EQ(state(), row.state ? *row.state : before);
        EXPECT_EQ(info()["RuntimeStats"]["MessagesDeleted"], row.deleted);
    }

    std::map<std::string, std::string> names;
    std::vector<std::pair<std::string, UUID>> named;
};

} // namespace postlark::testing
