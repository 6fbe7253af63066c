// CurlTransferLoop.cpp - libcurl transfers on one multi handle, driven by a thread of its own.
#include "checks/CurlTransferLoop.hpp"

#include <stdexcept>

namespace postlark {

CurlTransferLoop::CurlTransferLoop() : multi_(curl_multi_init()) {
    if (!multi_)
        throw std::runtime_error("cannot create a libcurl multi handle");
    thread_ = std::thread([this] { run(); });
}

CurlTransferLoop::~CurlTransferLoop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    thread_.join();
    for (auto& [easy, completion] : pending_)
        completion->finish(CURLE_ABORTED_BY_CALLBACK);
    for (auto& [easy, completion] : active_) {
        curl_multi_remove_handle(multi_, easy);
        completion->finish(CURLE_ABORTED_BY_CALLBACK);
    }
    curl_multi_cleanup(multi_);
}

void CurlTransferLoop::start(CURL* easy, std::unique_ptr<Completion> completion) {
    {
        std::lock_guard lock(mutex_);
        pending_.emplace_back(easy, std::move(completion));
    }
    curl_multi_wakeup(multi_);
}

void CurlTransferLoop::run() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
        }
        addPending();
        int running = 0;
        curl_multi_perform(multi_, &running);
        finishDone();
        // Sleeps until a socket is ready, curl's next time-out or a wakeup from start().
        curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
}

void CurlTransferLoop::addPending() {
    std::vector<std::pair<CURL*, std::unique_ptr<Completion>>> arrived;
    {
        std::lock_guard lock(mutex_);
        arrived.swap(pending_);
    }
    for (auto& [easy, completion] : arrived) {
        if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
            completion->finish(CURLE_FAILED_INIT);
            continue;
        }
        active_.emplace(easy, std::move(completion));
    }
}

void CurlTransferLoop::finishDone() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        // The message is gone once its handle leaves the multi handle, so copy what we need first.
        CURL* easy = message->easy_handle;
        CURLcode result = message->data.result;
        curl_multi_remove_handle(multi_, easy);
        auto found = active_.find(easy);
        if (found == active_.end())
            continue;
        std::unique_ptr<Completion> completion = std::move(found->second);
        active_.erase(found);
        completion->finish(result);
    }
}

} // namespace postlark
