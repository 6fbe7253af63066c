// HTTPTestClient.hpp - a small blocking HTTP/1.1 client over a real socket, for end-to-end tests.
#pragma once

#include "support/TestTCPClient.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace postlark::testing {

/// One response as read off the wire.
struct HTTPTestResponse {
    int status = 0;
    std::string statusLine;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string body;

    static bool sameName(std::string_view a, std::string_view b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) !=
                std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    }
    /// The first field of that name (ignoring case), or "" when there is none.
    std::string header(std::string_view name) const {
        for (const auto& [key, value] : fields)
            if (sameName(key, name))
                return value;
        return "";
    }
    /// How many fields have that name (ignoring case).
    std::size_t count(std::string_view name) const {
        std::size_t n = 0;
        for (const auto& field : fields)
            n += sameName(field.first, name) ? 1 : 0;
        return n;
    }
};

/// A TCP connection to 127.0.0.1 that writes raw bytes and reads responses framed by
/// Content-Length. Reads time out after ten seconds so a broken server fails the test, not hangs it.
class HTTPTestConnection : public TestTCPClient {
public:
    explicit HTTPTestConnection(std::uint16_t port) : TestTCPClient(port, 10) {}

    /// Writes everything; false when the peer has gone.
    bool send(std::string_view bytes) { return trySend(bytes); }

    /// The next response; for a HEAD request no body is read whatever Content-Length says.
    /// Nothing when the connection ends before a complete head.
    std::optional<HTTPTestResponse> read(bool headRequest = false) {
        std::size_t headEnd;
        while ((headEnd = buffered().find("\r\n\r\n")) == std::string::npos)
            if (!fill())
                return std::nullopt;
        HTTPTestResponse response;
        std::string_view head = std::string_view(buffered()).substr(0, headEnd);
        auto lineEnd = head.find("\r\n");
        response.statusLine = std::string(head.substr(0, lineEnd));
        response.status = std::stoi(response.statusLine.substr(9, 3));
        while (lineEnd != std::string_view::npos) {
            auto start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            auto line = head.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos
                                                                             : lineEnd - start);
            auto colon = line.find(':');
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.remove_prefix(1);
            response.fields.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        }
        buffered().erase(0, headEnd + 4);
        std::size_t length = headRequest ? 0
                                         : std::stoul(response.header("Content-Length").empty()
                                                          ? std::string("0")
                                                          : response.header("Content-Length"));
        while (buffered().size() < length)
            if (!fill())
                return std::nullopt;
        response.body = buffered().substr(0, length);
        buffered().erase(0, length);
        return response;
    }

    /// Bytes received beyond the responses read so far.
    const std::string& unread() { return buffered(); }
};

/// A request with Host set to the loopback address, as a command-line client sends it.
inline std::string httpRequest(std::string_view method, std::string_view target, std::uint16_t port,
                               const std::vector<std::pair<std::string, std::string>>& fields = {},
                               std::string_view body = {}, std::string_view connection = {}) {
    std::string wire = std::string(method) + " " + std::string(target) +
                       " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    for (const auto& [name, value] : fields)
        wire += name + ": " + value + "\r\n";
    if (!body.empty())
        wire += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (!connection.empty())
        wire += "Connection: " + std::string(connection) + "\r\n";
    wire += "\r\n";
    wire += body;
    return wire;
}

} // namespace postlark::testing
