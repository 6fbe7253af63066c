// SMTPServerHandler.hpp - the SMTP dialogue of one connection, as a state machine without I/O.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace postlark {

/// Speaks SMTP for one connection: takes decoded lines, answers with reply bytes and hands out each
/// complete message for storing. It accepts every sender, recipient and credential; the AUTH user
/// name (made safe as a folder name) picks the mailbox.
///
/// The machine never touches a socket or the store: `SMTPSession` feeds it the lines of
/// `SMTPLineDecoder`, writes the replies, stores a `Submission` and reports the outcome through
/// `completeMessage`. No line may be given to it while a submission awaits its outcome: the session
/// holds such lines back, so a client that pipelines past the final dot does not lose the commands
/// that the completion's transaction reset would otherwise wipe.
class SMTPServerHandler {
public:
    /// The most bytes a message may have (line ends included, final dot excluded).
    static constexpr std::size_t maximumMessageSize = 52'428'800;

    struct AuthNone {
        friend bool operator==(const AuthNone&, const AuthNone&) = default;
    };
    /// AUTH PLAIN came without an initial response: the next line is the response.
    struct ExpectingPlainResponse {
        friend bool operator==(const ExpectingPlainResponse&, const ExpectingPlainResponse&) = default;
    };
    /// AUTH LOGIN: the next line is the Base64 user name.
    struct ExpectingLoginUsername {
        friend bool operator==(const ExpectingLoginUsername&, const ExpectingLoginUsername&) = default;
    };
    /// AUTH LOGIN: the user name is known; the next line is the password (never looked at).
    struct ExpectingLoginPassword {
        std::string username;
        friend bool operator==(const ExpectingLoginPassword&, const ExpectingLoginPassword&) = default;
    };
    using AuthState =
        std::variant<AuthNone, ExpectingPlainResponse, ExpectingLoginUsername, ExpectingLoginPassword>;

    struct ConnectionState {
        std::optional<std::string> heloDomain;
        /// User name of the last successful AUTH; kept for the life of the connection.
        std::optional<std::string> username;
        std::optional<std::string> envelopeFrom;
        std::vector<std::string> recipients;
        bool collectingData = false;
        /// The message bytes collected so far, exactly as sent (dot-unstuffed, lines ended by CR LF).
        std::string dataBuffer;
        bool dataSizeExceeded = false;
        AuthState authState;

        /// Clears sender, recipients and data; keeps the HELO domain, the user name and the AUTH state.
        void resetTransaction();
    };

    /// A complete message for the store.
    struct Submission {
        std::string raw;
        std::string envelopeFrom;
        std::vector<std::string> recipients;
        std::string mailbox;
    };

    /// What one step asks of the connection, in this order: write `replies`, store `submission` and
    /// report its outcome, close the connection.
    struct Output {
        std::string replies;
        std::optional<Submission> submission;
        bool close = false;
    };

    /// The greeting for a newly opened connection.
    void connectionOpened(Output& out);
    /// One line from the decoder, its line end removed.
    void processLine(std::string_view line, Output& out);
    /// A line the decoder dropped because it passed `lineLimit()`: a command line gets 500, message
    /// data treats it as passing the size limit.
    void lineTooLong(Output& out);
    /// The outcome of the last submission; `stored` is true when the store kept the message. The
    /// caller reports a stored message to the listener's hook before calling this.
    void completeMessage(bool stored, Output& out);
    /// The reply `completeMessage` gives a stored message, which a session may send as soon as the
    /// message is stored and reported (then it leaves out what it sent of the reply `completeMessage`
    /// gives).
    static std::string acceptedReply();
    /// The peer is gone: the message being collected, if any, is dropped.
    void connectionClosed();

    /// The longest line (bytes before the LF) worth reading now. In data mode it follows the room
    /// left under the size limit, since a longer line can only overflow it.
    std::size_t lineLimit() const;
    /// A submission was handed out and its outcome is not known yet.
    bool isAwaitingStore() const { return awaitingStore_; }

    const ConnectionState& state() const { return state_; }

    /// The user name in an AUTH PLAIN response: the authentication identity, or the whole decoded
    /// text when there is no NUL; nothing when the response is not Base64 or not UTF-8.
    static std::optional<std::string> decodePlainUsername(std::string_view response);

private:
    bool handleAuthContinuation(std::string_view text, Output& out);
    void handleCommand(std::string_view text, Output& out);
    void handleAuth(std::string_view argument, Output& out);
    void handleMail(std::string_view argument, Output& out);
    void handleRcpt(std::string_view argument, Output& out);
    void handleData(Output& out);
    void handleDataLine(std::string_view line, Output& out);
    void finishMessage(Output& out);
    void authenticated(std::string username, Output& out);
    void dropData();
    std::string mailboxName() const;

    ConnectionState state_;
    bool awaitingStore_ = false;
};

} // namespace postlark
