// SMTPSession.hpp - one SMTP connection: socket, buffers and the coroutine that drives the dialogue.
#pragma once

#include "model/EmailMessage.hpp"
#include "smtp/SMTPLineDecoder.hpp"
#include "smtp/SMTPServerHandler.hpp"

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace postlark {

class EmailStorage;

/// Serves one accepted connection: reads bytes, cuts them into capped lines, lets
/// `SMTPServerHandler` decide, writes its replies and stores each complete message through the
/// shared task pool. Requires a socket bound to an event loop run by one thread; everything the
/// session does runs on that thread.
///
/// While a message is being stored the session neither reads nor hands lines to the dialogue, so
/// commands a client pipelines after the final dot are answered after the store's outcome, in order.
class SMTPSession : public std::enable_shared_from_this<SMTPSession> {
public:
    using MessageHook = std::function<void(const MessagePtr&)>;
    /// The executor of the connection's own event loop (one thread, so no strand is needed).
    using Executor = asio::io_context::executor_type;
    using Socket = asio::basic_stream_socket<asio::ip::tcp, Executor>;
    /// Where store calls run: a strand on the shared task pool, so that the listener's store calls
    /// queue there instead of blocking several pool threads on the store's lock.
    using StoreExecutor = asio::strand<asio::thread_pool::executor_type>;

    SMTPSession(Socket socket, std::shared_ptr<EmailStorage> storage, StoreExecutor storeExecutor,
                MessageHook onMessage);

    /// The dialogue from greeting to close; spawn it on the socket's executor while holding the
    /// session (`shared_from_this`).
    asio::awaitable<void> run();

    Executor executor() { return socket_.get_executor(); }

    /// Ends the connection from any thread: pending reads and writes fail and the dialogue ends. A
    /// store under way still completes.
    void close();

private:
    asio::awaitable<void> flush(SMTPServerHandler::Output& out);
    asio::awaitable<bool> store(SMTPServerHandler::Submission submission);
    void closeSocket();

    Socket socket_;
    std::shared_ptr<EmailStorage> storage_;
    StoreExecutor storeExecutor_;
    MessageHook onMessage_;
    SMTPServerHandler handler_;
    SMTPLineDecoder decoder_;
    std::string writeBuffer_;
    std::array<char, 16 * 1024> readBuffer_;
};

} // namespace postlark
