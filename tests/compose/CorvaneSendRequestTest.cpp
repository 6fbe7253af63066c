// CorvaneSendRequestTest.cpp - decoding send request bodies: names in any case, null and absent
// members, string and object addresses, wrong types and bodies that are not usable JSON.
#include "compose/CorvaneSendRequest.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace postlark {
namespace {

using Address = CorvaneSendRequest::Address;
using Attachment = CorvaneSendRequest::Attachment;

// One table row: `name` becomes the test's name through the naming lambda at the end of the
// instantiation, and `body` is the raw text handed to the parser.
struct DecodeCase {
    const char* name;
    std::string body;
    /// Fills the expected request from an empty one; absent: decoding must fail.
    std::function<void(CorvaneSendRequest&)> expected;
};

// GoogleTest calls this to print a row when a case fails. The body is cut to 120 bytes because the
// nesting rows carry hundreds of thousands of brackets.
void PrintTo(const DecodeCase& row, std::ostream* out) {
    *out << row.name << ": " << row.body.substr(0, 120);
}

// Returns its argument unchanged, so the table reads as an outcome. Any non-empty function in
// `expected` means decoding must succeed.
std::function<void(CorvaneSendRequest&)> gives(std::function<void(CorvaneSendRequest&)> fill) {
    return fill;
}
// A default-constructed std::function is empty, so a row holding `fails` makes `!row.expected`
// true and the test expects no value.
const std::function<void(CorvaneSendRequest&)> fails;

class DecodeSendRequest : public testing::TestWithParam<DecodeCase> {};

// When decoding succeeds, the expected request starts default-constructed and only the filler
// changes it. The whole-object comparison therefore also checks that every member the filler
// leaves alone keeps its default.
TEST_P(DecodeSendRequest, GivesTheRequestOrNothing) {
    const DecodeCase& row = GetParam();
    std::optional<CorvaneSendRequest> decoded = CorvaneSendRequest::parse(row.body);
    if (!row.expected) {
        EXPECT_FALSE(decoded.has_value());
        return;
    }
    // ASSERT stops here so that `*decoded` below is never read from an empty optional.
    ASSERT_TRUE(decoded.has_value());
    CorvaneSendRequest expected;
    row.expected(expected);
    EXPECT_EQ(*decoded, expected);
}

// Each name must be unique and usable as a test name, because the lambda passed last turns it into
// the instantiated test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeSendRequest,
    testing::Values(
        DecodeCase{"EmptyObject", "{}", gives([](auto&) {})},
        DecodeCase{"AllMembers",
                   R"({"From":{"Name":"Ann","Email":"ann@example.com"},"To":[{"Email":"bob@example.com"}],
                       "Cc":["Cy <cy@example.com>"],"Bcc":[{}],"ReplyTo":[{"Name":"R","Email":"r@x"}],
                       "Subject":"Hi","Text":"t","HTML":"<p>h</p>","Headers":{"x-lower":"v"},
                       "Attachments":[{"Content":"QQ==","Filename":"a.txt","ContentType":"text/plain",
                       "ContentID":"c1"}],"Tags":["One","one"]})",
                   gives([](auto& r) {
                       r.from = Address{"Ann", "ann@example.com"};
                       r.to = {Address{"", "bob@example.com"}};
                       r.cc = {Address{"Cy", "cy@example.com"}};
                       r.bcc = {Address{}};
                       r.replyTo = {Address{"R", "r@x"}};
                       r.subject = "Hi";
                       r.text = "t";
                       r.html = "<p>h</p>";
                       // The header name stays in lower case exactly as written.
                       r.headers = {{"x-lower", "v"}};
                       r.attachments = {Attachment{"QQ==", "a.txt", "text/plain", "c1"}};
                       // Tags differing only in case are both kept, in order; duplicates are not
                       // merged.
                       r.tags = {"One", "one"};
                   })},
        DecodeCase{"NamesInAnyCase",
                   R"({"fROM":{"nAME":"A","eMAIL":"a@x"},"subject":"s","html":"h","TAGS":["t"],
                       "attachments":[{"content":"","FILENAME":"f","contenttype":"x/y","contentid":"i"}]})",
                   gives([](auto& r) {
                       // Case-insensitive matching applies inside nested objects too: "nAME",
                       // "eMAIL", "FILENAME" and "contenttype" all land in their members. An empty
                       // Content string is kept as an empty value.
                       r.from = Address{"A", "a@x"};
                       r.subject = "s";
                       r.html = "h";
                       r.tags = {"t"};
                       r.attachments = {Attachment{"", "f", "x/y", "i"}};
                   })},
        // Of names that differ only in case, the first in the reader's (byte) order wins.
        DecodeCase{"FirstOfCaseVariantsWins", R"({"from":"c@x","From":"b@x","FROM":"a@x"})",
                   gives([](auto& r) {
                       // In byte order, "FROM" sorts before "From" because 'R' (0x52) is less than
                       // 'r' (0x72), and "From" before "from" because 'F' is less than 'f'. So
                       // "FROM", holding "a@x", is the one read.
                       r.from = Address{"", "a@x"};
                   })},
        DecodeCase{"NonASCIINameIgnored", "{\"SUBJECT\":\"x\",\"\xC3\x84\":1}",
                   gives([](auto& r) { r.subject = "x"; })},
        DecodeCase{"PunctuationCounts", R"({"Reply-To":[{"Email":"r@x"}],"Reply_To":5})",
                   gives([](auto&) {})},
        DecodeCase{"NullMembersAreAbsent",
                   R"({"From":null,"To":null,"Subject":null,"Headers":null,"Attachments":null,"Tags":null})",
                   gives([](auto&) {})},
        DecodeCase{
            "NullInsideObjectsIsEmpty",
            R"({"From":{"Name":null,"Email":null},"Attachments":[{"Content":null,"ContentType":null}]})",
            gives([](auto& r) {
                // Nulls inside an address or attachment read as empty strings. The members are
                // still present, so `from` holds an empty Address and `attachments` one empty
                // Attachment. This differs from the top-level nulls in the row above, which leave
                // members absent.
                r.from = Address{};
                r.attachments = {Attachment{}};
            })},
        DecodeCase{"StringAddressWithoutAddressIsTrimmed", "{\"From\":\" \\t no address here\\u00A0 \"}",
                   gives([](auto& r) {
                       // The text has no angle-bracket address, so all of it becomes the email
                       // with an empty name. Trimming removes the spaces, the tab and the U+00A0
                       // no-break space at both ends but keeps the inner spaces.
                       r.from = Address{"", "no address here"};
                   })},
        DecodeCase{"StringAddressKeepsLineBreaks", R"({"From":"\n"})", gives([](auto& r) {
                       // A value that is only a line feed comes back unchanged as the email.
                       r.from = Address{"", "\n"};
                   })},
        DecodeCase{"StringAddressTakesTheFirst", R"({"To":["=?utf-8?q?J=C3=B6rg?= <j@x>, k@x"]})",
                   gives([](auto& r) {
                       // Only the first of the comma-separated addresses is kept, so "k@x" is
                       // dropped. The encoded word in the display name must decode to exactly the
                       // UTF-8 bytes written here.
                       r.to = {Address{"J\xC3\xB6rg", "j@x"}};
                   })},
        DecodeCase{"ObjectValuesUntrimmed", R"({"From":{"Name":"  N ","Email":" e@x "}})", gives([](auto& r) {
                       // Unlike the string form, object values keep their surrounding spaces byte
                       // for byte.
                       r.from = Address{"  N ", " e@x "};
                   })},
        DecodeCase{"UnknownMembersIgnoredWhateverTheirType",
                   R"({"Extra":[1,{"a":null}],"Priority":1e300,"To":[]})", gives([](auto&) {})},
        DecodeCase{"HeaderNamesKeptAsGiven", R"({"Headers":{"X-A":"1","x-a":"2","":""}})", gives([](auto& r) {
                       // All three pairs are expected. Header names that differ only in case are
                       // not merged, and an empty name with an empty value is accepted.
                       r.headers = {{"X-A", "1"}, {"x-a", "2"}, {"", ""}};
                   })},
        DecodeCase{"BigUnsignedInIgnoredMember", R"({"Size":18446744073709551615})", gives([](auto&) {})},

        DecodeCase{"NotAnObject", "[]", fails}, DecodeCase{"StringDocument", "\"From\"", fails},
        DecodeCase{"NullDocument", "null", fails}, DecodeCase{"Syntax", "{\"From\":", fails},
        DecodeCase{"TrailingGarbage", "{} {}", fails}, DecodeCase{"NaN", R"({"Subject":NaN})", fails},
        DecodeCase{"HugeNumberInIgnoredMember", R"({"Ignored":1e400})", fails},
        DecodeCase{"InvalidUTF8", "{\"Subject\":\"\xC3\x28\"}", fails},
        DecodeCase{"DeepNestingUnclosed", std::string(1'000'000, '['), fails},
        DecodeCase{"DeepNestingClosed", std::string(100'000, '[') + std::string(100'000, ']'), fails},
        DecodeCase{"DeepNestingInMember",
                   "{\"X\":" + std::string(100'000, '[') + std::string(100'000, ']') + "}",
                   gives([](auto&) {})},
        DecodeCase{"ToAsString", R"({"To":"a@x"})", fails},
        DecodeCase{"SubjectAsNumber", R"({"Subject":0})", fails},
        DecodeCase{"SubjectAsBigUnsigned", R"({"Subject":18446744073709551615})", fails},
        DecodeCase{"TextAsBool", R"({"Text":true})", fails},
        DecodeCase{"FromAsNumber", R"({"From":42})", fails},
        DecodeCase{"FromAsList", R"({"From":["a@x"]})", fails},
        DecodeCase{"NullAddressInList", R"({"Cc":[null]})", fails},
        DecodeCase{"NumberAddressInList", R"({"Bcc":[1]})", fails},
        DecodeCase{"EmailAsNumber", R"({"From":{"Email":1}})", fails},
        DecodeCase{"HeadersAsList", R"({"Headers":[]})", fails},
        DecodeCase{"HeaderValueNull", R"({"Headers":{"X-A":null}})", fails},
        DecodeCase{"HeaderValueNumber", R"({"Headers":{"X-A":1}})", fails},
        DecodeCase{"TagNotString", R"({"Tags":["a",2]})", fails},
        DecodeCase{"TagNull", R"({"Tags":[null]})", fails},
        DecodeCase{"AttachmentNotObject", R"({"Attachments":["QQ=="]})", fails},
        DecodeCase{"FilenameNumber", R"({"Attachments":[{"Filename":1}]})", fails},
        DecodeCase{"ContentIDObject", R"({"Attachments":[{"ContentID":{}}]})", fails},
        // The first wrong type stops decoding even when later members are fine.
        DecodeCase{"CaseVariantWithWrongTypeWins", R"({"SUBJECT":1,"Subject":"fine"})", fails}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace postlark
