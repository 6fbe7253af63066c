// HTTPRequestParser.cpp - HTTP/1.1 request framing over llhttp, one request at a time, with caps.
#include "api/HTTPRequestParser.hpp"

#include "text/CaseFolding.hpp"
#include "text/UnicodeSets.hpp"

namespace postlark {

// The order here matters: llhttp_init clears the whole parser struct, so `data` is set afterwards.
// The static callbacks reach this object through `data` via of(). The parser keeps pointers to
// `settings_` and to this object, so the object must stay at one address.
HTTPRequestParser::HTTPRequestParser(std::size_t maxHeadBytes, std::size_t maxBodyBytes)
    : maxHeadBytes_(maxHeadBytes), maxBodyBytes_(maxBodyBytes) {
    llhttp_settings_init(&settings_);
    settings_.on_message_begin = &HTTPRequestParser::onMessageBegin;
    settings_.on_url = &HTTPRequestParser::onURL;
    // Method and version spans are only measured against the head cap. The method itself is read
    // from llhttp once the head ends.
    settings_.on_method = &HTTPRequestParser::onHeadSpan;
    settings_.on_version = &HTTPRequestParser::onHeadSpan;
    settings_.on_header_field = &HTTPRequestParser::onHeaderField;
    settings_.on_header_value = &HTTPRequestParser::onHeaderValue;
    settings_.on_header_value_complete = &HTTPRequestParser::onHeaderValueComplete;
    settings_.on_headers_complete = &HTTPRequestParser::onHeadersComplete;
    settings_.on_body = &HTTPRequestParser::onBody;
    settings_.on_message_complete = &HTTPRequestParser::onMessageComplete;
    llhttp_init(&parser_, HTTP_REQUEST, &settings_);
    parser_.data = this;
}

// Clears only per-request state. `capError_`, the llhttp state and the two timestamps stay as they
// are, so a refusal keeps applying to every later feed.
void HTTPRequestParser::reset() {
    current_ = HTTPRequest{};
    field_.clear();
    value_.clear();
    fieldPending_ = false;
    headBytesBefore_ = 0;
    started_ = false;
    headersComplete_ = false;
    complete_ = false;
    pausedAfterHead_ = false;
    expectsContinue_ = false;
}

HTTPRequestParser::Result HTTPRequestParser::feed(std::string_view data) {
    Result result;
    // After any refusal nothing is parsed again, and each call repeats the same error.
    if (capError_ != Error::none) {
        result.error = capError_;
        return result;
    }
    // Span positions in the callbacks are measured from here, so head bytes are counted per call.
    chunkBegin_ = data.data();
    // The stamp is refreshed on each call until a request begins. Leftover bytes after a completed
    // request are stamped again on the next call.
    if (!started_ && !data.empty())
        headStartedAt_ = std::chrono::steady_clock::now();
    bool headEndedHere = false;
    const char* next = data.data();
    const char* end = data.data() + data.size();
    for (;;) {
        llhttp_errno_t status = llhttp_execute(&parser_, next, static_cast<std::size_t>(end - next));

        // All input was used without finishing a request.
        if (status == HPE_OK) {
            result.consumed = data.size();
            if (!headersComplete_) {
                // Every byte since the last request ended belongs to this request's head.
                headBytesBefore_ += data.size();
                if (headBytesBefore_ > maxHeadBytes_) {
                    capError_ = Error::headTooLarge;
                    result.error = capError_;
                }
            }
            // False when the body arrived in the same call, because that call returns through the
            // completion branch instead.
            result.continueExpected = headEndedHere && expectsContinue_;
            return result;
        }

        // onHeadersComplete paused here, so the error position is the first byte after the head.
        // That gives the exact head size, even when body bytes share the chunk.
        if (status == HPE_PAUSED && pausedAfterHead_) {
            // The head just ended here: now its exact size is known.
            pausedAfterHead_ = false;
            headEndedHere = true;
            next = llhttp_get_error_pos(&parser_);
            if (headBytesBefore_ + static_cast<std::size_t>(next - chunkBegin_) > maxHeadBytes_) {
                capError_ = Error::headTooLarge;
                result.error = capError_;
                return result;
            }
            llhttp_resume(&parser_);
            continue;
        }

        // HPE_PAUSED_UPGRADE is not resumed. The request is marked not to keep the connection
        // open, so the caller must close it.
        if ((status == HPE_PAUSED || status == HPE_PAUSED_UPGRADE) && complete_) {
            // Example: a 120-byte chunk whose request ends at byte 80 gives consumed 80, and the
            // caller feeds the other 40 bytes again.
            result.consumed = static_cast<std::size_t>(llhttp_get_error_pos(&parser_) - data.data());
            result.request = std::move(current_);
            reset();
            if (status == HPE_PAUSED)
                llhttp_resume(&parser_);
            else
                result.request->keepAlive = false;
            return result;
        }

        // A callback returning -1 lands here; a set cap error wins over malformed, so the client
        // is told 431 or 413 rather than 400.
        result.error = capError_ != Error::none ? capError_ : Error::malformed;
        capError_ = result.error;
        return result;
    }
}

// Example: 1000 earlier bytes plus a span ending 300 bytes into this chunk gives 1300, which does
// not fit a cap of 1024.
bool HTTPRequestParser::headFits(const char* at, std::size_t length) const {
    auto end = static_cast<std::size_t>(at + length - chunkBegin_);
    return headBytesBefore_ + end <= maxHeadBytes_;
}

int HTTPRequestParser::onMessageBegin(llhttp_t* parser) {
    of(parser).started_ = true;
    return 0;
}

// Returning -1 stops llhttp with an error, and feed reports the recorded `capError_`.
int HTTPRequestParser::onHeadSpan(llhttp_t* parser, const char* at, std::size_t length) {
    auto& self = of(parser);
    if (!self.headFits(at, length)) {
        self.capError_ = Error::headTooLarge;
        return -1;
    }
    return 0;
}

int HTTPRequestParser::onURL(llhttp_t* parser, const char* at, std::size_t length) {
    auto& self = of(parser);
    if (onHeadSpan(parser, at, length) != 0)
        return -1;
    // A span split across feeds arrives in pieces, so each piece is appended.
    self.current_.target.append(at, length);
    return 0;
}

int HTTPRequestParser::onHeaderField(llhttp_t* parser, const char* at, std::size_t length) {
    auto& self = of(parser);
    if (onHeadSpan(parser, at, length) != 0)
        return -1;
    self.field_.append(at, length);
    self.fieldPending_ = true;
    return 0;
}

int HTTPRequestParser::onHeaderValue(llhttp_t* parser, const char* at, std::size_t length) {
    auto& self = of(parser);
    if (onHeadSpan(parser, at, length) != 0)
        return -1;
    self.value_.append(at, length);
    return 0;
}

// The moved-from strings are cleared so the next field starts empty.
int HTTPRequestParser::onHeaderValueComplete(llhttp_t* parser) {
    auto& self = of(parser);
    if (self.fieldPending_)
        self.current_.fields.emplace_back(std::move(self.field_), std::move(self.value_));
    self.field_.clear();
    self.value_.clear();
    self.fieldPending_ = false;
    return 0;
}

int HTTPRequestParser::onHeadersComplete(llhttp_t* parser) {
    auto& self = of(parser);
    // A field whose value was empty may not have reported a value span.
    if (self.fieldPending_)
        onHeaderValueComplete(parser);
    // A declared length is refused before any body byte is read. Chunked bodies are checked piece
    // by piece in onBody.
    if ((parser->flags & F_CONTENT_LENGTH) != 0 && parser->content_length > self.maxBodyBytes_) {
        self.capError_ = Error::bodyTooLarge;
        return -1;
    }
    self.headersComplete_ = true;
    self.bodyStartedAt_ = std::chrono::steady_clock::now();
    self.current_.method = llhttp_method_name(static_cast<llhttp_method_t>(llhttp_get_method(parser)));
    self.current_.versionMajor = llhttp_get_http_major(parser);
    self.current_.versionMinor = llhttp_get_http_minor(parser);
    // Only HTTP/1.1 and later honour Expect. Example: " 100-Continue" matches after blank trimming
    // and ASCII lowercasing.
    if (self.current_.versionMajor == 1 && self.current_.versionMinor >= 1) {
        for (const auto& [name, value] : self.current_.fields)
            if (CaseFolding::asciiLowercased(name) == "expect" &&
                CaseFolding::asciiLowercased(UnicodeSets::trimmed(value, UnicodeSets::isBlank)) ==
                    "100-continue")
                self.expectsContinue_ = true;
    }
    self.pausedAfterHead_ = true;
    return HPE_PAUSED;
}

int HTTPRequestParser::onBody(llhttp_t* parser, const char* at, std::size_t length) {
    auto& self = of(parser);
    // Checked before appending, so the body never passes the cap. Example: with a cap of 10, 8
    // bytes held and 3 more arriving, the request is refused.
    if (self.current_.body.size() + length > self.maxBodyBytes_) {
        self.capError_ = Error::bodyTooLarge;
        return -1;
    }
    self.current_.body.append(at, length);
    return 0;
}

int HTTPRequestParser::onMessageComplete(llhttp_t* parser) {
    auto& self = of(parser);
    self.current_.keepAlive = llhttp_should_keep_alive(parser) != 0 && llhttp_get_upgrade(parser) == 0;
    self.complete_ = true;
    // Stop right after this request, so the caller answers it before the next one is read.
    return HPE_PAUSED;
}

} // namespace postlark
