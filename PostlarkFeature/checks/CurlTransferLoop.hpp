// CurlTransferLoop.hpp - libcurl transfers on one multi handle, driven by a thread of its own.
#pragma once

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace postlark {

/// Runs easy transfers on one libcurl multi handle from its own thread (curl_multi_poll, woken by
/// curl_multi_wakeup), so that no event-loop or pool thread ever waits on the network.
///
/// Threading: `asyncPerform` may be called from any thread. The easy handle's callbacks run on the
/// loop thread; the caller owns the handle and everything its options point to, and must leave them
/// alone until the transfer's completion runs. Each completion is posted to the executor associated
/// with its handler, so a coroutine resumes where it awaited. The destructor ends transfers still
/// running with CURLE_ABORTED_BY_CALLBACK and joins the thread. Errors are curl's result codes.
class CurlTransferLoop {
public:
    /// Told the result of one transfer, once, on the loop thread.
    class Completion {
    public:
        virtual ~Completion() = default;
        virtual void finish(CURLcode result) = 0;
    };

    CurlTransferLoop();
    ~CurlTransferLoop();
    CurlTransferLoop(const CurlTransferLoop&) = delete;
    CurlTransferLoop& operator=(const CurlTransferLoop&) = delete;

    /// Starts the transfer of `easy`; `completion` learns its result.
    void start(CURL* easy, std::unique_ptr<Completion> completion);

    /// Performs the transfer of `easy` and completes with its CURLcode: void(CURLcode).
    template <class CompletionToken> auto asyncPerform(CURL* easy, CompletionToken&& token) {
        return asio::async_initiate<CompletionToken, void(CURLcode)>(
            [this, easy](auto handler) {
                using Handler = decltype(handler);
                start(easy, std::make_unique<HandlerCompletion<Handler>>(std::move(handler)));
            },
            token);
    }

private:
    /// Hands the result to the handler's own executor; the work guard keeps that executor's context
    /// from running out of work while the transfer is under way.
    template <class Handler> class HandlerCompletion final : public Completion {
    public:
        explicit HandlerCompletion(Handler handler)
            : work_(asio::make_work_guard(asio::get_associated_executor(handler))),
              handler_(std::move(handler)) {}
        void finish(CURLcode result) override {
            auto executor = work_.get_executor();
            asio::post(executor,
                       [handler = std::move(handler_), result]() mutable { std::move(handler)(result); });
            work_.reset();
        }

    private:
        asio::executor_work_guard<asio::associated_executor_t<Handler>> work_;
        Handler handler_;
    };

    void run();
    void addPending();
    void finishDone();

    CURLM* multi_;
    std::mutex mutex_;
    std::vector<std::pair<CURL*, std::unique_ptr<Completion>>> pending_; // guarded by mutex_
    bool stopping_ = false;                                              // guarded by mutex_
    std::unordered_map<CURL*, std::unique_ptr<Completion>> active_;      // loop thread only
    std::thread thread_;
};

} // namespace postlark
