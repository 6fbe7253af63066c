// SMTPSession.cpp - one SMTP connection: socket, buffers and the coroutine that drives the dialogue.
#include "smtp/SMTPSession.hpp"

#include "platform/SystemLog.hpp"
#include "platform/TaskPool.hpp"
#include "store/EmailStorage.hpp"

#include <asio/buffer.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <sys/socket.h>

#include <cerrno>
#include <exception>
#include <utility>

namespace postlark {

SMTPSession::SMTPSession(Socket socket, std::shared_ptr<EmailStorage> storage, StoreExecutor storeExecutor,
                         MessageHook onMessage, std::chrono::steady_clock::duration idleTimeout)
    : socket_(std::move(socket)), storage_(std::move(storage)), storeExecutor_(std::move(storeExecutor)),
      onMessage_(std::move(onMessage)), idleTimeout_(idleTimeout), deadline_(socket_.get_executor()) {}

asio::awaitable<void> SMTPSession::run() {
    // The watchdog cancels the pending read; the dialogue then answers 421 itself.
    asio::co_spawn(socket_.get_executor(),
                   deadline_.watch([self = shared_from_this()] {
                       asio::error_code ignored;
                       self->socket_.cancel(ignored);
                   }),
                   asio::detached);
    SMTPServerHandler::Output out;
    handler_.connectionOpened(out);
    for (;;) {
        // Answer every complete line already received before reading more, so replies to
        // pipelined commands go out together.
        for (;;) {
            decoder_.setLimit(handler_.lineLimit());
            const SMTPLineDecoder::Event event = decoder_.next();
            if (event.kind == SMTPLineDecoder::Kind::needMore)
                break;
            if (event.kind == SMTPLineDecoder::Kind::tooLong)
                handler_.lineTooLong(out);
            else
                handler_.processLine(event.bytes, out);
            if (out.submission) {
                co_await flush(out);
                SMTPServerHandler::Submission submission = std::move(*out.submission);
                out.submission.reset();
                deadline_.suspend();
                const Stored outcome = co_await store(std::move(submission));
                handler_.completeMessage(outcome.stored, out);
                // What the storing thread sent of the 250 is not sent again.
                out.replies.erase(0, outcome.replied);
                // Closed by the listener's stop while storing: lines still held are not acted on.
                if (!socket_.is_open())
                    break;
            }
            if (out.close) {
                co_await flush(out);
                handler_.connectionClosed();
                closeSocket();
                co_return;
            }
        }
        co_await flush(out);
        deadline_.expiresAfter(idleTimeout_);
        asio::error_code ec;
        const std::size_t received = co_await socket_.async_read_some(
            asio::buffer(readBuffer_), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            if (deadline_.hasExpired() && socket_.is_open()) {
                out.replies += "421 Timeout\r\n";
                deadline_.expiresAfter(idleTimeout_);
                co_await flush(out);
            }
            break;
        }
        decoder_.append(std::string_view(readBuffer_.data(), received));
    }
    // The peer hung up (or the listener closed us): whatever was being collected is dropped. Bytes
    // left without an LF are not acted on.
    handler_.connectionClosed();
    closeSocket();
}

asio::awaitable<void> SMTPSession::flush(SMTPServerHandler::Output& out) {
    if (out.replies.empty())
        co_return;
    writeBuffer_.swap(out.replies);
    out.replies.clear();
    // A write that makes no progress for as long as a read may wait ends the connection.
    if (!deadline_.hasExpired())
        deadline_.expiresAfter(idleTimeout_);
    // A failed write is not acted on: the next read fails as well and ends the dialogue.
    asio::error_code ec;
    co_await asio::async_write(socket_, asio::buffer(writeBuffer_), asio::redirect_error(asio::use_awaitable, ec));
    writeBuffer_.clear();
}

asio::awaitable<SMTPSession::Stored> SMTPSession::store(SMTPServerHandler::Submission submission) {
    // The store blocks on disk I/O: it runs on the store executor and the session resumes on its
    // own loop with the outcome. A stored message is reported and answered from there at once, in
    // the order the dialogue gives them (hook, then reply).
    auto work = [self = shared_from_this(), submission = std::move(submission)] {
        MessagePtr message = self->storage_->store(submission.raw, submission.envelopeFrom, submission.recipients,
                                                   submission.mailbox);
        if (message && self->onMessage_)
            self->onMessage_(message);
        return Stored{true, self->sendNow(SMTPServerHandler::acceptedReply())};
    };
    Stored outcome;
    // A store under way is not abandoned when the listener stops: the stop waits for it, and the
    // message is announced as usual.
    co_await asio::this_coro::reset_cancellation_state(
        [](asio::cancellation_type) { return asio::cancellation_type::none; });
    try {
        outcome = co_await offload(storeExecutor_, std::move(work));
    } catch (const std::exception& error) {
        systemLog(std::string("Failed to store message: ") + error.what());
        outcome = Stored{};
    } catch (...) {
        systemLog("Failed to store message");
        outcome = Stored{};
    }
    co_await asio::this_coro::reset_cancellation_state();
    co_return outcome;
}

std::size_t SMTPSession::sendNow(std::string_view bytes) {
    std::lock_guard lock(socketMutex_);
    if (!socket_.is_open())
        return 0;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count =
            ::send(socket_.native_handle(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0 && errno == EINTR)
            continue;
        // A full socket buffer (or a failing socket) leaves the rest to the loop, which also sees the failure.
        if (count <= 0)
            break;
        sent += static_cast<std::size_t>(count);
    }
    return sent;
}

void SMTPSession::close() {
    closeSocket();
}

void SMTPSession::closeSocket() {
    deadline_.stop();
    std::lock_guard lock(socketMutex_);
    asio::error_code ignored;
    socket_.shutdown(asio::socket_base::shutdown_both, ignored);
    socket_.close(ignored);
}

} // namespace postlark
