// RawHeadersTest.cpp - header block reading from files and memory, lookups and canonical names.
#include "model/RawHeaders.hpp"

#include "support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <system_error>
#include <unistd.h>

namespace postlark {
namespace {

// The fixture owns the temporary directory. SetUp copies its path for the tests to use.
class RawHeaderFileTest : public ::testing::Test {
protected:
    postlark::testing::TemporaryDirectory temporary_;
    std::filesystem::path directory;

    void SetUp() override {
        directory = temporary_.path();
    }

    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        auto path = directory / name;
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before it is read.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(RawHeaderFileTest, EveryLineBreakFormEndsTheBlock) {
    // All four pairings of CR LF and bare LF must end the block, and the line after the blank line
    // is never a field.
    const std::vector<std::pair<const char*, std::string>> endings = {
        {"CRLF CRLF", "\r\n\r\n"}, {"LF LF", "\n\n"}, {"CRLF LF", "\r\n\n"}, {"LF CRLF", "\n\r\n"}};
    for (const auto& [label, ending] : endings) {
        SCOPED_TRACE(label);
        // The same name is rewritten on each iteration, so each pass reads only its own ending.
        auto path = write("m.eml", "Subject: hi" + ending + "Body: not a header\r\n");
        RawHeaders headers = RawHeaderReader::read(path);
        EXPECT_EQ(headers.fields, (std::vector<HeaderField>{{"Subject", "hi"}}));
    }
}

TEST_F(RawHeaderFileTest, BreakSplitAcrossChunksIsStillSeen) {
    // The empty line's CR LF pair sits astride the first 64 KiB boundary.
    std::string value(RawHeaderReader::chunkSize - 12, 'v');
    std::string block = "X-Long: " + value + "\r\n"; // ends 2 bytes short of the chunk
    // The sum is 8 bytes of "X-Long: ", plus chunkSize-12 bytes of value, plus 2 bytes of CR LF,
    // which is chunkSize-2.
    ASSERT_EQ(block.size(), RawHeaderReader::chunkSize - 2);
    auto path = write("m.eml", block + "\r\nBody: not a header\r\n");
    RawHeaders headers = RawHeaderReader::read(path);
    ASSERT_EQ(headers.fields.size(), 1u);
    EXPECT_EQ(headers.fields[0].value, value);
}

TEST_F(RawHeaderFileTest, BlockWithoutBlankLineIsReadWhole) {
    auto path = write("m.eml", "A: 1\r\nB: 2\r\nC: 3");
    EXPECT_EQ(RawHeaderReader::read(path).fields,
              (std::vector<HeaderField>{{"A", "1"}, {"B", "2"}, {"C", "3"}}));
}

TEST_F(RawHeaderFileTest, ReadingStopsAtOneMebibyte) {
    // 3 MiB of 64-byte lines without a blank line: only the first 1,048,576 bytes count.
    std::string line = "X-Line: " + std::string(54, 'x') + "\r\n";
    ASSERT_EQ(line.size(), 64u);
    std::string data;
    // Whole 64-byte lines are added until at least 3,145,728 bytes are reached.
    for (int i = 0; data.size() < (3u << 20); ++i)
        data += line;
    // A field that straddles the cut keeps the part before it.
    data.replace(RawHeaderReader::maximumBlockSize - 64, 64,
                 "X-Line: " + std::string(44, 'x') + "\r\nY: abcdefg");
    auto path = write("big.eml", data);
    RawHeaders headers = RawHeaderReader::read(path);
    // That leaves 1,048,576/64-1 whole lines plus the shortened one, which is 16,384 X-Line
    // values.
    EXPECT_EQ(headers.values("x-line").size(), RawHeaderReader::maximumBlockSize / 64);
    EXPECT_EQ(headers.value("y"), "abcdefg");
}

TEST_F(RawHeaderFileTest, MissingFileThrows) {
    // A missing file is reported as std::system_error, not as an empty block.
    EXPECT_THROW(RawHeaderReader::read(directory / "absent.eml"), std::system_error);
}

TEST(RawHeadersTest, ParsesFoldingRepeatsAndMalformedLines) {
    // The input exercises parsing rules. A folded line joins with one space and its trailing
    // blanks go. Names and values are trimmed. Lines without a colon, with an empty name, or
    // continuing nothing are dropped. A lone CR ends a line. Parsing stops at the blank line.
    RawHeaders headers = RawHeaderReader::parse("Received: from a\r\n"
                                                "Subject: Hello\r\n"
                                                "\tWorld  \r\n"
                                                "X-Custom : spaced \r\n"
                                                "no colon here\r\n"
                                                ": empty name\r\n"
                                                " continuation of nothing\r\n"
                                                "RECEIVED: from b\r\n"
                                                "X-Latin: caf\xE9\r"
                                                "X-Empty:\n"
                                                "\r\n"
                                                "After: the blank line\r\n");
    EXPECT_EQ(headers.fields, (std::vector<HeaderField>{{"Received", "from a"},
                                                        {"Subject", "Hello World"},
                                                        {"X-Custom", "spaced"},
                                                        {"RECEIVED", "from b"},
                                                        {"X-Latin", "caf\xC3\xA9"},
                                                        {"X-Empty", ""}}));
    // The lookups ignore case. value gives the first match, and values gives all matches in order.
    // The index maps the lower-case name to field positions.
    EXPECT_EQ(headers.value("received"), "from a");
    EXPECT_EQ(headers.values("Received"), (std::vector<std::string>{"from a", "from b"}));
    EXPECT_TRUE(headers.values("absent").empty());
    EXPECT_FALSE(headers.value("absent"));
    EXPECT_EQ(headers.index.at("received"), (std::vector<std::size_t>{0, 3}));
    EXPECT_FALSE(headers.isEmpty());
    EXPECT_TRUE(RawHeaderReader::parse("").isEmpty());
}

TEST(RawHeadersTest, DecodedValuesAndCanonicalGroups) {
    RawHeaders headers = RawHeaderReader::parse("subject: =?utf-8?Q?caf=C3=A9?=\r\n"
                                                "content-type: text/plain\r\n"
                                                "CONTENT-TYPE: text/html\r\n"
                                                "X Odd: kept\r\n");
    // decodedValues decodes encoded words. groupedByCanonicalName keeps raw values, merges names
    // that differ only in case in their original order, and keeps odd names such as "X Odd"
    // unchanged.
    EXPECT_EQ(headers.decodedValues("Subject"), (std::vector<std::string>{"café"}));
    EXPECT_EQ(headers.groupedByCanonicalName(),
              (std::map<std::string, std::vector<std::string>>{{"Subject", {"=?utf-8?Q?caf=C3=A9?="}},
                                                               {"Content-Type", {"text/plain", "text/html"}},
                                                               {"X Odd", {"kept"}}}));
}

TEST(RawHeadersTest, CanonicalHeaderName) {
    // Letters are lower-cased and the first one and each one after a hyphen are raised.
    // Underscores do not split words, so "Message-Id" is not "Message-ID". Names holding a space
    // or non-ASCII bytes come back unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {{"content-type", "Content-Type"},
                                                                    {"CONTENT-TYPE", "Content-Type"},
                                                                    {"Content-type", "Content-Type"},
                                                                    {"x-my-header", "X-My-Header"},
                                                                    {"message-id", "Message-Id"},
                                                                    {"X_UNDERSCORE", "X_underscore"},
                                                                    {"", ""},
                                                                    {"x header", "x header"},
                                                                    {"x-caf\xC3\xA9", "x-caf\xC3\xA9"},
                                                                    {"x--y", "X--Y"},
                                                                    {"-lead", "-Lead"}};
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(canonicalHeaderName(name), expected);
    }
}

} // namespace
} // namespace postlark
