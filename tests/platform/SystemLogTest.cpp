// SystemLogTest.cpp - log lines stay one printable line whatever outside text they carry.
#include "platform/SystemLog.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace postlark {
namespace {

// Each row gives a name, the raw text passed in, and the exact escaped text expected in the log.
struct EscapeRow {
    const char* name;
    std::string text;
    std::string logged;
};

// A gtest printer for the row, so failure messages show the row's name instead of a byte dump.
void PrintTo(const EscapeRow& row, std::ostream* out) {
    *out << row.name;
}

const EscapeRow escapeRows[] = {
    {"PlainText", "Removed 3 files in /store/inbox", "Removed 3 files in /store/inbox"},
    {"Backslash", R"(a\xff)", R"(a\\xff)"},
    {"LineBreaksAndTab", "a\nb\r\nc\td", R"(a\nb\r\nc\td)"},
    {"OtherControls",
     std::string("nul\0soh\x01"
                 "del\x7f",
                 12),
     R"(nul\x00soh\x01del\x7f)"},
    {"InvalidBytes", "odd\xff\xfe\nname\x01", R"(odd\xff\xfe\nname\x01)"},
    {"TruncatedSequence", "euro \xe2\x82", R"(euro \xe2\x82)"},
    {"Overlong", "slash \xc0\xaf", R"(slash \xc0\xaf)"},
    {"Surrogate", "half \xed\xa0\x80", R"(half \xed\xa0\x80)"},
    {"ValidUTF8Unchanged", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
     "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
    {"C1Control", "next\xc2\x85line", R"(next\u0085line)"},
    {"LineSeparator",
     "a\xe2\x80\xa8"
     "b\xe2\x80\xa9",
     R"(a\u2028b\u2029)"},
};

class SystemLogEscapeTest : public ::testing::TestWithParam<EscapeRow> {};

// The escaping function and the real log path must agree; the logged line is the prefix, the
// escaped text and one newline.
TEST_P(SystemLogEscapeTest, OneLineOfPrintableUTF8) {
    const EscapeRow& row = GetParam();
    EXPECT_EQ(escapedLogText(row.text), row.logged);

    ::testing::internal::CaptureStderr();
    systemLog(row.text);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[Postlark] " + row.logged + "\n");
}

// Each test's name is taken from its row's name, so row names must be unique and valid gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(Rows, SystemLogEscapeTest, ::testing::ValuesIn(escapeRows),
                         [](const ::testing::TestParamInfo<EscapeRow>& info) { return info.param.name; });

} // namespace
} // namespace postlark
