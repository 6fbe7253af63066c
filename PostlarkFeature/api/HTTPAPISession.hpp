// HTTPAPISession.hpp - one HTTP API connection: framing, deadlines, access check, dispatch, writing.
#pragma once

#include "api/APIAccessPolicy.hpp"
#include "api/APIDispatcher.hpp"
#include "api/APIResponse.hpp"
#include "api/HTTPRequestParser.hpp"
#include "platform/ConnectionDeadline.hpp"
#include "platform/TCPListener.hpp"

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace postlark {

/// Serves one accepted connection on the listener's event-loop thread: gathers each request with
/// `HTTPRequestParser`, applies the access policy, hands the request to the dispatcher on the
/// shared task pool and writes the answer back, one request at a time, so pipelined requests are
/// answered in order. Requests the framing refuses get 400, 431 or 413 and the connection closes.
/// A request announcing `Expect: 100-continue` hears "100 Continue" once its head passes the
/// framing and the access checks (a refusal is sent at once instead).
///
/// Deadlines: a connection idle between requests is closed after `Timeouts::idle`; a request head
/// must arrive within `Timeouts::head` of its first byte (a head that trickles in is cut); a body
/// must keep an average of `Timeouts::minBodyRate` bytes a second after a grace of
/// `Timeouts::bodyGrace` from the end of its head (a body that trickles in is cut as well); a body
/// read or a write that makes no progress for `Timeouts::idle` ends the connection. No deadline
/// runs while the dispatcher works.
///
/// While an answer is pending the socket is watched without reading it: a peer that has gone (end
/// of stream or a socket error) cancels the route task, so a wait ends with its client, and the
/// connection closes unanswered. Blocking store calls are no cancellation points, so a route that
/// changes mail still finishes. Bytes of a pipelined request end the watch and stay for the parser.
class HTTPAPISession : public TCPListener::Connection, public std::enable_shared_from_this<HTTPAPISession> {
public:
    struct Timeouts {
        std::chrono::steady_clock::duration idle = std::chrono::seconds(60);
        std::chrono::steady_clock::duration head = std::chrono::seconds(30);
        std::chrono::steady_clock::duration bodyGrace = std::chrono::seconds(30);
        std::size_t minBodyRate = 1024; // bytes per second, averaged from the end of the head
    };

    HTTPAPISession(asio::ip::tcp::socket socket, std::shared_ptr<const APIDispatcher> dispatcher,
                   APIAccessPolicy policy, Timeouts timeouts);

    /// Serves the connection until the peer closes it, a response closes it, a deadline passes or
    /// the listener closes it.
    asio::awaitable<void> run() override;
    void close() override;

    /// The status line and header fields of the response, up to and including the blank line.
    /// Extra headers whose name or value holds CR or LF are left out.
    static std::string responseHead(const APIResponse& response, bool keepAlive);

private:
    asio::awaitable<bool> read();
    /// When the body being read must have grown further: the idle limit, or sooner when the bytes
    /// read so far fall below the minimum average rate.
    ConnectionDeadline::Clock::time_point bodyDeadline() const;
    /// The route's answer; nothing when the peer went away before it.
    asio::awaitable<std::optional<APIResponse>> answer(HTTPRequest request);
    /// True once the peer has gone; false when it sent more bytes or the watch was cancelled.
    asio::awaitable<bool> peerLeaves();
    asio::awaitable<bool> write(const APIResponse& response, bool keepAlive, bool headOnly);
    asio::awaitable<bool> writeRaw(std::string_view bytes);
    asio::awaitable<void> lingerAndClose();
    static APIResponse framingRefusal(HTTPRequestParser::Error error);

    asio::ip::tcp::socket socket_;
    std::shared_ptr<const APIDispatcher> dispatcher_;
    APIAccessPolicy policy_;
    Timeouts timeouts_;
    ConnectionDeadline deadline_;
    HTTPRequestParser parser_;
    std::string buffer_;
    std::size_t begin_ = 0;
    std::array<char, 64 * 1024> chunk_;
};

} // namespace postlark
