// SMTPSession.cpp - one SMTP connection: socket, buffers and the coroutine that drives the dialogue.
#include "smtp/SMTPSession.hpp"

#include "store/EmailStorage.hpp"

#include <asio/buffer.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <utility>

namespace postlark {

SMTPSession::SMTPSession(Socket socket, std::shared_ptr<EmailStorage> storage, StoreExecutor storeExecutor,
                         MessageHook onMessage)
    : socket_(std::move(socket)), storage_(std::move(storage)), storeExecutor_(std::move(storeExecutor)),
      onMessage_(std::move(onMessage)) {}

asio::awaitable<void> SMTPSession::run() {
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
                const bool stored = co_await store(std::move(submission));
                handler_.completeMessage(stored, out);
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
        asio::error_code ec;
        const std::size_t received = co_await socket_.async_read_some(
            asio::buffer(readBuffer_), asio::redirect_error(asio::use_awaitable, ec));
        if (ec)
            break;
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
    // A failed write is not acted on: the next read fails as well and ends the dialogue.
    asio::error_code ec;
    co_await asio::async_write(socket_, asio::buffer(writeBuffer_),
                               asio::redirect_error(asio::use_awaitable, ec));
    writeBuffer_.clear();
}

asio::awaitable<bool> SMTPSession::store(SMTPServerHandler::Submission submission) {
    // The store blocks on disk I/O and serialises its callers: it runs on the shared task pool and
    // the session resumes on its own loop with the outcome. The task is a named object on purpose:
    // GCC 12 corrupts a lambda temporary with non-trivial captures inside a co_await expression.
    auto task = [storage = storage_, submission = std::move(submission)]() -> asio::awaitable<MessagePtr> {
        co_return storage->store(submission.raw, submission.envelopeFrom, submission.recipients,
                                 submission.mailbox);
    };
    MessagePtr message;
    try {
        message = co_await asio::co_spawn(storeExecutor_, std::move(task), asio::use_awaitable);
    } catch (...) {
        // The client hears 451; the error itself is neither shown nor logged.
        co_return false;
    }
    if (message && onMessage_)
        onMessage_(message);
    co_return true;
}

void SMTPSession::close() {
    asio::post(socket_.get_executor(), [self = shared_from_this()] { self->closeSocket(); });
}

void SMTPSession::closeSocket() {
    asio::error_code ignored;
    socket_.shutdown(asio::socket_base::shutdown_both, ignored);
    socket_.close(ignored);
}

} // namespace postlark
