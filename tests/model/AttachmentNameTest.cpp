// AttachmentNameTest.cpp - attachment names from RFC 2231 parameters, as mail clients write them.
#include "model/EmailParser.hpp"

#include "model/MIMEHeaderValue.hpp"
#include "model/UUID.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace postlark {
namespace {

// Tests how EmailParser names attachments from RFC 2231 parameters and plain name parameters. Each
// row is spliced into a two-part multipart message. The second part carries the row's
// Content-Type, its optional Content-Disposition and a base64 body. The parsed message must yield
// exactly one attachment named as the row expects, or with a name that parses as a UUID when no
// usable name exists. The last test checks that MIMEHeaderValue::decodedParameter joins and
// decodes sections while its parameters map keeps them as written.
struct NameCase {
    const char* label;
    std::string contentType;  // value of the part's Content-Type field
    std::string disposition;  // value of its Content-Disposition field; none when empty
    std::string expectedName; // the attachment's file name; empty: a generated one
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.label << ": Content-Type: " << c.contentType << " / Content-Disposition: " << c.disposition;
}

class AttachmentName : public testing::TestWithParam<NameCase> {};

TEST_P(AttachmentName, ComesFromTheParameters) {
    const NameCase& c = GetParam();
    // The first part is text/plain with no disposition, and the test expects it to stay a body, so
    // the only attachment comes from the row's part.
    std::string raw = "Subject: names\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
                      "--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
                      "--b\r\nContent-Type: " +
                      c.contentType + "\r\n";
    if (!c.disposition.empty())
        raw += "Content-Disposition: " + c.disposition + "\r\n";
    // Every row shares this body, which the test expects back as "hi" whatever the name turned out
    // to be.
    raw += "Content-Transfer-Encoding: base64\r\n\r\naGk=\r\n--b--\r\n";

    ParsedEmail email = EmailParser().parse(raw);
    ASSERT_EQ(email.attachments.size(), 1u);
    // An empty expected name stands for a generated one, and that name must parse as a UUID; it is
    // printed on failure.
    if (c.expectedName.empty())
        EXPECT_TRUE(UUID::parse(email.attachments[0].fileName)) << email.attachments[0].fileName;
    else
        EXPECT_EQ(email.attachments[0].fileName, c.expectedName);
    EXPECT_EQ(email.attachments[0].data, "hi");
}

// The names nodemailer writes: an encoded word in the Content-Type name (never decoded), the
// RFC 2231 form in the disposition.
const std::string kEncodedWordName =
    "application/octet-stream; name=\"=?UTF-8?Q?=E6=97=A5=E6=9C=AC=2Etxt?=\"";

// Rows set the rules. Sections join in numeric order, so 10 follows 9. A gap in the numbering ends
// the value. Starred sections are percent-decoded in their charset, with UTF-8 when none is named,
// while unstarred ones join as written. A stray '%' is kept. The extended form beats the plain
// one. When decoding fails, the plain filename is used, then the Content-Type name. Parameter
// names match case-sensitively, and encoded words are left undecoded. Blank names and names made
// only of dots get a generated name.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttachmentName,
    testing::Values(
        NameCase{"ExtendedValue", kEncodedWordName, "attachment; filename*=utf-8''%E6%97%A5%E6%9C%AC.txt",
                 "日本.txt"},
        NameCase{"OneSectionExtended", kEncodedWordName,
                 "attachment; filename*0*=utf-8''%E6%97%A5%E6%9C%AC.txt", "日本.txt"},
        NameCase{"ThreeSectionsMixedAndOutOfOrder", "application/pdf",
                 "attachment; filename*2*=%E6%9C%AC.pdf; filename*0*=UTF-8'ja'%E6%97%A5;\r\n"
                 " filename*1=\" and \"",
                 "日 and 本.pdf"},
        NameCase{"PlainSectionsJoinedAsWritten", "application/pdf",
                 "attachment; filename*0=\"long \"; filename*1=name.pdf", "long name.pdf"},
        NameCase{"TenSectionsInNumericOrder", "application/pdf",
                 "attachment; filename*10=k; filename*0=a; filename*1=b; filename*2=c; filename*3=d; "
                 "filename*4=e; filename*5=f; filename*6=g; filename*7=h; filename*8=i; filename*9=j",
                 "abcdefghijk"},
        NameCase{"MissingSectionEndsTheValue", "application/pdf",
                 "attachment; filename*0=a; filename*1=b; filename*3=d", "ab"},
        NameCase{"CharsetAndLanguage", "application/pdf", "attachment; filename*=iso-8859-1'fr'caf%E9.pdf",
                 "café.pdf"},
        NameCase{"NoCharsetReadsAsUTF8", "application/pdf", "attachment; filename*=''%C3%A9t%C3%A9.pdf",
                 "été.pdf"},
        NameCase{"QuotedExtendedValue", "application/pdf", "attachment; filename*=\"utf-8''a%20b.pdf\"",
                 "a b.pdf"},
        NameCase{"StrayPercentKept", "application/pdf", "attachment; filename*=utf-8''100%.pdf", "100%.pdf"},
        NameCase{"ExtendedWinsOverPlain", "application/pdf",
                 "attachment; filename=old.pdf; filename*=utf-8''new.pdf", "new.pdf"},
        NameCase{"InvalidBytesFallBackToPlain", "application/pdf",
                 "attachment; filename*=utf-8''%FF.pdf; filename=plain.pdf", "plain.pdf"},
        NameCase{"UnknownCharsetFallsBackToContentTypeName", "application/pdf; name=type.pdf",
                 "attachment; filename*0*=x-no-such-charset''a.pdf", "type.pdf"},
        NameCase{"ContentTypeNameExtended", "image/png; name*=utf-8''%E2%82%AC.png", "", "€.png"},
        NameCase{"EncodedWordStaysAsWritten", kEncodedWordName, "attachment",
                 "=?UTF-8?Q?=E6=97=A5=E6=9C=AC=2Etxt?="},
        NameCase{"NamesMatchExactly", "application/pdf; NAME*=utf-8''upper.pdf; name=lower.pdf", "",
                 "lower.pdf"},
        NameCase{"NoNameGetsGeneratedName", "application/pdf", "attachment", ""},
        NameCase{"BlankNameGetsGeneratedName", "application/pdf", "attachment; filename=\" \"", ""},
        NameCase{"DotNameGetsGeneratedName", "application/pdf", "attachment; filename=.", ""},
        NameCase{"DotDotNameGetsGeneratedName", "application/pdf; name=..", "", ""},
        NameCase{"DotsNameGetsGeneratedName", "application/pdf", "attachment; filename=...", ""}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST(MIMEHeaderValueTest, DecodedParameterLeavesTheRawParametersAsWritten) {
    auto value = MIMEHeaderValue::parseDisposition("attachment; filename*0*=utf-8''%C3%A9; filename*1=.txt");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->decodedParameter("filename"), "é.txt");
    // The raw map keeps each section key with its star suffix and its undecoded value.
    EXPECT_EQ(value->parameters,
              (std::map<std::string, std::string>{{"filename*0*", "utf-8''%C3%A9"}, {"filename*1", ".txt"}}));
    // No name parameter of any form exists, so the result is empty.
    EXPECT_FALSE(value->decodedParameter("name"));
}

} // namespace
} // namespace postlark
