// HTTPAPIHandler.cpp - one HTTP API connection: framing, access check, dispatch, response writing.
#include "api/HTTPAPIHandler.hpp"

#include "agent/MCPEndpoint.hpp"
#include "api/APIRouter.hpp"
#include "api/URIReference.hpp"
#include "platform/TaskPool.hpp"
#include "text/CaseFolding.hpp"

#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <array>
#include <chrono>
#include <optional>

namespace postlark {

namespace {

// A read takes at most this many bytes; the buffer is refilled only after the parser has consumed
// all of it.
constexpr std::size_t readChunkBytes = 64 * 1024;
// After refusing a request the peer may still be sending it; reading a little before closing keeps
// the kernel from resetting the connection before the refusal arrives.
constexpr std::size_t lingerMaxBytes = 4 * 1024 * 1024;
// Draining after a refusal ends at whichever limit comes first: 4 MiB read or 2 seconds elapsed.
constexpr auto lingerTime = std::chrono::seconds(2);

// Errors come back as values instead of exceptions, so a failed read or write ends the loop
// without throwing out of the coroutine.
constexpr auto awaitableTuple = asio::experimental::as_tuple(asio::use_awaitable);

// Used by responseHead to drop any extra header whose name or value could start a new header line.
bool holdsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

/// A route answer travelling back from the task pool to the event loop.
struct PendingAnswer {
    // The timer never expires on its own; it serves only as a wake-up signal, and cancel() ends
    // the pending wait.
    explicit PendingAnswer(const asio::any_io_executor& loop) : wakeUp(loop) {
        wakeUp.expires_at(asio::steady_timer::time_point::max());
    }
    asio::steady_timer wakeUp;
    std::optional<APIResponse> response;
};

} // namespace

// Taking the mutex for both the open test and the post means that once close() returns, no further
// work reaches the loop.
void HTTPAPIHandler::LoopGate::post(std::function<void()> work) {
    std::lock_guard guard(mutex_);
    if (open_)
        asio::post(loop_, std::move(work));
}

void HTTPAPIHandler::LoopGate::close() {
    std::lock_guard guard(mutex_);
    open_ = false;
}

HTTPAPIHandler::HTTPAPIHandler(asio::ip::tcp::socket socket, std::shared_ptr<const APIRouter> router,
                               std::shared_ptr<const MCPEndpoint> mcp, APIAccessPolicy policy,
                               std::shared_ptr<LoopGate> gate)
    : socket_(std::move(socket)), router_(std::move(router)), mcp_(std::move(mcp)),
      policy_(std::move(policy)), gate_(std::move(gate)) {}

// self keeps the handler alive across every suspension. buffer[begin..] holds bytes read but not
// yet consumed, so pipelined requests are parsed from one read without waiting for another.
asio::awaitable<void> HTTPAPIHandler::run() {
    auto self = shared_from_this();
    std::string buffer;
    std::size_t begin = 0;
    std::array<char, readChunkBytes> chunk;
    for (;;) {
        if (begin == buffer.size()) {
            buffer.clear();
            begin = 0;
            auto [error, count] = co_await socket_.async_read_some(asio::buffer(chunk), awaitableTuple);
            if (error)
                break; // the peer closed, or the connection failed: nothing more to answer
            buffer.append(chunk.data(), count);
        }
        // The parser keeps partial state between feeds; a feed that yields no request loops back,
        // and once all bytes are consumed a new read follows.
        auto result = parser_.feed(std::string_view(buffer).substr(begin));
        begin += result.consumed;
        if (result.error != HTTPRequestParser::Error::none) {
            co_await refuseAndClose(result.error);
            co_return;
        }
        if (!result.request)
            continue;

        // Both flags are taken before the request is moved into answer.
        bool keepAlive = result.request->keepAlive;
        bool headOnly = result.request->method == "HEAD";
        APIResponse response = co_await answer(std::move(*result.request));
        bool written = co_await write(response, keepAlive, headOnly);
        // A failed write or a non-keep-alive request ends the connection.
        if (!written || !keepAlive)
            break;
    }
    close();
}

// The access check runs on the loop before anything is dispatched; a refusal is answered directly,
// without touching the task pool.
asio::awaitable<APIResponse> HTTPAPIHandler::answer(HTTPRequest request) {
    auto [path, query] = splitTarget(request.target);
    auto headers = lowercasedHeaders(request.fields);
    if (auto refusal = policy_.check(headers))
        co_return std::move(*refusal);

    // The route work runs on the task pool; its answer comes back through the gate, which drops it
    // once the listener has stopped. The pool side holds the pending answer only weakly, so the
    // timer inside it is always released on this loop.
    auto pending = std::make_shared<PendingAnswer>(socket_.get_executor());
    std::weak_ptr<PendingAnswer> weakPending = pending;
    // If the coroutine on the pool throws, the completion handler receives an exception and
    // answers 500 instead.
    asio::co_spawn(sharedTaskPool(),
                   dispatch(router_, mcp_, std::move(request.method), std::move(path), std::move(query),
                            std::move(headers), std::move(request.body)),
                   [gate = gate_, weakPending](std::exception_ptr failure, APIResponse response) {
                       if (failure)
                           response = serverError();
                       // Posting through the gate brings the answer back to the loop; if the
                       // pending answer has already been destroyed, lock() fails and the answer is
                       // dropped.
                       gate->post([weakPending, response = std::move(response)]() mutable {
                           if (auto waiting = weakPending.lock()) {
                               waiting->response = std::move(response);
                               waiting->wakeUp.cancel();
                           }
                       });
                   });
    // The wait's own result is ignored; what counts is whether an answer was stored.
    co_await pending->wakeUp.async_wait(awaitableTuple);
    // If the wait ended without a stored answer, the reply is 500.
    co_return pending->response ? std::move(*pending->response) : serverError();
}

// The router and endpoint are passed by value into the coroutine frame, so they stay alive for the
// whole run on the pool even if the handler goes away.
asio::awaitable<APIResponse> HTTPAPIHandler::dispatch(std::shared_ptr<const APIRouter> router,
                                                      std::shared_ptr<const MCPEndpoint> mcp,
                                                      std::string method, std::string path, Query query,
                                                      Headers headers, std::string body) {
    // Both paths are matched exactly before the router sees them: any method on "/mcp" goes to the
    // MCP endpoint, while "/api/v1/wait" accepts only GET and answers 405 otherwise.
    if (path == "/mcp")
        co_return co_await mcp->handle(std::move(method), std::move(headers), std::move(body));
    if (path == "/api/v1/wait") {
        if (method == "GET")
            co_return co_await mcp->handleWait(std::move(query));
        co_return APIResponse::text("Use GET for /api/v1/wait", 405);
    }
    co_return co_await router->route(std::move(method), std::move(path), std::move(query), std::move(body));
}

// Head and body go out in one gather write; the result is false when the write fails.
asio::awaitable<bool> HTTPAPIHandler::write(const APIResponse& response, bool keepAlive, bool headOnly) {
    std::string head = responseHead(response, keepAlive);
    std::array<asio::const_buffer, 2> buffers{asio::buffer(head), asio::buffer(response.body)};
    // A HEAD answer carries the Content-Length its body would have, but no body bytes: a client
    // would otherwise read them as the start of the next response.
    auto [error, count] = headOnly ? co_await asio::async_write(socket_, asio::buffer(head), awaitableTuple)
                                   : co_await asio::async_write(socket_, buffers, awaitableTuple);
    (void)count;
    co_return !error;
}

// Maps a parser error to 431, 413 or 400. The answer is written with Connection: close, and the
// sending side is then shut down so the peer sees the end of the response.
asio::awaitable<void> HTTPAPIHandler::refuseAndClose(HTTPRequestParser::Error error) {
    APIResponse response;
    switch (error) {
    case HTTPRequestParser::Error::headTooLarge:
        response = APIResponse::text("Request header fields too large", 431);
        break;
    case HTTPRequestParser::Error::bodyTooLarge:
        response = APIResponse::text("Request body too large", 413);
        break;
    case HTTPRequestParser::Error::malformed:
    case HTTPRequestParser::Error::none:
        response = APIResponse::text("", 400);
        break;
    }
    // If even the refusal cannot be written, there is nothing to linger for.
    if (!co_await write(response, false, false)) {
        close();
        co_return;
    }
    asio::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);

    asio::steady_timer deadline(socket_.get_executor());
    deadline.expires_after(lingerTime);
    // The timer closes the socket only when it really fires; that makes the pending read fail and
    // ends the drain. cancel() delivers an error, so an early finish closes nothing here.
    deadline.async_wait([self = shared_from_this()](asio::error_code expired) {
        if (!expired)
            self->close();
    });
    std::array<char, 16 * 1024> sink;
    std::size_t drained = 0;
    while (drained < lingerMaxBytes) {
        auto [readError, count] = co_await socket_.async_read_some(asio::buffer(sink), awaitableTuple);
        if (readError)
            break;
        drained += count;
    }
    deadline.cancel();
    close();
}

// Errors are discarded, so a second call after the deadline handler has closed the socket only
// reports into `ignored`.
void HTTPAPIHandler::close() {
    asio::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
}

// Query names and values are only percent-decoded, so "+" stays "+". "?a=1&b&a=2" gives a="2" and
// b="", and empty items from "&&" are skipped. A target that does not parse is used as the path,
// with no query.
std::pair<std::string, HTTPAPIHandler::Query> HTTPAPIHandler::splitTarget(std::string_view target) {
    auto reference = URIReference::parse(target);
    if (!reference)
        return {std::string(target), {}};
    Query query;
    if (reference->query) {
        std::string_view items = *reference->query;
        std::size_t start = 0;
        while (start <= items.size()) {
            auto amp = items.find('&', start);
            auto end = amp == std::string_view::npos ? items.size() : amp;
            std::string_view item = items.substr(start, end - start);
            if (!item.empty()) {
                auto equals = item.find('=');
                std::string name = URIReference::percentDecoded(item.substr(0, equals));
                std::string value = equals == std::string_view::npos
                                        ? std::string()
                                        : URIReference::percentDecoded(item.substr(equals + 1));
                query.insert_or_assign(std::move(name), std::move(value));
            }
            if (amp == std::string_view::npos)
                break;
            start = amp + 1;
        }
    }
    return {URIReference::percentDecoded(reference->path), std::move(query)};
}

// "Host" and "HOST" collapse to one key, the last one winning; the access check looks names up in
// lower case.
HTTPAPIHandler::Headers
HTTPAPIHandler::lowercasedHeaders(const std::vector<std::pair<std::string, std::string>>& fields) {
    Headers headers;
    for (const auto& [name, value] : fields) {
        headers.insert_or_assign(CaseFolding::asciiLowercased(name), value);
    }
    return headers;
}

// Status 200 with a 5-byte text body and keep-alive gives "HTTP/1.1 200 OK\r\nContent-Type:
// text/plain\r\nContent-Length: 5\r\nConnection: keep-alive\r\n\r\n", with any extra headers
// placed before the final blank line.
std::string HTTPAPIHandler::responseHead(const APIResponse& response, bool keepAlive) {
    std::string head = "HTTP/1.1 ";
    head += std::to_string(response.status);
    head += ' ';
    head += reasonPhrase(response.status);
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
    // Ending the Connection line with CRLF lets each extra header end with its own CRLF, and the
    // head closes with one more.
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

// A fixed JSON 500, used when route work threw or when no answer came back.
APIResponse HTTPAPIHandler::serverError() {
    return APIResponse{500, "application/json", R"({"error":"Internal server error"})", {}};
}

// An unknown status gives an empty phrase, so the status line ends "299 " with nothing after the
// space.
std::string_view HTTPAPIHandler::reasonPhrase(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 203:
        return "Non-Authoritative Information";
    case 204:
        return "No Content";
    case 205:
        return "Reset Content";
    case 206:
        return "Partial Content";
    case 300:
        return "Multiple Choices";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 417:
        return "Expectation Failed";
    case 422:
        return "Unprocessable Entity";
    case 426:
        return "Upgrade Required";
    case 428:
        return "Precondition Required";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "";
    }
}

} // namespace postlark
