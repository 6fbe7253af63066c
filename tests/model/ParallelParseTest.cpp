// ParallelParseTest.cpp - many messages parsed on eight threads at once give what one thread gives.
#include "model/EmailParser.hpp"

#include "model/UUID.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace postlark {
namespace {

// The file is read in binary mode, so CR LF pairs reach the parser unchanged.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// This builds depth+1 nested multiparts. Each part of boundary b(n-1) is itself a multipart with
// boundary bn. For example, depth 2 opens b0, b1 and b2, and the innermost part holds a koi8-r
// text body.
std::string nested(int depth) {
    std::string raw =
        "Subject: deep\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b0\r\n\r\n";
    for (int level = 1; level <= depth; ++level)
        raw += "--b" + std::to_string(level - 1) + "\r\nContent-Type: multipart/mixed; boundary=b" +
               std::to_string(level) + "\r\n\r\n";
    raw += "--b" + std::to_string(depth) +
           "\r\nContent-Type: text/plain; charset=koi8-r\r\n\r\n\xf0\xd2\xc9\xd7\xc5\xd4\r\n";
    // The closing delimiters go from the innermost boundary out to b0, so each multipart closes
    // after its child.
    for (int level = depth; level >= 0; --level)
        raw += "--b" + std::to_string(level) + "--\r\n";
    return raw;
}

/// Fixtures on disk plus messages that reach the charset converters, the RFC 2047 and RFC 2231
/// decoders, deep part trees and GMime's handling of broken structure.
std::vector<std::string> corpus() {
    std::vector<std::string> messages;
    // Directory order may differ between runs. That is harmless, because the expected summaries
    // come from this same vector.
    for (const auto& entry : std::filesystem::directory_iterator(POSTLARK_FIXTURES_DIR))
        if (entry.path().extension() == ".eml")
            messages.push_back(readFile(entry.path()));
    // These are encoded words in several charsets, two words in a row, an unknown charset and an
    // unterminated word.
    const char* subjects[] = {
        "=?iso-8859-1?q?caf=E9?=",
        "=?windows-1252?Q?=93quoted=94?=",
        "=?shift_jis?B?k/qWe4zq?=",
        "=?koi8-r?B?8NLJ18XU?=",
        "=?utf-8?b?8J+YgA==?= =?utf-8?q?mixed_words?=",
        "=?x-unknown?q?kept?=",
        "=?utf-8?q?unterminated",
    };
    // Every subject sits in the same message: a quoted-printable windows-1251 HTML part plus an
    // attachment whose RFC 2231 filename is split into two segments, with the charset only on the
    // first.
    for (const char* subject : subjects)
        messages.push_back(
            std::string("From: =?utf-8?q?J=C3=BCrgen?= <j@example.test>\r\nSubject: ") + subject +
            "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=x\r\n\r\n"
            "--x\r\nContent-Type: text/html; charset=windows-1251\r\n"
            "Content-Transfer-Encoding: quoted-printable\r\n\r\n<p>=CF=F0=E8=E2=E5=F2</p>\r\n"
            "--x\r\nContent-Type: application/pdf\r\n"
            "Content-Disposition: attachment; filename*0*=iso-8859-1''r%E9sum%E9; "
            "filename*1=.pdf\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0x\r\n--x--\r\n");
    // Forty and three hundred levels test deep part trees.
    messages.push_back(nested(40));
    messages.push_back(nested(300));
    // The next cases are text with no header, an empty message, a multipart cut off mid-body, raw
    // non-UTF-8 header bytes with broken base64, and a bare message/rfc822.
    messages.push_back("hi");
    messages.push_back("");
    messages.push_back("Subject: cut\r\nContent-Type: multipart/alternative; boundary=q\r\n\r\n--q\r\n"
                       "Content-Type: text/plain; charset=gb2312\r\n\r\n\xc4\xe3\xba\xc3");
    messages.push_back("Subject: \xff\xfe raw bytes\r\nContent-Type: text/plain; charset=utf-8\r\n"
                       "Content-Transfer-Encoding: base64\r\n\r\n!!not base64@@\r\n");
    messages.push_back("Content-Type: message/rfc822\r\n\r\nSubject: inner\r\n\r\nbody\r\n");
    return messages;
}

/// Everything a parse yields, in one comparable text; generated attachment names vary per parse.
std::string summary(std::string_view raw) {
    std::ostringstream out;
    try {
        ParsedEmail email = EmailParser().parse(raw);
        out << email.subject << '\n'
            << email.htmlBody.value_or("-") << '\n'
            << email.textBody.value_or("-") << '\n'
            << email.plainTextBody.value_or("-") << '\n'
            << email.bodyPreview.value_or("-") << '\n';
        for (const auto& [name, value] : email.headers)
            out << name << ": " << value << '\n';
        for (const ParsedAttachment& attachment : email.attachments)
            out << (UUID::parse(attachment.fileName) ? "<generated>" : attachment.fileName) << ' '
                << attachment.mimeType << ' ' << attachment.data << ' ' << attachment.partID << '\n';
    } catch (const MIMEParseError& error) {
        // A thrown parse error becomes part of the summary, so a failing message must fail with
        // the same text on every thread.
        out << "error: " << error.what();
    }
    return out.str();
}

TEST(ParallelParse, EightThreadsGiveTheSerialResults) {
    const std::vector<std::string> messages = corpus();
    // The expected results come from one thread, before any other thread starts.
    std::vector<std::string> expected;
    for (const std::string& raw : messages)
        expected.push_back(summary(raw));

    constexpr int threadCount = 8;
    constexpr int rounds = 6;
    // The counter is atomic because all eight threads may increment it at once.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // The corpus, the expected summaries and the counter are shared by reference and only
        // read, except the atomic counter. The index t is copied so each thread keeps its own
        // seed.
        threads.emplace_back([&, t] {
            // Each thread walks the corpus in its own order, so different messages overlap.
            std::vector<std::size_t> order(messages.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            // Seeding with the thread index gives each thread a different but repeatable order.
            std::mt19937 random(static_cast<unsigned>(t));
            for (int round = 0; round < rounds; ++round) {
                std::shuffle(order.begin(), order.end(), random);
                for (std::size_t i : order)
                    if (summary(messages[i]) != expected[i])
                        ++mismatches;
            }
        });
    }
    // Joining every thread before loading the counter makes sure all increments are counted.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
} // namespace postlark
