// SMTPTestClient.hpp - sends one message to a local SMTP listener over a real socket, for end-to-end tests.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include <cstdint>
#include <string>

namespace postlark::testing {

/// Sends one message over SMTP (pipelined, as many clients do); answers the whole transcript.
inline std::string sendOverSMTP(std::uint16_t port, const std::string& subject) {
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    asio::write(socket, asio::buffer("EHLO test\r\nMAIL FROM:<a@example.com>\r\nRCPT TO:<b@example.com>\r\n"
                                     "DATA\r\nSubject: " +
                                     subject + "\r\n\r\nbody\r\n.\r\nQUIT\r\n"));
    std::string transcript;
    asio::error_code error;
    char chunk[4096];
    while (!error)
        transcript.append(chunk, socket.read_some(asio::buffer(chunk), error));
    return transcript;
}

} // namespace postlark::testing
