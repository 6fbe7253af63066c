// HTTPAPISession.cpp - one HTTP API connection: framing, deadlines, access check, dispatch, writing.
#include "api/HTTPAPISession.hpp"

#include "api/RouteFailureLog.hpp"
#include "platform/TaskPool.hpp"
#include "text/HTTPReasonPhrase.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <exception>

namespace postlark {

namespace {

// After refusing a request the peer may still be sending it; reading a little before closing keeps
// the kernel from resetting the connection before the refusal arrives.
constexpr std::size_t lingerMaxBytes = 4 * 1024 * 1024;
constexpr auto lingerTime = std::chrono::seconds(2);

constexpr auto awaitableTuple = asio::experimental::as_tuple(asio::use_awaitable);

bool holdsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

/// The route work on the task pool; its failures are answers. A failure no route answered itself is
/// logged with the method and the decoded path (never the query, which may carry a token).
asio::awaitable<APIResponse> routeAnswer(std::shared_ptr<const APIDispatcher> dispatcher,
                                         APIRequest request) {
    const std::string route = request.method + " " + request.path;
    auto work = [dispatcher = std::move(dispatcher), request = std::move(request)]() mutable {
        return dispatcher->dispatch(std::move(request));
    };
    std::string failure;
    try {
        co_return co_await offload(std::move(work));
    } catch (...) {
        failure = RouteFailureLog::currentReason();
    }
    RouteFailureLog::write(route, failure);
    co_return APIResponse::serverError();
}

/// When to cancel the other side of a pending answer: an answer ends the watch; a watch ends the
/// route only when it saw the peer go.
struct AnswerOrDeparture {
    asio::cancellation_type_t operator()(const std::exception_ptr&, const APIResponse&) const {
        return asio::cancellation_type::terminal;
    }
    asio::cancellation_type_t operator()(const std::exception_ptr& failure, bool gone) const {
        return !failure && gone ? asio::cancellation_type::terminal : asio::cancellation_type::none;
    }
};

} // namespace

HTTPAPISession::HTTPAPISession(asio::ip::tcp::socket socket, std::shared_ptr<const APIDispatcher> dispatcher,
                               APIAccessPolicy policy, Timeouts timeouts)
    : socket_(std::move(socket)), dispatcher_(std::move(dispatcher)), policy_(std::move(policy)),
      timeouts_(timeouts), deadline_(socket_.get_executor()) {}

asio::awaitable<void> HTTPAPISession::run() {
    auto self = shared_from_this();
    asio::co_spawn(socket_.get_executor(), deadline_.watch([self] { self->close(); }), asio::detached);
    for (;;) {
        if (begin_ == buffer_.size() && !co_await read())
            break; // the peer closed, a deadline passed, or the connection failed
        auto result = parser_.feed(std::string_view(buffer_).substr(begin_));
        begin_ += result.consumed;
        if (result.error != HTTPRequestParser::Error::none) {
            if (co_await write(framingRefusal(result.error), false, false))
                co_await lingerAndClose();
            break;
        }
        if (result.continueExpected) {
            // The client holds the body back until it hears from us: a refusal now, or go on.
            if (auto refusal = policy_.check(APIRequest::lowercasedHeaders(parser_.head().fields))) {
                if (co_await write(*refusal, false, false))
                    co_await lingerAndClose();
                break;
            }
            if (!co_await writeRaw("HTTP/1.1 100 Continue\r\n\r\n"))
                break;
        }
        if (!result.request)
            continue;

        bool keepAlive = result.request->keepAlive;
        bool headOnly = result.request->method == "HEAD";
        std::optional<APIResponse> response = co_await answer(std::move(*result.request));
        if (!response)
            break; // the peer has gone
        bool written = co_await write(*response, keepAlive, headOnly);
        if (!written || !keepAlive)
            break;
    }
    close();
}

asio::awaitable<bool> HTTPAPISession::read() {
    // Between requests the idle limit applies; inside a head, the head's own limit counted from
    // its first byte, so a head that trickles in byte by byte is cut all the same. Inside a body
    // the deadline must not restart with every read either: it moves only as far as the bytes
    // read so far earn at the minimum rate.
    if (parser_.isInsideHead())
        deadline_.expiresAt(parser_.headStartedAt() + timeouts_.head);
    else if (parser_.isInsideBody())
        deadline_.expiresAt(bodyDeadline());
    else
        deadline_.expiresAfter(timeouts_.idle);
    auto [error, count] = co_await socket_.async_read_some(asio::buffer(chunk_), awaitableTuple);
    if (error)
        co_return false;
    buffer_.assign(chunk_.data(), count);
    begin_ = 0;
    co_return true;
}

ConnectionDeadline::Clock::time_point HTTPAPISession::bodyDeadline() const {
    const auto now = ConnectionDeadline::Clock::now();
    const auto earned = std::chrono::duration_cast<ConnectionDeadline::Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(parser_.bodyBytesRead()) /
                                      static_cast<double>(std::max<std::size_t>(timeouts_.minBodyRate, 1))));
    return std::min(now + timeouts_.idle, parser_.bodyStartedAt() + timeouts_.bodyGrace + earned);
}

asio::awaitable<std::optional<APIResponse>> HTTPAPISession::answer(HTTPRequest request) {
    APIRequest admitted = APIRequest::of(std::move(request));
    if (auto refusal = policy_.check(admitted.headers))
        co_return std::move(*refusal);
    // The route work runs on the task pool; stopping the listener cancels it (a pending wait ends
    // at once) and waits for it to come back. A peer that leaves meanwhile cancels it the same way:
    // both children run on this connection's loop, which emits their signals.
    deadline_.suspend();
    const std::string route = admitted.method + " " + admitted.path;
    auto executor = socket_.get_executor();
    auto [order, routeFailure, response, watchFailure, gone] =
        co_await asio::experimental::make_parallel_group(
            asio::co_spawn(executor, routeAnswer(dispatcher_, std::move(admitted)),
                           asio::experimental::deferred),
            asio::co_spawn(executor, peerLeaves(), asio::experimental::deferred))
            .async_wait(AnswerOrDeparture(), asio::use_awaitable);
    (void)order;
    if (!watchFailure && gone)
        co_return std::nullopt;
    if (routeFailure) {
        try {
            std::rethrow_exception(routeFailure);
        } catch (...) {
            RouteFailureLog::write(route, RouteFailureLog::currentReason());
        }
        co_return APIResponse::serverError();
    }
    co_return std::move(response);
}

asio::awaitable<bool> HTTPAPISession::peerLeaves() {
    // Bytes already read past this request belong to a pipelined one: the peer is still there.
    if (begin_ != buffer_.size())
        co_return false;
    for (;;) {
        auto [error] = co_await socket_.async_wait(asio::socket_base::wait_read, awaitableTuple);
        if (error)
            co_return error != asio::error::operation_aborted;
        // A peek takes nothing: a pipelined request stays in the socket for the next read.
        char byte;
        const ssize_t peeked = ::recv(socket_.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked > 0)
            co_return false;
        if (peeked == 0)
            co_return true;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            co_return true;
    }
}

asio::awaitable<bool> HTTPAPISession::write(const APIResponse& response, bool keepAlive, bool headOnly) {
    std::string head = responseHead(response, keepAlive);
    std::array<asio::const_buffer, 2> buffers{asio::buffer(head), asio::buffer(response.body)};
    deadline_.expiresAfter(timeouts_.idle);
    // A HEAD answer carries the Content-Length its body would have, but no body bytes: a client
    // would otherwise read them as the start of the next response.
    auto [error, count] = headOnly ? co_await asio::async_write(socket_, asio::buffer(head), awaitableTuple)
                                   : co_await asio::async_write(socket_, buffers, awaitableTuple);
    (void)count;
    co_return !error;
}

asio::awaitable<bool> HTTPAPISession::writeRaw(std::string_view bytes) {
    deadline_.expiresAfter(timeouts_.idle);
    auto [error, count] = co_await asio::async_write(socket_, asio::buffer(bytes), awaitableTuple);
    (void)count;
    co_return !error;
}

APIResponse HTTPAPISession::framingRefusal(HTTPRequestParser::Error error) {
    switch (error) {
    case HTTPRequestParser::Error::headTooLarge:
        return APIResponse::text("Request header fields too large", 431);
    case HTTPRequestParser::Error::bodyTooLarge:
        return APIResponse::text("Request body too large", 413);
    case HTTPRequestParser::Error::malformed:
    case HTTPRequestParser::Error::none:
        break;
    }
    return APIResponse::text("", 400);
}

asio::awaitable<void> HTTPAPISession::lingerAndClose() {
    asio::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    deadline_.expiresAfter(lingerTime);
    std::array<char, 16 * 1024> sink;
    std::size_t drained = 0;
    while (drained < lingerMaxBytes) {
        auto [readError, count] = co_await socket_.async_read_some(asio::buffer(sink), awaitableTuple);
        if (readError)
            break;
        drained += count;
    }
    close();
}

void HTTPAPISession::close() {
    deadline_.stop();
    asio::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
}

std::string HTTPAPISession::responseHead(const APIResponse& response, bool keepAlive) {
    std::string head = "HTTP/1.1 ";
    head += std::to_string(response.status);
    head += ' ';
    head += HTTPReasonPhrase::of(response.status);
    head += "\r\nContent-Type: ";
    // A content type taken from mail (an attachment's type) must not be able to add header lines.
    for (char c : response.contentType)
        if (c != '\r' && c != '\n')
            head += c;
    // RFC 9110 forbids Content-Length on a 204 answer.
    if (response.status != 204) {
        head += "\r\nContent-Length: ";
        head += std::to_string(response.body.size());
    }
    head += keepAlive ? "\r\nConnection: keep-alive\r\n" : "\r\nConnection: close\r\n";
    for (const auto& [name, value] : response.headers) {
        if (name.empty() || holdsLineBreak(name) || holdsLineBreak(value))
            continue;
        head += name;
        head += ": ";
        head += value;
        head += "\r\n";
    }
    head += "\r\n";
    return head;
}

} // namespace postlark
