// SMTPSession.hpp - one SMTP connection: socket, buffers and the coroutine that drives the dialogue.
#pragma once

#include "model/EmailMessage.hpp"
#include "platform/ConnectionDeadline.hpp"
#include "platform/TCPListener.hpp"
#include "smtp/SMTPLineDecoder.hpp"
#include "smtp/SMTPServerHandler.hpp"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include <array>
#include <chrono>
#include <functional>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace postlark {

class EmailStorage;

/// Serves one accepted connection: reads bytes, cuts them into capped lines, lets
/// `SMTPServerHandler` decide, writes its replies and stores each complete message through the
/// shared task pool. Requires a socket bound to an event loop run by one thread; everything the
/// session does runs on that thread.
///
/// While a message is being stored the session neither reads nor hands lines to the dialogue, so
/// commands a client pipelines after the final dot are answered after the store's outcome, in order.
/// The thread that stored a message also reports it to the hook and sends its 250, as far as the
/// socket takes it at once, before the outcome goes back to the event loop: the client hears the reply
/// without waiting for that hand-over, and the loop sends only what is left of it. Only the socket is
/// shared then (the loop is waiting for the outcome); a lock keeps its closing apart from that send.
/// A client that sends nothing for `idleTimeout` gets "421 Timeout" and is closed; a write that
/// makes no progress for as long ends the connection. A store failure is logged with its reason
/// (the client hears 451).
class SMTPSession : public TCPListener::Connection, public std::enable_shared_from_this<SMTPSession> {
public:
    using MessageHook = std::function<void(const MessagePtr&)>;
    using Socket = asio::ip::tcp::socket;
    /// Where store calls run: the shared task pool or a strand of it.
    using StoreExecutor = asio::any_io_executor;

    static constexpr auto defaultIdleTimeout = std::chrono::minutes(5);

    SMTPSession(Socket socket, std::shared_ptr<EmailStorage> storage, StoreExecutor storeExecutor,
                MessageHook onMessage, std::chrono::steady_clock::duration idleTimeout = defaultIdleTimeout);

    /// The dialogue from greeting to close; spawn it on the socket's executor.
    asio::awaitable<void> run() override;

    /// Ends the connection (on its executor): pending reads and writes fail and the dialogue ends.
    /// A store under way still completes.
    void close() override;

private:
    asio::awaitable<void> flush(SMTPServerHandler::Output& out);
    /// Stores the submission; whether it was stored, and how much of the 250 went out already.
    struct Stored {
        bool stored = false;
        std::size_t replied = 0;
    };
    asio::awaitable<Stored> store(SMTPServerHandler::Submission submission);
    /// Sends what the socket takes at once, from any thread; the number of bytes sent (0 when closed).
    std::size_t sendNow(std::string_view bytes);
    void closeSocket();

    Socket socket_;
    std::shared_ptr<EmailStorage> storage_;
    StoreExecutor storeExecutor_;
    MessageHook onMessage_;
    std::chrono::steady_clock::duration idleTimeout_;
    ConnectionDeadline deadline_;
    SMTPServerHandler handler_;
    SMTPLineDecoder decoder_;
    std::string writeBuffer_;
    std::array<char, 16 * 1024> readBuffer_;
    /// Held while the socket is closed and while another thread sends on it.
    std::mutex socketMutex_;
};

} // namespace postlark
