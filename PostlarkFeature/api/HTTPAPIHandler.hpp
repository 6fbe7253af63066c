// HTTPAPIHandler.hpp - one HTTP API connection: framing, access check, dispatch, response writing.
#pragma once

#include "api/APIAccessPolicy.hpp"
#include "api/APIResponse.hpp"
#include "api/HTTPRequestParser.hpp"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace postlark {

class APIRouter;
struct MCPEndpoint;

/// Serves one accepted connection on the listener's event-loop thread: gathers each request with
/// `HTTPRequestParser`, applies the access policy, hands the route work to the shared task pool and
/// writes the answer back, one request at a time, so pipelined requests are answered in order.
/// Requests the framing refuses get 400, 431 or 413 and the connection closes.
class HTTPAPIHandler : public std::enable_shared_from_this<HTTPAPIHandler> {
public:
    using Headers = std::map<std::string, std::string>;
    using Query = std::map<std::string, std::string>;

    /// Lets route tasks on the pool hand their answers back to the event loop for as long as the
    /// listener runs; once closed, answers are dropped instead of touching a loop that is gone.
    class LoopGate {
    public:
        explicit LoopGate(asio::any_io_executor loop) : loop_(std::move(loop)) {}
        /// Queues `work` on the loop unless the gate is closed.
        void post(std::function<void()> work);
        void close();

    private:
        std::mutex mutex_;
        bool open_ = true;
        asio::any_io_executor loop_;
    };

    HTTPAPIHandler(asio::ip::tcp::socket socket, std::shared_ptr<const APIRouter> router,
                   std::shared_ptr<const MCPEndpoint> mcp, APIAccessPolicy policy,
                   std::shared_ptr<LoopGate> gate);

    /// Serves the connection until the peer closes it, a response closes it, or the loop stops.
    asio::awaitable<void> run();

    /// Sends the request to the agent endpoint, the wait route or the router. Runs on the task pool.
    static asio::awaitable<APIResponse> dispatch(std::shared_ptr<const APIRouter> router,
                                                 std::shared_ptr<const MCPEndpoint> mcp, std::string method,
                                                 std::string path, Query query, Headers headers,
                                                 std::string body);

    /// The decoded path and query items of a request target; a target that is no URI reference is
    /// the path as sent, with no query.
    static std::pair<std::string, Query> splitTarget(std::string_view target);
    /// Header fields keyed by lower-cased name; the last of equal names wins.
    static Headers lowercasedHeaders(const std::vector<std::pair<std::string, std::string>>& fields);
    /// The status line and header fields of the response, up to and including the blank line.
    /// Extra headers whose name or value holds CR or LF are left out.
    static std::string responseHead(const APIResponse& response, bool keepAlive);
    static std::string_view reasonPhrase(int status);
    /// The answer when route work failed.
    static APIResponse serverError();

private:
    asio::awaitable<APIResponse> answer(HTTPRequest request);
    asio::awaitable<bool> write(const APIResponse& response, bool keepAlive, bool headOnly);
    asio::awaitable<void> refuseAndClose(HTTPRequestParser::Error error);
    void close();

    asio::ip::tcp::socket socket_;
    std::shared_ptr<const APIRouter> router_;
    std::shared_ptr<const MCPEndpoint> mcp_;
    APIAccessPolicy policy_;
    std::shared_ptr<LoopGate> gate_;
    HTTPRequestParser parser_;
};

} // namespace postlark
