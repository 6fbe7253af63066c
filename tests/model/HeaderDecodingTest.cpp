// HeaderDecodingTest.cpp - encoded words, charsets, Q and quoted-printable decoding, safe names.
#include "model/HeaderDecoding.hpp"

#include <gtest/gtest.h>

#include <random>

namespace postlark {
namespace {

// One table row; `name` becomes the gtest parameter name through rowName, so it has to be unique
// and made only of letters, digits and underscores.
struct TextCase {
    const char* name;
    std::string input;
    std::string expected;
};

// gtest finds this overload by argument-dependent lookup and uses it to show a failing row's name
// and input.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name << " " << testing::PrintToString(c.input);
}

std::string rowName(const testing::TestParamInfo<TextCase>& info) {
    return info.param.name;
}

class DecodeEncodedWords : public testing::TestWithParam<TextCase> {};

TEST_P(DecodeEncodedWords, DecodesWhatItCanAndKeepsTheRestAsWritten) {
    EXPECT_EQ(decodeEncodedWords(GetParam().input), GetParam().expected);
}

// Adjacent encoded words join even across a folded CRLF and tab, while any other text or
// whitespace stays. A word that fails (base64 without its fill, a bad alphabet character, data
// after the fill, bytes invalid in the charset) stays as written and keeps its following space. A
// "*language" suffix is ignored. An unknown charset is read as UTF-8. "utf-8,swaplfnl" decodes
// here even though convertCharsetToUTF8 rejects that same name below.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeEncodedWords,
    testing::Values(
        TextCase{"NoEncodedWord", "Plain subject", "Plain subject"},
        TextCase{"MarkerWithoutWord", "a =? b ?= c", "a =? b ?= c"},
        TextCase{"AdjacentWordsJoin", "=?UTF-8?B?SGVsbG8=?= =?UTF-8?B?V29ybGQ=?=", "HelloWorld"},
        TextCase{"FoldedWhitespaceBetweenWordsGoes", "=?UTF-8?Q?a?=\r\n\t=?UTF-8?Q?b?=", "ab"},
        TextCase{"PrefixKeepsItsSpace", "Re: =?utf-8?Q?caf=C3=A9?=", "Re: caf\xC3\xA9"},
        TextCase{"LeadingWhitespaceStays", "  =?UTF-8?Q?a?= tail", "  a tail"},
        TextCase{"TextBetweenWordsStays", "=?UTF-8?Q?a?= - =?UTF-8?Q?b?=", "a - b"},
        TextCase{"LowerCaseLetters", "=?utf-8?b?SGk=?= =?utf-8?q?x_y?=", "Hix y"},
        TextCase{"LanguageSuffix", "=?utf-8*en?Q?hi?=", "hi"},
        TextCase{"EmptyEncodedText",
                 "[=?utf-8?Q?"
                 "?=]",
                 "[]"},
        TextCase{"QUnderscoreAndTruncatedEscape", "=?UTF-8?Q?a_b=4?=", "a b=4"},
        TextCase{"MissingBase64FillStaysAndSeparates",
                 "=?UTF-8?B?SGVsbG8?= =?UTF-8?B?V29ybGQ=?=", "=?UTF-8?B?SGVsbG8?= World"},
        TextCase{"Base64OutsideAlphabetStays", "=?UTF-8?B?SGV$sbG8=?=", "=?UTF-8?B?SGV$sbG8=?="},
        TextCase{"Base64DataAfterFillStays", "=?UTF-8?B?SQ==SQ==?=", "=?UTF-8?B?SQ==SQ==?="},
        TextCase{"ISO88591", "=?ISO-8859-1?Q?Andr=E9?=", "Andr\xC3\xA9"},
        TextCase{"Latin1Alias", "=?latin1?B?6Q==?=", "\xC3\xA9"},
        TextCase{"Windows1252", "=?windows-1252?Q?=80uro=93?=",
                 "\xE2\x82\xAC"
                 "uro\xE2\x80\x9C"},
        TextCase{"ShiftJIS", "=?Shift_JIS?B?k/qWe4zq?=", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        TextCase{"GB2312", "=?gb2312?Q?=D6=D0=CE=C4?=", "\xE4\xB8\xAD\xE6\x96\x87"},
        TextCase{"KOI8R", "=?koi8-r?B?8NLJ18XU?=", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        TextCase{"UnknownCharsetReadsAsUTF8", "=?x-unknown?Q?caf=C3=A9?=", "caf\xC3\xA9"},
        TextCase{"UnknownCharsetInvalidUTF8Stays", "=?x-unknown?Q?caf=E9?=", "=?x-unknown?Q?caf=E9?="},
        TextCase{"InvalidUTF8Stays", "=?utf-8?Q?=FF?= =?utf-8?Q?ok?=", "=?utf-8?Q?=FF?= ok"},
        TextCase{"ASCIIHighByteStays", "=?us-ascii?Q?caf=E9?=", "=?us-ascii?Q?caf=E9?="},
        TextCase{"TruncatedShiftJISStays", "=?shift_jis?Q?=93?=", "=?shift_jis?Q?=93?="},
        TextCase{"CharsetOptionsAreNotConverterOptions", "=?utf-8,swaplfnl?Q?a?=", "a"}),
    rowName);

// A std::nullopt row expects the conversion to fail as a whole rather than return substituted
// characters. Empty input in a known charset succeeds with an empty string. Names that are
// unknown, empty, carry a "*" suffix or carry options all fail here.
TEST(ConvertCharsetToUTF8, KnownCharsetsConvertAndInvalidBytesFail) {
    struct Case {
        std::string bytes;
        std::string charset;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"abc", "us-ascii", "abc"},
        {"caf\xE9", "us-ascii", std::nullopt},
        {"caf\xE9", "ISO-8859-1", "caf\xC3\xA9"},
        {"caf\xE9", "latin1", "caf\xC3\xA9"},
        {"\x80", "windows-1252", "\xE2\x82\xAC"},
        {"caf\xC3\xA9", "utf8", "caf\xC3\xA9"},
        {"caf\xC3\xA9", "UTF-8", "caf\xC3\xA9"},
        {"\xED\xA0\x80", "utf-8", std::nullopt},
        {"\x93\xFA\x96\x7B", "shift_jis", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"\xD6\xD0", "GB2312", "\xE4\xB8\xAD"},
        {"\xF0\xD2", "KOI8-R", "\xD0\x9F\xD1\x80"},
        {"\x1B$B"
         "F|"
         "\x1B(B",
         "iso-2022-jp", "\xE6\x97\xA5"},
        {"", "utf-16", ""},
        {"x", "x-unknown", std::nullopt},
        {"x", "", std::nullopt},
        {"x", "utf-8,swaplfnl", std::nullopt},
        {"x", "utf-8*en", std::nullopt},
    };
    // SCOPED_TRACE tags each EXPECT failure with the bytes and charset, and the loop goes on after
    // a failure, so one run reports every wrong row.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes) + " in " + c.charset);
        EXPECT_EQ(convertCharsetToUTF8(c.bytes, c.charset), c.expected);
    }
}

// Each of the 3,000,000 input bytes becomes two output bytes, so a conversion that stopped early
// or lost bytes anywhere gives a size other than 6,000,000.
TEST(ConvertCharsetToUTF8, LargeInputConvertsWhole) {
    std::string latin1(3'000'000, '\xE9');
    auto converted = convertCharsetToUTF8(latin1, "iso-8859-1");
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->size(), 6'000'000u);
    EXPECT_EQ(converted->substr(0, 4), "\xC3\xA9\xC3\xA9");
}

// Anything from "*" on is stripped, a known name comes back in the spelling given, and an empty,
// unknown or bare "*" name maps to "UTF-8".
TEST(EncodingForCharset, UnknownNamesFallBackToUTF8) {
    EXPECT_EQ(encodingForCharset("x-unknown"), "UTF-8");
    EXPECT_EQ(encodingForCharset(""), "UTF-8");
    EXPECT_EQ(encodingForCharset("*"), "UTF-8");
    EXPECT_EQ(encodingForCharset("iso-8859-1*fr"), "iso-8859-1");
    EXPECT_EQ(encodingForCharset("koi8-r"), "koi8-r");
}

class DecodeQEncoding : public testing::TestWithParam<TextCase> {};

TEST_P(DecodeQEncoding, DecodesEscapesAndUnderscores) {
    EXPECT_EQ(decodeQEncoding(GetParam().input), GetParam().expected);
}

// "_" becomes a space, and "=" followed by two hex digits of either case becomes one byte. An "="
// at the end, followed by one digit or by non-hex stays literally. "=5F" gives "_", not a space.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeQEncoding,
    testing::Values(TextCase{"Plain", "abc", "abc"}, TextCase{"Underscore", "a_b", "a b"},
                    TextCase{"HexEitherCase", "=C3=a9", "\xC3\xA9"}, TextCase{"EqualsAtEnd", "x=", "x="},
                    TextCase{"OneDigitAtEnd", "x=4", "x=4"}, TextCase{"NonHexDigit", "=G1=4Z", "=G1=4Z"},
                    TextCase{"EscapedUnderscore", "=5F", "_"}),
    rowName);

class DecodeQuotedPrintable : public testing::TestWithParam<TextCase> {};

TEST_P(DecodeQuotedPrintable, DecodesWholeText) {
    EXPECT_EQ(decodeQuotedPrintable(GetParam().input), GetParam().expected);
}

// Soft breaks end in CRLF, LF or a bare CR, and all three are removed. A final "=" is dropped,
// which Q decoding keeps. Bytes that do not form valid UTF-8 become replacement characters, and
// header-like lines are decoded like any other text.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeQuotedPrintable,
    testing::Values(TextCase{"SoftBreakCRLF", "caf=C3=A9=\r\nend",
                             "caf\xC3\xA9"
                             "end"},
                    TextCase{"SoftBreakLF", "a=\nb", "ab"}, TextCase{"SoftBreakBareCR", "a=\rb", "ab"},
                    TextCase{"FinalEqualsDropped", "text=", "text"},
                    TextCase{"InvalidEscapeStays", "=ZZ", "=ZZ"},
                    TextCase{"OneByteAfterEquals", "a=4", "a=4"},
                    TextCase{"LowerCaseHex", "=e2=82=ac", "\xE2\x82\xAC"},
                    TextCase{"InvalidUTF8Replaced", "=E9t=E9", "\xEF\xBF\xBDt\xEF\xBF\xBD"},
                    TextCase{"HeadersIncluded", "Subject: =3D?\r\n\r\nx=3Dy", "Subject: =?\r\n\r\nx=y"}),
    rowName);

// Like TextCase, but std::nullopt is expected when nothing usable is left.
struct NameCase {
    const char* name;
    std::string input;
    std::optional<std::string> expected;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name << " " << testing::PrintToString(c.input);
}

class SanitizedPathComponent : public testing::TestWithParam<NameCase> {};

TEST_P(SanitizedPathComponent, GivesOneSafeComponentOrNothing) {
    const NameCase& c = GetParam();
    auto result = sanitizedPathComponent(c.input);
    EXPECT_EQ(result, c.expected);
    // Besides matching the row, every returned name must be non-empty, must not begin with '.',
    // and must hold no '/', '\\', ':' or NUL. The four-character std::string is needed because a
    // plain literal would end at the NUL and leave it out of the set.
    if (result) {
        EXPECT_FALSE(result->empty());
        EXPECT_NE(result->front(), '.');
        EXPECT_EQ(result->find_first_of(std::string("/\\:\0", 4)), std::string::npos);
    }
}

// Each separator becomes its own '_' before leading dots go, so "../x" gives ".._x" and then "_x",
// and "..\\..\\win" gives "_.._win". Leading dots and blanks are stripped even when they
// alternate, while inner and trailing dots and other control characters stay.
INSTANTIATE_TEST_SUITE_P(
    Table, SanitizedPathComponent,
    testing::Values(
        NameCase{"Plain", "alice", "alice"}, NameCase{"HiddenWithBlanks", "  ..hidden  ", "hidden"},
        NameCase{"Separators", "a/b:c", "a_b_c"}, NameCase{"ParentPrefix", "../x", "_x"},
        NameCase{"ThreeDots", "...", std::nullopt}, NameCase{"BlanksOnly", " \t \n", std::nullopt},
        NameCase{"Empty", "", std::nullopt}, NameCase{"Dot", ".", std::nullopt},
        NameCase{"DotDot", "..", std::nullopt}, NameCase{"DotBlankDotDot", ". ..", std::nullopt},
        NameCase{"BlankDotDotBlank", " .. ", std::nullopt},
        NameCase{"SpacedDotsBeforeName", ". . .Trash", "Trash"},
        NameCase{"TrashFolderName", ".Trash", "Trash"},
        NameCase{"DotsAndLineBreaks", ".\n.\r\n.", std::nullopt},
        NameCase{"PasswdTraversal", "../etc/passwd", "_etc_passwd"},
        NameCase{"Backslashes", "..\\..\\win", "_.._win"}, NameCase{"NulByte", std::string("a\0b", 3), "a_b"},
        NameCase{"RunsNotMerged", "a//b", "a__b"},
        NameCase{"OtherControlsKept",
                 "a\x01"
                 "b",
                 "a\x01"
                 "b"},
        NameCase{"InnerDotsKept", "report.final..pdf", "report.final..pdf"},
        NameCase{"TrailingDotsKept", "name..", "name.."},
        NameCase{"UnicodeBlanksTrimmed", "\xE3\x80\x80.x\xC2\xA0", "x"},
        NameCase{"NonASCII", "caf\xC3\xA9.txt", "caf\xC3\xA9.txt"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// The steps as first written, repeated until nothing changes: the result must be that fixpoint.
std::optional<std::string> repeatedSteps(std::string text) {
    // Only ASCII space, tab and LF count as blanks here, and the random alphabet below uses no
    // other blanks, so non-ASCII trimming is covered only by the table.
    auto isTrim = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    // Worked case ". ..": the first pass strips the dot and then the space, leaving "..". The
    // second pass leaves "". The third pass changes nothing, so the result is std::nullopt.
    for (;;) {
        std::string before = text;
        while (!text.empty() && isTrim(text.front()))
            text.erase(0, 1);
        while (!text.empty() && isTrim(text.back()))
            text.pop_back();
        for (char& c : text) {
            if (c == '/' || c == '\\' || c == ':' || c == '\0')
                c = '_';
        }
        while (!text.empty() && text.front() == '.')
            text.erase(0, 1);
        while (!text.empty() && isTrim(text.front()))
            text.erase(0, 1);
        while (!text.empty() && isTrim(text.back()))
            text.pop_back();
        if (text == before)
            break;
    }
    if (text.empty())
        return std::nullopt;
    return text;
}

// Lengths run 0 to 9, so the empty name is included; `sizeof alphabet` is 10 because a braced char
// list adds no terminator, and most of the alphabet is dots, blanks and separators.
TEST(SanitizedPathComponentFixpoint, EqualsRepeatingTheStepsOnRandomNames) {
    const char alphabet[] = {'.', ' ', '\t', '\n', '/', '\\', ':', '\0', 'a', 'b'};
    std::mt19937 random(7);
    for (int n = 0; n < 5000; ++n) {
        std::string input;
        std::size_t length = random() % 10;
        for (std::size_t i = 0; i < length; ++i)
            input.push_back(alphabet[random() % sizeof alphabet]);
        ASSERT_EQ(sanitizedPathComponent(input), repeatedSteps(input)) << testing::PrintToString(input);
    }
}

} // namespace
} // namespace postlark
