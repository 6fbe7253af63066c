// CorvaneMessageBuilderEncodingTest.cpp - the builder's field and body encodings: folding, encoded
// words, addresses, dates, quoted-printable, text parts, attachment content and MIME types.
#include "compose/CorvaneMessageBuilder.hpp"

#include "text/Base64.hpp"

#include "RepeatedText.hpp"
#include "ScopedTimeZone.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace postlark {
namespace {

using Builder = CorvaneMessageBuilder;

using testing_support::repeatedTimes;

// Builds one expected encoded word (utf-8 charset, lowercase b for base64) over raw bytes, so the
// tables can state expectations in terms of the input bytes.
std::string word(std::string_view bytes) {
    return "=?utf-8?b?" + encodeBase64(bytes) + "?=";
}

// --- Folding -------------------------------------------------------------------------------------

struct FoldCase {
    const char* name;
    std::string field;
    std::string value;
    std::string expected;
};

// Lets gtest label a failing row by its name.
void PrintTo(const FoldCase& row, std::ostream* out) {
    *out << row.name;
}

class FoldHeader : public ::testing::TestWithParam<FoldCase> {};

// Removing the CR LFs must give the line back; and since each break is followed by exactly one
// space and then text, so must a reader that collapses a break and its blanks into one space.
TEST_P(FoldHeader, BreaksOnlyBeforeASpaceThatTextFollowsAndUnfoldsExactly) {
    // Each row is checked twice: against its exact folded text, and by unfolding it to prove that
    // folding only inserted CR LF pairs.
    const FoldCase& row = GetParam();
    const std::string folded = Builder::foldHeader(row.field, row.value);
    EXPECT_EQ(folded, row.expected);

    // The final CR LF is cut off first, so the loop sees only the breaks folding inserted.
    ASSERT_GE(folded.size(), 2u);
    ASSERT_EQ(folded.substr(folded.size() - 2), "\r\n");
    std::string unfolded = folded.substr(0, folded.size() - 2);
    // After a CR LF is erased, the search resumes at the same index, which now holds the
    // continuation space, so no break is skipped.
    for (std::size_t at = unfolded.find("\r\n"); at != std::string::npos; at = unfolded.find("\r\n", at)) {
        // These asserts keep the two reads below inside the string when a break sits at the very
        // end.
        ASSERT_LT(at + 2, unfolded.size());
        EXPECT_EQ(unfolded[at + 2], ' ') << "a continuation line starts with one space";
        ASSERT_LT(at + 3, unfolded.size());
        EXPECT_TRUE(unfolded[at + 3] != ' ' && unfolded[at + 3] != '\t') << "and then text";
        unfolded.erase(at, 2);
    }
    // Any dropped or added byte, or a break placed anywhere but before an existing space, makes
    // this comparison fail.
    EXPECT_EQ(unfolded, row.field + ": " + row.value);
}

// "X-A: " plus 36+1+36 letters is 78 bytes and stays whole; one more letter makes 79, so it breaks
// at the only space. A word longer than a line is never split: it stays after the name when it
// comes first, otherwise it gets its own line. There is no break after a colon's space, at a tab,
// or at a space followed by a tab. In a run of spaces only the last becomes the continuation
// space. A value of only spaces never breaks because no text follows.
INSTANTIATE_TEST_SUITE_P(
    Table, FoldHeader,
    ::testing::Values(
        FoldCase{"Exactly78Bytes", "X-A", repeatedTimes("a", 36) + " " + repeatedTimes("b", 36),
                 "X-A: " + repeatedTimes("a", 36) + " " + repeatedTimes("b", 36) + "\r\n"},
        FoldCase{"Of79BytesFoldsAtTheSpace", "X-A", repeatedTimes("a", 36) + " " + repeatedTimes("b", 37),
                 "X-A: " + repeatedTimes("a", 36) + "\r\n " + repeatedTimes("b", 37) + "\r\n"},
        FoldCase{"ManyWordsFillLinesBelow79", "X-A", repeatedTimes("word5678 ", 19) + "end",
                 "X-A: " + repeatedTimes("word5678 ", 7) + "word5678\r\n " + repeatedTimes("word5678 ", 7) +
                     "word5678\r\n word5678 word5678 word5678 end\r\n"},
        FoldCase{"LongWordStaysAfterTheName", "X-A", repeatedTimes("x", 100),
                 "X-A: " + repeatedTimes("x", 100) + "\r\n"},
        FoldCase{"LongWordGetsItsOwnLine", "X-A", "ab " + repeatedTimes("x", 100) + " cd",
                 "X-A: ab\r\n " + repeatedTimes("x", 100) + "\r\n cd\r\n"},
        FoldCase{"NoBreakAfterAColon", "X-A", "key: " + repeatedTimes("x", 90),
                 "X-A: key: " + repeatedTimes("x", 90) + "\r\n"},
        FoldCase{"SpaceRunsKept", "X-A", repeatedTimes("a", 40) + "   " + repeatedTimes("b", 40) + "  ",
                 "X-A: " + repeatedTimes("a", 40) + "  \r\n " + repeatedTimes("b", 40) + "  \r\n"},
        FoldCase{"LeadingSpacesKept", "X-A", "  " + repeatedTimes("a", 80),
                 "X-A:   " + repeatedTimes("a", 80) + "\r\n"},
        FoldCase{"TabIsNoFoldingPoint", "X-A", repeatedTimes("a", 40) + "\t" + repeatedTimes("b", 40),
                 "X-A: " + repeatedTimes("a", 40) + "\t" + repeatedTimes("b", 40) + "\r\n"},
        FoldCase{"SpaceBeforeATabIsNoFoldingPoint", "X-A",
                 repeatedTimes("a", 40) + " \t" + repeatedTimes("b", 40),
                 "X-A: " + repeatedTimes("a", 40) + " \t" + repeatedTimes("b", 40) + "\r\n"},
        FoldCase{"ColonBeforeSpaceRun", "X-A", repeatedTimes("a", 70) + " key:   " + repeatedTimes("b", 10),
                 "X-A: " + repeatedTimes("a", 70) + "\r\n key:   " + repeatedTimes("b", 10) + "\r\n"},
        FoldCase{"SpacesOnlyAfterLongName", repeatedTimes("N", 80), "   ",
                 repeatedTimes("N", 80) + ":    \r\n"},
        FoldCase{"EmptyValue", "X-A", "", "X-A: \r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Encoded words -------------------------------------------------------------------------------

TEST(CorvaneMessageBuilder, EncodedWordsHoldWholeCharactersOfAtMost45Bytes) {
    // eAcute is one two-byte character; decomposed is a letter plus a combining mark, three bytes
    // that must stay together.
    const std::string eAcute = "\xC3\xA9";
    const std::string decomposed = "e\xCC\x81";
    const std::string longCluster = "e" + repeatedTimes("\xCC\x81", 25); // 51 bytes, one character
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // ASCII text passes unchanged, tabs and doubled spaces included, but one non-ASCII byte
    // encodes the whole text. Thirty two-byte characters are 60 bytes: 22 fit (44 bytes, since 23
    // would be 46 > 45), leaving 8 (16 bytes) for a second word after a space. 43 letters plus one
    // accent is exactly 45 and fits. 44 letters plus the three-byte cluster would be 47, so the
    // cluster moves whole to the next word. A cluster over 45 bytes gets a word of its own.
    const Case cases[] = {
        {"ASCIIUnchanged", "Hello  there\t!", "Hello  there\t!"},
        {"OneAccentEncodesAll", "Caf" + eAcute, "=?utf-8?b?Q2Fmw6k=?="},
        {"SixtyBytesGive44And16", repeatedTimes(eAcute, 30),
         word(repeatedTimes(eAcute, 22)) + " " + word(repeatedTimes(eAcute, 8))},
        {"Exactly45Bytes", repeatedTimes("a", 43) + eAcute, word(repeatedTimes("a", 43) + eAcute)},
        {"ClusterNotSplit", repeatedTimes("a", 44) + decomposed,
         word(repeatedTimes("a", 44)) + " " + word(decomposed)},
        {"OversizedClusterAlone", "x" + longCluster + "y",
         word("x") + " " + word(longCluster) + " " + word("y")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Builder::encodedWord(c.text), c.expected);
    }
}

// --- Addresses -----------------------------------------------------------------------------------

TEST(CorvaneMessageBuilder, FormatsAddressesQuotedOrEncoded) {
    struct Case {
        const char* name;
        std::string displayName;
        std::string email;
        std::string expected;
    };
    const Case cases[] = {
        {"NoName", "", " a@x\t", "<a@x>"},
        {"BlankName", " \t\xC2\xA0", "a@x", "<a@x>"},
        {"PlainName", " Ann Lee ", "a@x", "\"Ann Lee\" <a@x>"},
        {"QuoteAndBackslashEscaped", "A \"q\" \\b", "a@x", "\"A \\\"q\\\" \\\\b\" <a@x>"},
        {"LineBreaksBecomeSpaces", "Line\r\nBreak\n", "a@x", "\"Line  Break\" <a@x>"},
        {"NonASCIIEncodedWithItsLineBreak", "J\xC3\xB6rg\n", "j@x", word("J\xC3\xB6rg\n") + " <j@x>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Builder::formatAddress(c.displayName, c.email), c.expected);
    }
    using Address = CorvaneSendRequest::Address;
    // Entries with a blank email are dropped even when named, and the rest are joined with ", ".
    // Dropping every entry leaves an empty string.
    EXPECT_EQ(Builder::formatAddressList({Address{"X", " "}, Address{"B", "b@x"}, Address{"", "c@x"}}),
              "\"B\" <b@x>, <c@x>");
    EXPECT_EQ(Builder::formatAddressList({Address{"X", ""}}), "");
}

TEST(CorvaneMessageBuilder, RecipientsOnceEachInFirstSpelling) {
    // Addresses are trimmed, blanks are dropped, and duplicates are found ignoring case. The first
    // spelling and position win: " A@x " yields "A@x" and suppresses "a@X", and "b@x" suppresses
    // "B@x".
    EXPECT_EQ(Builder::uniqueRecipients({" A@x ", "b@x", "a@X", "", "\t", "B@x", "c@x"}),
              (std::vector<std::string>{"A@x", "b@x", "c@x"}));
}

// --- Date ----------------------------------------------------------------------------------------

using testing::ScopedTimeZone;

// POSIX TZ strings give the offset west of UTC, so IST-5:30 prints +0530 and XST+3 prints -0300.
// Fractional seconds are floored, not truncated: .75 is dropped, and -1.5 shows two seconds before
// the epoch.
TEST(CorvaneMessageBuilder, FormatsDatesInTheLocalZoneWithEnglishNames) {
    struct Case {
        const char* zone;
        double unix;
        const char* expected;
    };
    const Case cases[] = {
        {"IST-5:30", 1709647629.75, "Tue, 05 Mar 2024 19:37:09 +0530"},
        {"XST+3", 1709647629, "Tue, 05 Mar 2024 11:07:09 -0300"},
        {"UTC0", 946684799, "Fri, 31 Dec 1999 23:59:59 +0000"},
        {"UTC0", -1.5, "Wed, 31 Dec 1969 23:59:58 +0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Declared inside the loop so each case formats under its own zone.
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(Builder::formatDate(Date::fromUnix(c.unix)), c.expected);
    }
}

// --- Quoted-printable and text parts -------------------------------------------------------------

TEST(CorvaneMessageBuilder, QuotedPrintableEscapesAndSoftBreaks) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // A space ending a line becomes =20 while inner spaces stay. Tabs, '=', bytes above 0x7E,
    // controls, bare CR and NUL are escaped in upper-case hex, and each LF becomes CR LF. Lines
    // hold at most 75 characters before a soft break "=" CR LF, so 200 letters split as 75+75+50.
    // An escape is never split: 74 letters plus "=C3" would be 77, so the break comes first.
    const Case cases[] = {
        {"TrailingSpaceOfEachLine", "a \nb ", "a=20\r\nb=20"},
        {"InnerSpaceKept", "a b", "a b"},
        {"TabAndEqualsEscaped", "a\tb=c", "a=09b=3Dc"},
        {"EightBitUpperHex", "\xC3\xA9", "=C3=A9"},
        {"DelAndControl", "\x7F\x01", "=7F=01"},
        {"BareCRAndNUL", std::string("a\rb\0", 4), "a=0Db=00"},
        {"TwoHundredLetters", repeatedTimes("a", 200),
         repeatedTimes("a", 75) + "=\r\n" + repeatedTimes("a", 75) + "=\r\n" + repeatedTimes("a", 50)},
        {"EscapeNeverSplit", repeatedTimes("a", 74) + "\xC3\xA9", repeatedTimes("a", 74) + "=\r\n=C3=A9"},
        {"SeventyFiveFit", repeatedTimes("a", 75), repeatedTimes("a", 75)},
        {"EmptyLinesKept", "\n\na\n", "\r\n\r\na\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Builder::quotedPrintable(c.text), c.expected);
    }
}

TEST(CorvaneMessageBuilder, TextPartsTravelUnencodedOnlyWhenThatIsSafe) {
    struct Case {
        const char* name;
        std::string text;
        bool quotedPrintable;
        std::string body;
    };
    const std::string line998 = repeatedTimes("a", 998);
    const std::string line999 = repeatedTimes("a", 999);
    // A part stays unencoded only when it is ASCII with no bare CR, no NUL and no line over 998
    // bytes. Otherwise the whole body goes quoted-printable, and LF becomes CR LF either way. 998
    // bytes passes but 999 does not.
    const Case cases[] = {
        {"ShortASCII", "Hello", false, "Hello"},
        {"LineEndsBecomeCRLF", "a\nb\r\nc\n", false, "a\r\nb\r\nc\r\n"},
        {"Line998", line998 + "\nb", false, line998 + "\r\nb"},
        {"Line999", "b\n" + line999, true, "b\r\n" + Builder::quotedPrintable(line999)},
        {"OneAccent", "na\xC3\xAFve\n", true, "na=C3=AFve\r\n"},
        {"BareCR", "a\rb\r\n", true, "a=0Db\r\n"},
        {"NUL", std::string("a\0b", 3), true, "a=00b"},
        {"Empty", "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Builder::Part part = Builder::textPart("plain", c.text);
        std::vector<Builder::Header> headers = {{"Content-Type", "text/plain; charset=utf-8"}};
        // Content-Type always comes first; the transfer-encoding header is added only for
        // quoted-printable bodies.
        if (c.quotedPrintable)
            headers.emplace_back("Content-Transfer-Encoding", "quoted-printable");
        EXPECT_EQ(part.headers, headers);
        EXPECT_EQ(part.body, c.body);
    }
}

// --- Attachments ---------------------------------------------------------------------------------

TEST(CorvaneMessageBuilder, AttachmentContentDropsForeignCharactersThenDecodesStrictly) {
    // 65536 characters, which decode to 49152 bytes; the last four cases put padding just before,
    // at and after this edge.
    const std::size_t block = 4 * 16 * 1024; // the decoder's block of kept characters
    struct Case {
        const char* name;
        std::string content;
        std::optional<std::string> expected;
    };
    // Characters outside the base64 alphabet, whitespace included, are dropped first. Decoding is
    // then strict: the length must be a multiple of four, there are at most two pads, and padding
    // may only close the data. Empty or all-foreign input decodes to no bytes rather than failing.
    // Runs of "A" decode to zero bytes: block-4 of them give block/4*3-3 zeros before "QQ==" adds
    // "A". Padding followed by more data fails even when the data falls in a later block.
    const Case cases[] = {
        {"Plain", "QUJD", "ABC"},
        {"LineBreaksAndSpaces", " QU\r\nJ D\t", "ABC"},
        {"Padded", "QQ==", "A"},
        {"Empty", "", ""},
        {"OnlyForeign", "!!-_", ""},
        {"MissingPadding", "QQ", std::nullopt},
        {"DataAfterPadding", "QQ==QUJD", std::nullopt},
        {"ThreePads", "Q===", std::nullopt},
        {"PaddingAtTheVeryEndOfAFullBlock",
         repeatedTimes("A", block - 4) + "QQ==", std::string(block / 4 * 3 - 3, '\0') + "A"},
        {"PaddingAfterAFullBlock",
         repeatedTimes("A", block) + "QQ==", std::string(block / 4 * 3, '\0') + "A"},
        {"PaddingBeforeAFullBlock", "QQ==" + repeatedTimes("A", block), std::nullopt},
        {"PaddingInsideALaterBlock", repeatedTimes("A", block) + "QQ==" + repeatedTimes("A", block),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Builder::decodeAttachmentContent(c.content), c.expected);
    }
}

TEST(CorvaneMessageBuilder, AttachmentPartsLabelAndEncodeTheBytes) {
    using Attachment = CorvaneSendRequest::Attachment;
    // 100 bytes encode to 136 characters. The body wraps at 76 characters, so one CR LF splits it
    // 76+60, with none after the last line.
    const std::string bytes(100, 'z');
    const std::string lines = encodeBase64(bytes).substr(0, 76) + "\r\n" + encodeBase64(bytes).substr(76);

    // With no name, type or content id, the part is called "attachment", typed as octet-stream and
    // given disposition attachment. The empty content id counts as absent, so no Content-Id header
    // is written.
    Builder::Part unnamed = Builder::attachmentPart(Attachment{encodeBase64(bytes), "", std::nullopt, ""});
    EXPECT_EQ(unnamed.headers,
              (std::vector<Builder::Header>{{"Content-Type", "application/octet-stream; name=\"attachment\""},
                                            {"Content-Transfer-Encoding", "base64"},
                                            {"Content-Disposition", "attachment; filename=\"attachment\""}}));
    EXPECT_EQ(unnamed.body, lines);

    // An empty given type falls back to the extension, which is matched ignoring case. A content
    // id makes the part inline and is bracketed in Content-Id. Quotes and backslashes in the name
    // are escaped in both parameters, and empty content gives an empty body.
    Builder::Part inlined = Builder::attachmentPart(Attachment{"", "my \"logo\\\".PNG", "", "logo@x"});
    EXPECT_EQ(inlined.headers, (std::vector<Builder::Header>{
                                   {"Content-Type", "image/png; name=\"my \\\"logo\\\\\\\".PNG\""},
                                   {"Content-Transfer-Encoding", "base64"},
                                   {"Content-Disposition", "inline; filename=\"my \\\"logo\\\\\\\".PNG\""},
                                   {"Content-Id", "<logo@x>"}}));
    EXPECT_EQ(inlined.body, "");

    // A given type replaces the extension guess, but the name parameter is still appended.
    Builder::Part typed = Builder::attachmentPart(Attachment{"QQ==", "a.png", "text/x-given", std::nullopt});
    EXPECT_EQ(typed.headers.front().second, "text/x-given; name=\"a.png\"");

    // "QQ" lacks padding, so attachmentPart throws. The description puts the file name, empty
    // here, between "attachment" and "is not valid base64".
    try {
        Builder::attachmentPart(Attachment{"QQ", "", std::nullopt, std::nullopt});
        ADD_FAILURE() << "undecodable content was accepted";
    } catch (const CorvaneMessageBuildError& error) {
        EXPECT_EQ(error.kind(), CorvaneMessageBuildError::Kind::undecodableAttachment);
        EXPECT_EQ(error.description(), "attachment  is not valid base64");
    }
}

TEST(CorvaneMessageBuilder, MIMETypesFromTheExtensionOfTheLastComponent) {
    // Only the text after the last dot of the last path component counts, matched ignoring case.
    // "x.tar.gz" is gzip, while a dot in a directory, a trailing dot, an unknown extension or an
    // empty name gives octet-stream.
    const std::pair<const char*, const char*> cases[] = {
        {"a.png", "image/png"},
        {"A.JPG", "image/jpeg"},
        {"x.tar.gz", "application/gzip"},
        {"notes.txt", "text/plain"},
        {"sheet.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"invite.ics", "text/calendar"},
        {"mail.eml", "message/rfc822"},
        {"noextension", "application/octet-stream"},
        {"dir.png/file", "application/octet-stream"},
        {"trailing.", "application/octet-stream"},
        {"a.unknownextension", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Builder::mimeType(name), type);
    }
}

} // namespace
} // namespace postlark
