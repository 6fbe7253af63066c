// NotificationTextTest.cpp - the notification body made from the sender's texts.
#include "desktop/NotificationText.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace postlark {
namespace {

// One row holds subject, sender, whether the notification service accepts markup, and the exact
// body expected.
struct BodyCase {
    std::string name;
    std::string subject;
    std::string sender;
    bool markup;
    std::string expected;
};

// Makes gtest print only the row's name when a case fails.
void PrintTo(const BodyCase& row, std::ostream* out) {
    *out << row.name;
}

class NotificationBody : public ::testing::TestWithParam<BodyCase> {};

// The body is the subject, a newline, then the sender. With markup, &, < and > are escaped;
// without it they stay as they are. Control characters become spaces, so CR LF gives two.
// Direction controls become U+FFFD, ill-formed bytes are replaced, and a long subject is cut to
// 200 a's.
TEST_P(NotificationBody, IsSafeForTheService) {
    const BodyCase& row = GetParam();
    EXPECT_EQ(NotificationText::body(row.subject, row.sender, row.markup), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NotificationBody,
    ::testing::Values(
        BodyCase{"Plain", "Hello", "From: a@example.com", true, "Hello\nFrom: a@example.com"},
        BodyCase{"MarkupEscaped", "<b>A & B</b>", "From: <x>", true,
                 "&lt;b&gt;A &amp; B&lt;/b&gt;\nFrom: &lt;x&gt;"},
        BodyCase{"PlainServiceUnescaped", "<b>A & B</b>", "From: <x>", false, "<b>A & B</b>\nFrom: <x>"},
        BodyCase{"ControlsBecomeSpaces", "a\nb\x1B[31m\xC2\x85z", "From: x\r\ny", false,
                 "a b [31m z\nFrom: x  y"},
        BodyCase{"DirectionControlsShownAsMarksNulAsSpace", "Invoice \u202Efdp.exe",
                 std::string("From: a\0b", 9), false, "Invoice \uFFFDfdp.exe\nFrom: a b"},
        BodyCase{"IllFormedRepaired", "bad \xFF byte", "From: x", false, "bad \xEF\xBF\xBD byte\nFrom: x"},
        BodyCase{"CutAtTwoHundredCharacters", std::string(250, 'a'), "From: x", false,
                 std::string(200, 'a') + "\nFrom: x"},
        BodyCase{"CutKeepsWholeCharacters", std::string(199, 'a') + "e\xCC\x81" + "b", "From: x", false,
                 std::string(199, 'a') + "e\xCC\x81" + "\nFrom: x"}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace postlark
