// CorvaneResponsesTest.cpp - the plain answers, and the part route's Content-Disposition for awkward
// file names.
#include "compat/CorvaneResponses.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace postlark {
namespace {

// The method-not-allowed answer is a 405 with an empty text/plain body and an empty fourth member.
TEST(CorvaneResponses, MethodAnswerIsEmptyPlainText) {
    EXPECT_EQ(CorvaneResponses::methodNotAllowed(), (APIResponse{405, "text/plain", "", {}}));
}

// One file name and the exact header value it must produce.
struct DispositionCase {
    std::string name;
    std::string fileName;
    std::string expected;
};

void PrintTo(const DispositionCase& row, std::ostream* os) {
    *os << row.name;
}

class ContentDisposition : public ::testing::TestWithParam<DispositionCase> {};

TEST_P(ContentDisposition, IsOneSafeHeaderValue) {
    EXPECT_EQ(CorvaneResponses::contentDisposition(GetParam().fileName), GetParam().expected);
}

// Quotes and backslashes are escaped with a backslash, while CR, LF, tab, NUL and DEL are removed.
// A name with non-ASCII text also gets filename*, which holds its UTF-8 bytes percent-encoded,
// keeps attr-chars such as !#$&+-.^_`|~ as they are, and writes space as %20. In the quoted
// fallback each non-ASCII character becomes one '_', so two CJK characters give "__". A byte that
// is not valid UTF-8 is treated as U+FFFD and encoded as %EF%BF%BD.
INSTANTIATE_TEST_SUITE_P(
    Table, ContentDisposition,
    ::testing::Values(
        DispositionCase{"Plain", "report.pdf", R"(inline; filename="report.pdf")"},
        DispositionCase{"Empty", "", R"(inline; filename="")"},
        DispositionCase{"QuoteAndBackslash", R"(a"b\c.pdf)", R"(inline; filename="a\"b\\c.pdf")"},
        DispositionCase{"BackslashBeforeQuote", R"(\")", R"(inline; filename="\\\"")"},
        DispositionCase{"LineBreaksAndTabDropped", "a\r\nb\tc.txt", R"(inline; filename="abc.txt")"},
        DispositionCase{"NulAndDeleteDropped", std::string("a\0b\x7F.txt", 8),
                        R"(inline; filename="ab.txt")"},
        DispositionCase{"Accented", "r\xC3\xA9sum\xC3\xA9.pdf",
                        R"(inline; filename="r_sum_.pdf"; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf)"},
        DispositionCase{"CJK", "\xE6\x8A\xA5\xE5\x91\x8A.pdf",
                        R"(inline; filename="__.pdf"; filename*=UTF-8''%E6%8A%A5%E5%91%8A.pdf)"},
        DispositionCase{"EmojiAndSpace", "\xF0\x9F\x93\x8E file.txt",
                        R"(inline; filename="_ file.txt"; filename*=UTF-8''%F0%9F%93%8E%20file.txt)"},
        DispositionCase{"NonASCIIWithQuoteAndBreak", "\xC3\xA9\"x\\y\n",
                        R"(inline; filename="_\"x\\y"; filename*=UTF-8''%C3%A9%22x%5Cy)"},
        DispositionCase{"AttrCharsKept", "a!#$&+-.^_`|~b \xC3\xA9",
                        R"(inline; filename="a!#$&+-.^_`|~b _"; filename*=UTF-8''a!#$&+-.^_`|~b%20%C3%A9)"},
        DispositionCase{"IllFormedByte", "\xFF.bin",
                        R"(inline; filename="_.bin"; filename*=UTF-8''%EF%BF%BD.bin)"}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace postlark
