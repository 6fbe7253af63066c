// SMTPServerHandler.cpp - the SMTP dialogue of one connection, as a state machine without I/O.
#include "smtp/SMTPServerHandler.hpp"

#include "model/HeaderDecoding.hpp"
#include "smtp/SMTPLineDecoder.hpp"
#include "text/Base64.hpp"
#include "text/CaseFolding.hpp"
#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

#include <cassert>
#include <initializer_list>
#include <utility>

namespace postlark {

namespace {

void reply(std::string& out, int code, std::initializer_list<std::string_view> lines) {
    const std::string codeText = std::to_string(code);
    std::size_t index = 0;
    for (std::string_view line : lines) {
        out += codeText;
        out += ++index == lines.size() ? ' ' : '-';
        out += line;
        out += "\r\n";
    }
}

void reply(std::string& out, int code, std::string_view line) {
    reply(out, code, {line});
}

/// A bare line outside the reply form (the AUTH prompts).
void sendLine(std::string& out, std::string_view line) {
    out += line;
    out += "\r\n";
}

/// The text between the first "<" and the first ">" of a MAIL or RCPT argument.
std::optional<std::string> bracketedAddress(std::string_view argument) {
    const auto open = argument.find('<');
    const auto close = argument.find('>');
    if (open == std::string_view::npos || close == std::string_view::npos || open > close)
        return std::nullopt;
    return std::string(argument.substr(open + 1, close - open - 1));
}

} // namespace

void SMTPServerHandler::ConnectionState::resetTransaction() {
    envelopeFrom.reset();
    recipients.clear();
    collectingData = false;
    // Give the memory of a large message back rather than keep it for the life of the connection.
    std::string().swap(dataBuffer);
    dataSizeExceeded = false;
}

void SMTPServerHandler::connectionOpened(Output& out) {
    reply(out.replies, 220, "Postlark SMTP ready");
}

void SMTPServerHandler::processLine(std::string_view line, Output& out) {
    assert(!awaitingStore_ && "lines must be held while a message is being stored");
    if (state_.collectingData) {
        // The decoder removed the CR before the LF; one more CR is part of the line end too.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        handleDataLine(line, out);
        return;
    }
    std::string text = repairUTF8(line);
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    const std::string_view command = UnicodeSets::trimmed(text);
    // AUTH continuations come first: an empty line is a valid AUTH response.
    if (handleAuthContinuation(command, out))
        return;
    if (command.empty()) {
        reply(out.replies, 500, "Command unrecognized");
        return;
    }
    handleCommand(command, out);
}

void SMTPServerHandler::lineTooLong(Output& out) {
    if (state_.collectingData) {
        if (state_.dataSizeExceeded)
            return;
        dropData();
        reply(out.replies, 552, "Message size exceeds fixed maximum message size");
        return;
    }
    // The over-long line would have been the AUTH response; the exchange ends with it.
    state_.authState = AuthNone{};
    reply(out.replies, 500, "Command unrecognized");
}

std::string SMTPServerHandler::acceptedReply() {
    std::string text;
    reply(text, 250, "Message accepted");
    return text;
}

void SMTPServerHandler::completeMessage(bool stored, Output& out) {
    awaitingStore_ = false;
    if (stored) {
        state_.resetTransaction();
        out.replies += acceptedReply();
        return;
    }
    reply(out.replies, 451, "Temporary failure");
    state_.resetTransaction();
}

void SMTPServerHandler::connectionClosed() {
    state_.resetTransaction();
}

std::size_t SMTPServerHandler::lineLimit() const {
    if (!state_.collectingData || state_.dataSizeExceeded)
        return SMTPLineDecoder::commandLineLimit;
    // A line of n bytes adds at least n - 1 bytes (a dot and two CRs removed, CR LF added), so a
    // longer line can only overflow. The slack of two keeps the final dot (up to ".\r\r") readable
    // when the buffer is exactly full; the dialogue itself decides about every line under the cap.
    return maximumMessageSize - state_.dataBuffer.size() + 3;
}

bool SMTPServerHandler::handleAuthContinuation(std::string_view text, Output& out) {
    if (std::holds_alternative<AuthNone>(state_.authState))
        return false;
    if (std::holds_alternative<ExpectingPlainResponse>(state_.authState)) {
        if (auto username = decodePlainUsername(text)) {
            authenticated(std::move(*username), out);
            return true;
        }
        state_.authState = AuthNone{};
        reply(out.replies, 535, "Authentication failed");
        return true;
    }
    if (std::holds_alternative<ExpectingLoginUsername>(state_.authState)) {
        auto username = decodeBase64(text, Base64Skip::unknown);
        if (!username || !UTF8::isValid(*username)) {
            state_.authState = AuthNone{};
            reply(out.replies, 535, "Authentication failed");
            return true;
        }
        state_.authState = ExpectingLoginPassword{std::move(*username)};
        sendLine(out.replies, "334 UGFzc3dvcmQ6");
        return true;
    }
    // The password line is taken whatever it holds.
    std::string username = std::move(std::get<ExpectingLoginPassword>(state_.authState).username);
    authenticated(std::move(username), out);
    return true;
}

void SMTPServerHandler::authenticated(std::string username, Output& out) {
    state_.username = std::move(username);
    state_.authState = AuthNone{};
    state_.resetTransaction();
    reply(out.replies, 235, "Authentication successful");
}

void SMTPServerHandler::handleCommand(std::string_view text, Output& out) {
    const auto space = text.find(' ');
    const std::string_view verbText = text.substr(0, space);
    const std::string_view argument =
        space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    const std::string verb = CaseFolding::uppercased(verbText);
    if (verb == "EHLO") {
        state_.heloDomain = std::string(argument);
        reply(out.replies, 250, {"Postlark", "AUTH PLAIN LOGIN"});
    } else if (verb == "HELO") {
        state_.heloDomain = std::string(argument);
        reply(out.replies, 250, "Postlark");
    } else if (verb == "NOOP") {
        reply(out.replies, 250, "OK");
    } else if (verb == "RSET") {
        state_.resetTransaction();
        reply(out.replies, 250, "Reset");
    } else if (verb == "QUIT") {
        reply(out.replies, 221, "Bye");
        out.close = true;
    } else if (verb == "AUTH") {
        handleAuth(argument, out);
    } else if (verb == "MAIL") {
        handleMail(argument, out);
    } else if (verb == "RCPT") {
        handleRcpt(argument, out);
    } else if (verb == "DATA") {
        handleData(out);
    } else {
        reply(out.replies, 502, "Command not implemented");
    }
}

void SMTPServerHandler::handleAuth(std::string_view argument, Output& out) {
    // The mechanism is the first run of non-spaces; the response is everything after the space
    // that ends it, unchanged.
    const auto begin = argument.find_first_not_of(' ');
    if (begin == std::string_view::npos) {
        reply(out.replies, 501, "AUTH mechanism required");
        return;
    }
    argument.remove_prefix(begin);
    const auto space = argument.find(' ');
    const std::string mechanism = CaseFolding::uppercased(argument.substr(0, space));
    std::optional<std::string_view> initialResponse;
    if (space != std::string_view::npos && space + 1 < argument.size())
        initialResponse = argument.substr(space + 1);

    if (mechanism == "PLAIN") {
        if (!initialResponse) {
            state_.authState = ExpectingPlainResponse{};
            sendLine(out.replies, "334");
            return;
        }
        if (auto username = decodePlainUsername(*initialResponse)) {
            authenticated(std::move(*username), out);
            return;
        }
        reply(out.replies, 535, "Authentication failed");
        return;
    }
    if (mechanism == "LOGIN") {
        if (!initialResponse) {
            state_.authState = ExpectingLoginUsername{};
            sendLine(out.replies, "334 VXNlcm5hbWU6");
            return;
        }
        auto username = decodeBase64(*initialResponse, Base64Skip::unknown);
        if (!username || !UTF8::isValid(*username)) {
            reply(out.replies, 535, "Authentication failed");
            return;
        }
        state_.authState = ExpectingLoginPassword{std::move(*username)};
        sendLine(out.replies, "334 UGFzc3dvcmQ6");
        return;
    }
    reply(out.replies, 504, "AUTH mechanism not supported");
}

std::optional<std::string> SMTPServerHandler::decodePlainUsername(std::string_view response) {
    auto decoded = decodeBase64(response, Base64Skip::unknown);
    if (!decoded)
        return std::nullopt;
    const std::string_view bytes = *decoded;
    const auto firstNul = bytes.find('\0');
    if (firstNul != std::string_view::npos) {
        // authorisation identity NUL authentication identity NUL password
        const auto secondNul = bytes.find('\0', firstNul + 1);
        const std::string_view identity =
            bytes.substr(firstNul + 1, secondNul == std::string_view::npos ? std::string_view::npos
                                                                           : secondNul - firstNul - 1);
        if (UTF8::isValid(identity))
            return std::string(identity);
    }
    if (!UTF8::isValid(bytes))
        return std::nullopt;
    return std::move(*decoded);
}

void SMTPServerHandler::handleMail(std::string_view argument, Output& out) {
    if (!CaseFolding::uppercased(argument).starts_with("FROM:")) {
        reply(out.replies, 501, "Syntax: MAIL FROM:<address>");
        return;
    }
    auto address = bracketedAddress(argument);
    if (!address) {
        reply(out.replies, 501, "Invalid address");
        return;
    }
    state_.envelopeFrom = std::move(*address);
    state_.recipients.clear();
    reply(out.replies, 250, "OK");
}

void SMTPServerHandler::handleRcpt(std::string_view argument, Output& out) {
    if (!CaseFolding::uppercased(argument).starts_with("TO:")) {
        reply(out.replies, 501, "Syntax: RCPT TO:<address>");
        return;
    }
    auto address = bracketedAddress(argument);
    if (!address) {
        reply(out.replies, 501, "Invalid address");
        return;
    }
    state_.recipients.push_back(std::move(*address));
    reply(out.replies, 250, "OK");
}

void SMTPServerHandler::handleData(Output& out) {
    if (!state_.envelopeFrom) {
        reply(out.replies, 503, "MAIL command required");
        return;
    }
    if (state_.recipients.empty()) {
        reply(out.replies, 503, "RCPT command required");
        return;
    }
    state_.collectingData = true;
    state_.dataBuffer.clear();
    state_.dataSizeExceeded = false;
    reply(out.replies, 354, "End data with <CR><LF>.<CR><LF>");
}

void SMTPServerHandler::handleDataLine(std::string_view line, Output& out) {
    if (state_.dataSizeExceeded) {
        // The 552 went out when the limit was passed; the final dot ends the transaction silently.
        if (line == ".")
            state_.resetTransaction();
        return;
    }
    if (line == ".") {
        finishMessage(out);
        return;
    }
    if (line.starts_with(".."))
        line.remove_prefix(1);
    // The bytes are kept exactly as sent: message data need not be UTF-8 (8bit bodies in other
    // charsets), and the parser decodes it by the message's own charset labels.
    const std::size_t newSize = state_.dataBuffer.size() + line.size() + 2;
    if (newSize > maximumMessageSize) {
        dropData();
        reply(out.replies, 552, "Message size exceeds fixed maximum message size");
        return;
    }
    state_.dataBuffer.append(line);
    state_.dataBuffer += "\r\n";
}

void SMTPServerHandler::dropData() {
    state_.dataSizeExceeded = true;
    std::string().swap(state_.dataBuffer);
}

void SMTPServerHandler::finishMessage(Output& out) {
    Submission submission;
    submission.raw = std::move(state_.dataBuffer);
    state_.dataBuffer.clear();
    state_.collectingData = false;
    // The sender and recipients stay in the state until the outcome is known.
    submission.envelopeFrom = state_.envelopeFrom.value_or(std::string());
    submission.recipients = state_.recipients;
    submission.mailbox = mailboxName();
    awaitingStore_ = true;
    out.submission = std::move(submission);
}

std::string SMTPServerHandler::mailboxName() const {
    auto name = sanitizedPathComponent(state_.username.value_or("anonymous"));
    return name ? std::move(*name) : std::string("anonymous");
}

} // namespace postlark
