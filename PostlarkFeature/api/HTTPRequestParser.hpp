// HTTPRequestParser.hpp - HTTP/1.1 request framing over llhttp, one request at a time, with caps.
#pragma once

#include <llhttp.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace postlark {

/// One complete request as it came off the wire.
struct HTTPRequest {
    std::string method;
    /// The request target exactly as sent.
    std::string target;
    int versionMajor = 1;
    int versionMinor = 1;
    /// Header fields in arrival order, names as sent, duplicates kept.
    std::vector<std::pair<std::string, std::string>> fields;
    std::string body;
    /// Whether the connection may stay open after the answer (the HTTP/1.x rule; an upgrade or
    /// CONNECT request closes it, since nothing here speaks another protocol).
    bool keepAlive = true;
};

/// Frames a byte stream into requests (Content-Length or chunked bodies, pipelining). `feed` stops
/// right after each complete request, so the caller answers requests strictly in order and hands
/// the remaining bytes back afterwards. Nothing grows without bound: a request head above
/// `maxHeadBytes` or a body above `maxBodyBytes` is refused before it is buffered.
///
/// Not thread-safe; one parser per connection.
class HTTPRequestParser {
public:
    static constexpr std::size_t defaultMaxHeadBytes = 64 * 1024;
    static constexpr std::size_t defaultMaxBodyBytes = 128 * 1024 * 1024;

    enum class Error { none, malformed, headTooLarge, bodyTooLarge };

    struct Result {
        /// Bytes of the input used; the rest belongs to the next request.
        std::size_t consumed = 0;
        /// Present when a request was completed by this call.
        std::optional<HTTPRequest> request;
        /// Set when the stream cannot be parsed further; the connection must be answered and closed.
        Error error = Error::none;
        /// The head of an HTTP/1.1 request with "Expect: 100-continue" ended in this call and its
        /// body has not arrived: the client waits for an interim answer (`head()` holds the head).
        bool continueExpected = false;
    };

    explicit HTTPRequestParser(std::size_t maxHeadBytes = defaultMaxHeadBytes,
                               std::size_t maxBodyBytes = defaultMaxBodyBytes);
    HTTPRequestParser(const HTTPRequestParser&) = delete;
    HTTPRequestParser& operator=(const HTTPRequestParser&) = delete;

    /// Parses `data` up to the end of the next complete request, or all of it.
    Result feed(std::string_view data);

    /// Whether a request has begun and is not complete yet.
    bool isInsideRequest() const { return started_; }
    /// Whether a request head has begun and has not ended yet.
    bool isInsideHead() const { return started_ && !headersComplete_; }
    /// When the first byte of the current request head was fed; meaningful inside a head.
    std::chrono::steady_clock::time_point headStartedAt() const { return headStartedAt_; }
    /// Whether a request head has ended and its body has not been read whole yet.
    bool isInsideBody() const { return started_ && headersComplete_ && !complete_; }
    /// When the current request's head ended; meaningful inside a body.
    std::chrono::steady_clock::time_point bodyStartedAt() const { return bodyStartedAt_; }
    /// The body bytes of the current request read so far (chunk framing not counted).
    std::size_t bodyBytesRead() const { return current_.body.size(); }
    /// The request being read: method, target, version and fields once its head has ended.
    const HTTPRequest& head() const { return current_; }

private:
    static int onMessageBegin(llhttp_t* parser);
    static int onURL(llhttp_t* parser, const char* at, std::size_t length);
    static int onHeaderField(llhttp_t* parser, const char* at, std::size_t length);
    static int onHeaderValue(llhttp_t* parser, const char* at, std::size_t length);
    static int onHeaderValueComplete(llhttp_t* parser);
    static int onHeadersComplete(llhttp_t* parser);
    static int onBody(llhttp_t* parser, const char* at, std::size_t length);
    static int onMessageComplete(llhttp_t* parser);
    static int onHeadSpan(llhttp_t* parser, const char* at, std::size_t length);

    static HTTPRequestParser& of(llhttp_t* parser) { return *static_cast<HTTPRequestParser*>(parser->data); }
    /// Whether the head, counted up to the end of this span, still fits.
    bool headFits(const char* at, std::size_t length) const;
    void reset();

    std::size_t maxHeadBytes_;
    std::size_t maxBodyBytes_;
    llhttp_settings_t settings_{};
    llhttp_t parser_{};

    const char* chunkBegin_ = nullptr;
    std::size_t headBytesBefore_ = 0;
    bool started_ = false;
    bool headersComplete_ = false;
    bool complete_ = false;
    bool pausedAfterHead_ = false;
    bool expectsContinue_ = false;
    std::chrono::steady_clock::time_point headStartedAt_;
    std::chrono::steady_clock::time_point bodyStartedAt_;
    Error capError_ = Error::none;
    HTTPRequest current_;
    std::string field_;
    std::string value_;
    bool fieldPending_ = false;
};

} // namespace postlark
