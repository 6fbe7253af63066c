// SMTPLineDecoderTest.cpp - line splitting, line ends and the line-length cap.
#include "smtp/SMTPLineDecoder.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace postlark {
namespace {

// One table row: the decoder's cap, the chunks appended in order, and the expected events encoded
// as strings, so a whole run is checked with a single vector comparison.
struct DecoderCase {
    const char* name;
    std::size_t limit;
    std::vector<std::string> chunks; // appended one after the other
    std::vector<std::string> events; // "L:<line>" or "TooLong"
};

// Lets GoogleTest print just the case name in failure output instead of dumping the chunk and
// event vectors.
void PrintTo(const DecoderCase& c, std::ostream* os) {
    *os << c.name;
}

class LineDecoder : public testing::TestWithParam<DecoderCase> {};

TEST_P(LineDecoder, Events) {
    const DecoderCase& c = GetParam();
    SMTPLineDecoder decoder(c.limit);
    std::vector<std::string> events;
    // Draining after every chunk, not once at the end, shows that a line split across appends
    // yields the same events as one append.
    for (const std::string& chunk : c.chunks) {
        decoder.append(chunk);
        // One chunk can finish several lines, so next() is called until it reports needMore.
        for (auto event = decoder.next(); event.kind != SMTPLineDecoder::Kind::needMore;
             event = decoder.next())
            events.push_back(event.kind == SMTPLineDecoder::Kind::line ? "L:" + std::string(event.bytes)
                                                                       : "TooLong");
        // Even a line with no LF yet must not be held beyond the cap. With cap 5 and "123456", the
        // decoder has to drop bytes rather than keep six.
        EXPECT_LE(decoder.pendingBytes(), c.limit) << "held bytes stay under the cap";
    }
    EXPECT_EQ(events, c.events);
}

// CRCountsTowardsLimit: "12345\r" is six bytes before the LF, so cap 5 rejects it although "12345"
// alone fits, as AtLimit shows. OnlyOneCRRemoved: "a\r\r\n" loses just the CR next to the LF.
// OverLimitBeforeLFReportedOnce: over-cap bytes arriving over three chunks give a single TooLong,
// and the LF ending the dropped line lets "ok" through.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineDecoder,
    testing::Values(
        DecoderCase{"CRLFAndBareLF", 100, {"one\r\ntwo\nthree\r\n"}, {"L:one", "L:two", "L:three"}},
        DecoderCase{"OnlyOneCRRemoved", 100, {"a\r\r\n\r\n"}, {"L:a\r", "L:"}},
        DecoderCase{"CRInsideLineKept", 100, {"a\rb\n"}, {"L:a\rb"}},
        DecoderCase{"SplitAcrossChunks",
                    100,
                    {"MA", "IL FROM:<a>\r", "\nRC", "PT\r\n"},
                    {"L:MAIL FROM:<a>", "L:RCPT"}},
        DecoderCase{"NoLFYet", 100, {"partial"}, {}},
        DecoderCase{"NulBytesKept", 100, {std::string("a\0b\n", 4)}, {std::string("L:a\0b", 5)}},
        DecoderCase{"AtLimit", 5, {"12345\n"}, {"L:12345"}},
        DecoderCase{"CRCountsTowardsLimit", 5, {"12345\r\n"}, {"TooLong"}},
        DecoderCase{"OverLimitWithLF", 5, {"123456\nok\n"}, {"TooLong", "L:ok"}},
        DecoderCase{
            "OverLimitBeforeLFReportedOnce", 5, {"123", "456", "789", "0\nok\n"}, {"TooLong", "L:ok"}},
        DecoderCase{"LFEndsDroppedLineAcrossChunks", 5, {"1234567", "89", "\n", "x\n"}, {"TooLong", "L:x"}}),
    [](const testing::TestParamInfo<DecoderCase>& info) { return std::string(info.param.name); });

// The limit read is the one in force when next() takes the line. "abcdef" was buffered under cap 3
// yet passes after the raise to 10. After it is dropped under cap 3 again, needMore shows its LF
// was consumed as well.
TEST(LineDecoderLimit, ChangesBetweenLines) {
    SMTPLineDecoder decoder(3);
    decoder.append("abc\nabcdef\nabcdef\n");
    EXPECT_EQ(decoder.next().bytes, "abc");
    decoder.setLimit(10);
    auto event = decoder.next();
    EXPECT_EQ(event.kind, SMTPLineDecoder::Kind::line);
    EXPECT_EQ(event.bytes, "abcdef");
    decoder.setLimit(3);
    EXPECT_EQ(decoder.next().kind, SMTPLineDecoder::Kind::tooLong);
    EXPECT_EQ(decoder.next().kind, SMTPLineDecoder::Kind::needMore);
}

// Appends 1024 chunks of 16 KiB, 16 MiB with no LF. Across all of them exactly one tooLong is
// expected, and after each drain the held bytes stay within commandLineLimit.
TEST(LineDecoderLimit, EndlessLineHoldsNoMoreThanTheCap) {
    SMTPLineDecoder decoder;
    const std::string chunk(16 * 1024, 'x');
    int tooLong = 0;
    for (int i = 0; i < 1024; ++i) { // 16 MiB without an LF
        decoder.append(chunk);
        for (auto event = decoder.next(); event.kind != SMTPLineDecoder::Kind::needMore;
             event = decoder.next())
            tooLong += event.kind == SMTPLineDecoder::Kind::tooLong;
        ASSERT_LE(decoder.pendingBytes(), SMTPLineDecoder::commandLineLimit);
    }
    EXPECT_EQ(tooLong, 1);
}

// One way a 4 MiB line can end. The tail either completes it as a line or ends it as a dropped
// one, and may start the next line.
struct ReleaseCase {
    const char* name;
    std::string tail;           // sent after the long line's bytes, in the same stream
    SMTPLineDecoder::Kind kind; // what the long line gives
    std::string pending;        // partial line held afterwards
};

// A connection that once sent a long line must not keep that line's memory while it idles.
TEST(LineDecoderMemory, LongLineGivesItsBufferBackOnceDone) {
    const std::size_t longLength = 4 * 1024 * 1024;
    const std::vector<ReleaseCase> cases = {
        {"HandedOut", "\r\n", SMTPLineDecoder::Kind::line, ""},
        {"HandedOutWithNextLineStarted", "\r\nMAIL FR", SMTPLineDecoder::Kind::line, "MAIL FR"},
        {"DroppedAsTooLong", "\n", SMTPLineDecoder::Kind::tooLong, ""},
    };
    for (const ReleaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool fits = c.kind == SMTPLineDecoder::Kind::line;
        // A cap of 8 MiB lets the 4 MiB line be handed out whole. A cap of 2 MiB makes it tooLong.
        SMTPLineDecoder decoder(fits ? 2 * longLength : longLength / 2);
        const std::string chunk(16 * 1024, 'x'); // as the session reads
        std::vector<SMTPLineDecoder::Kind> kinds;
        std::size_t lineLength = 0;
        // Records every event kind, and the byte count of the last event, which is the long line
        // in the fitting cases.
        auto drain = [&] {
            for (auto event = decoder.next(); event.kind != SMTPLineDecoder::Kind::needMore;
                 event = decoder.next()) {
                kinds.push_back(event.kind);
                lineLength = event.bytes.size();
            }
        };
        // 4 MiB in 16 KiB reads is 256 appends, each drained as a session would.
        for (std::size_t sent = 0; sent < longLength; sent += chunk.size()) {
            decoder.append(chunk);
            drain();
        }
        if (fits) {
            EXPECT_GE(decoder.capacity(), longLength) << "the line is held whole until its LF";
        }
        decoder.append(c.tail);
        drain();
        EXPECT_EQ(kinds, std::vector<SMTPLineDecoder::Kind>{c.kind});
        if (fits) {
            EXPECT_EQ(lineLength, longLength);
        }
        // Once the long line is finished, capacity must drop to retainedCapacity, even while "MAIL
        // FR" of the next line is still held.
        EXPECT_LE(decoder.capacity(), SMTPLineDecoder::retainedCapacity);
        EXPECT_EQ(decoder.pendingBytes(), c.pending.size());

        // Held bytes must survive the shrink. The next line is the pending text followed by
        // "TO:<a>", or just "TO:<a>" when nothing was pending.
        decoder.append("TO:<a>\r\n");
        auto event = decoder.next();
        EXPECT_EQ(event.kind, SMTPLineDecoder::Kind::line);
        EXPECT_EQ(event.bytes, c.pending + "TO:<a>") << "bytes held across the release survive";
    }
}

} // namespace
} // namespace postlark
