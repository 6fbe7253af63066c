// BenchMessages.hpp - a deterministic corpus of typical captured messages for the benchmarks.
#pragma once

#include "BenchTiming.hpp"

#include "store/EmailStorage.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace postlark::bench {

/// One generated capture: what the SMTP dialogue would hand to the store.
struct BenchMessage {
    std::string raw;
    std::string envelopeFrom;
    std::vector<std::string> recipients;
    std::string mailbox;
};

/// Vocabulary of the generated texts, so searches find words at realistic frequencies.
inline const std::vector<std::string>& benchWords() {
    static const std::vector<std::string> words = {
        "account",    "activate", "invoice", "password", "reset",        "order",    "shipped",  "welcome",
        "newsletter", "receipt",  "payment", "confirm",  "subscription", "trial",    "update",   "security",
        "alert",      "report",   "weekly",  "monthly",  "team",         "project",  "deadline", "meeting",
        "schedule",   "customer", "support", "ticket",   "refund",       "delivery", "tracking", "coupon",
        "discount",   "summer",   "winter",  "launch",   "feature",      "release",  "notes",    "survey",
        "feedback",   "review",   "profile", "settings", "login",        "device",   "verify",   "code"};
    return words;
}

namespace detail {

/// A small fixed-seed generator, so every run produces the same corpus.
class BenchRandom {
public:
    explicit BenchRandom(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }

private:
    std::uint64_t state_;
};

inline std::string words(BenchRandom& random, std::size_t count) {
    const auto& vocabulary = benchWords();
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += ' ';
        text += vocabulary[random.below(vocabulary.size())];
    }
    return text;
}

inline std::string base64Lines(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
        column += 4;
        if (column >= 76) {
            out += "\r\n";
            column = 0;
        }
    }
    if (column > 0)
        out += "\r\n";
    return out;
}

} // namespace detail

/// The corpora the benchmarks generate.
enum class BenchCorpus {
    /// Messages of about 5 KB in all: 240 words of text and the same text as HTML.
    standard,
    /// Messages with about 5 KB of text: a 700-word plain part and a short HTML part, nine in ten
    /// of them in one mailbox (so a mailbox's own search covers most of the store).
    longText,
};

/// The corpus named `name` ("standard" or "long-text"); standard for anything else.
inline BenchCorpus benchCorpusNamed(const std::string& name) {
    return name == "long-text" ? BenchCorpus::longText : BenchCorpus::standard;
}

/// Message number `index` of the corpus. Standard: a multipart/alternative text + HTML message of
/// about 5 KB from one of a few dozen senders into one of four mailboxes. Long text: the same
/// headers, a plain part of 700 words in paragraphs of 50 and an HTML part of one paragraph. In both,
/// every tenth message is multipart/mixed with a PDF attachment of about 3 KB (with a Content-ID
/// every other time).
inline BenchMessage generateMessage(std::size_t index, BenchCorpus corpus = BenchCorpus::standard) {
    detail::BenchRandom random(index + 1);
    static const std::vector<std::string> mailboxes = {"inbox", "signup", "alerts", "newsletters"};
    static const std::vector<std::string> domains = {"example.com", "shop.example", "mail.test",
                                                     "corp.example"};

    BenchMessage message;
    std::string sender =
        "sender" + std::to_string(random.below(40)) + "@" + domains[random.below(domains.size())];
    std::string recipient = "user" + std::to_string(random.below(200)) + "@example.org";
    message.envelopeFrom = sender;
    message.recipients = {recipient};
    if (random.below(5) == 0)
        message.recipients.push_back("cc" + std::to_string(random.below(20)) + "@example.org");
    message.mailbox = mailboxes[random.below(mailboxes.size())];
    const bool longText = corpus == BenchCorpus::longText;
    if (longText)
        message.mailbox = index % 10 == 3 ? mailboxes[2] : mailboxes[0];

    std::string subject = "Your " + detail::words(random, 3) + " #" + std::to_string(100000 + index);
    std::string paragraphs;
    std::string html;
    const int paragraphCount = longText ? 14 : 6;
    const std::size_t paragraphWords = longText ? 50 : 40;
    for (int p = 0; p < paragraphCount; ++p) {
        std::string paragraph = detail::words(random, paragraphWords);
        paragraphs += paragraph + "\r\n\r\n";
        if (!longText || p == 0)
            html += "<p style=\"margin:0 0 12px 0;font-family:Helvetica,Arial,sans-serif\">" + paragraph +
                    "</p>\r\n";
    }
    std::string link =
        "https://app.example.com/" + detail::words(random, 1) + "?token=" + std::to_string(random.next());
    paragraphs += "Open: " + link + "\r\n";
    html = "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>" + subject +
           "</title></head>\r\n<body><table width=\"100%\"><tr><td>\r\n" + html + "<a href=\"" + link +
           "\">Open in browser</a>\r\n</td></tr></table></body></html>\r\n";

    const bool withAttachment = index % 10 == 9;
    std::string headers =
        "Return-Path: <" + sender + ">\r\n" + "Received: from localhost (localhost [127.0.0.1])\r\n" +
        "\tby postlark; " + std::to_string(index) + "\r\n" + "From: Sender " + std::to_string(index % 40) +
        " <" + sender + ">\r\n" + "To: <" + recipient + ">\r\n" + "Subject: " + subject + "\r\n" +
        "Date: Sat, 12 Dec 2026 10:00:00 +0000\r\n" + "Message-ID: <" + std::to_string(index) + "." +
        std::to_string(random.next()) + "@bench.example>\r\n" + "MIME-Version: 1.0\r\n";
    std::string alternative = "--ALT\r\n"
                              "Content-Type: text/plain; charset=utf-8\r\n"
                              "Content-Transfer-Encoding: 8bit\r\n\r\n" +
                              paragraphs +
                              "--ALT\r\n"
                              "Content-Type: text/html; charset=utf-8\r\n"
                              "Content-Transfer-Encoding: 8bit\r\n\r\n" +
                              html + "--ALT--\r\n";
    if (!withAttachment) {
        message.raw = headers + "Content-Type: multipart/alternative; boundary=\"ALT\"\r\n\r\n" + alternative;
        return message;
    }
    std::string pdf = "%PDF-1.4\n";
    while (pdf.size() < 3000)
        pdf += detail::words(random, 8) + "\n";
    std::string attachment = "--MIX\r\n"
                             "Content-Type: application/pdf; name=\"invoice-" +
                             std::to_string(index) +
                             ".pdf\"\r\n"
                             "Content-Transfer-Encoding: base64\r\n";
    if (index % 20 == 19)
        attachment += "Content-ID: <att" + std::to_string(index) + "@bench.example>\r\n";
    attachment += "Content-Disposition: attachment; filename=\"invoice-" + std::to_string(index) +
                  ".pdf\"\r\n\r\n" + detail::base64Lines(pdf);
    message.raw = headers + "Content-Type: multipart/mixed; boundary=\"MIX\"\r\n\r\n" +
                  "--MIX\r\nContent-Type: multipart/alternative; boundary=\"ALT\"\r\n\r\n" + alternative +
                  attachment + "--MIX--\r\n";
    return message;
}

/// Stores the first `count` generated messages, each in its mailbox, into the store at `root`, and
/// says how long it took.
inline void buildStore(const std::filesystem::path& root, std::size_t count) {
    EmailStorage storage(root);
    const auto start = Clock::now();
    for (std::size_t i = 0; i < count; ++i) {
        BenchMessage message = generateMessage(i);
        storage.store(message.raw, message.envelopeFrom, message.recipients, message.mailbox);
    }
    std::printf("built a store of %zu messages in %.1f s\n", count, millisecondsSince(start) / 1000);
}

} // namespace postlark::bench
