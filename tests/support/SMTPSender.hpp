// SMTPSender.hpp - sends many messages over one SMTP connection, answer by answer.
#pragma once

#include "support/TestTCPClient.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace postlark::testing {

/// One SMTP session to 127.0.0.1:port that sends messages one after the other, waiting for each
/// reply, so a message counts as captured when `send` returns true. Blocking; one thread.
class SMTPSender {
public:
    explicit SMTPSender(std::uint16_t port) : client_(port, 60) {
        reply();
        client_.trySend("EHLO sender.test\r\n");
        reply();
    }
    ~SMTPSender() { client_.trySend("QUIT\r\n"); }

    /// Sends one message with `subject`; true when the listener answered 250 to its data.
    bool send(std::string_view subject) {
        std::string commands = "MAIL FROM:<sender@example.com>\r\nRCPT TO:<rcpt@example.com>\r\nDATA\r\n";
        if (!client_.trySend(commands))
            return false;
        if (!reply().starts_with("250") || !reply().starts_with("250") || !reply().starts_with("354"))
            return false;
        std::string data = "From: sender@example.com\r\nTo: rcpt@example.com\r\nSubject: ";
        data.append(subject);
        data += "\r\n\r\nbody\r\n.\r\n";
        return client_.trySend(data) && reply().starts_with("250");
    }

private:
    /// The last line of the next reply (continuation lines "NNN-" skipped); empty when none came.
    std::string reply() {
        for (;;) {
            std::string& buffered = client_.buffered();
            const std::size_t end = buffered.find("\r\n");
            if (end == std::string::npos) {
                if (!client_.fill())
                    return {};
                continue;
            }
            std::string line = buffered.substr(0, end);
            buffered.erase(0, end + 2);
            if (line.size() < 4 || line[3] != '-')
                return line;
        }
    }

    TestTCPClient client_;
};

} // namespace postlark::testing
