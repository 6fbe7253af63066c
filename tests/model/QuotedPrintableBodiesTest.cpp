// QuotedPrintableBodiesTest.cpp - only the bodies of quoted-printable parts are decoded in the raw view.
#include "model/QuotedPrintableBodies.hpp"

#include <gtest/gtest.h>

namespace postlark {
namespace {

// Each row holds the received source and the text the raw view must show.
struct SourceCase {
    const char* name;
    std::string source;
    std::string shown;
};

// The source is printed escaped, so CR, LF and raw bytes are visible in failure output.
void PrintTo(const SourceCase& c, std::ostream* os) {
    *os << c.name << " " << testing::PrintToString(c.source);
}

// The row name becomes the test name suffix, so it must stay alphanumeric.
std::string rowName(const testing::TestParamInfo<SourceCase>& info) {
    return info.param.name;
}

/// A message whose boundary holds "=" and whose parts are quoted-printable and base64.
const std::string mixedHead = "Subject: a=3Db\r\n"
                              "Content-Type: multipart/alternative; boundary=\"===============8676==\"\r\n"
                              "\r\n"
                              "preamble =3D\r\n";

class QuotedPrintableBodiesTable : public testing::TestWithParam<SourceCase> {};

TEST_P(QuotedPrintableBodiesTable, DecodesOnlyQuotedPrintableBodies) {
    EXPECT_EQ(QuotedPrintableBodies::decode(GetParam().source), GetParam().shown);
}

// In the first row only the quoted-printable body changes: "caf=C3=A9 x=3Dy" becomes UTF-8 and
// "x=y". The base64 body, the preamble and the epilogue keep their bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, QuotedPrintableBodiesTable,
    testing::Values(
        SourceCase{"QuotedPrintablePartAndBase64PartWithEqualsInBoundary",
                   mixedHead + "--===============8676==\r\n"
                               "Content-Type: text/plain; charset=utf-8\r\n"
                               "Content-Transfer-Encoding: quoted-printable\r\n"
                               "\r\n"
                               "caf=C3=A9 x=3Dy\r\n"
                               "--===============8676==\r\n"
                               "Content-Transfer-Encoding: base64\r\n"
                               "\r\n"
                               "YT1i\r\nPQ==\r\n"
                               "--===============8676==--\r\n"
                               "epilogue =3D\r\n",
                   mixedHead + "--===============8676==\r\n"
                               "Content-Type: text/plain; charset=utf-8\r\n"
                               "Content-Transfer-Encoding: quoted-printable\r\n"
                               "\r\n"
                               "caf\xC3\xA9 x=y\r\n"
                               "--===============8676==\r\n"
                               "Content-Transfer-Encoding: base64\r\n"
                               "\r\n"
                               "YT1i\r\nPQ==\r\n"
                               "--===============8676==--\r\n"
                               "epilogue =3D\r\n"},
        SourceCase{"SoftLineBreakAtThePartsEndKeepsTheBoundaryOnItsLine",
                   "Content-Type: multipart/mixed; boundary==_b\r\n\r\n"
                   "--=_b\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                   "one=\r\ntwo=\r\n--=_b--\r\n",
                   "Content-Type: multipart/mixed; boundary==_b\r\n\r\n"
                   "--=_b\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                   "onetwo\r\n--=_b--\r\n"},
        SourceCase{"SinglePartKeepsItsHeaders",
                   "Subject: =3D?\r\nContent-Transfer-Encoding: Quoted-Printable \r\n\r\nx=3Dy=\r\nz\r\n",
                   "Subject: =3D?\r\nContent-Transfer-Encoding: Quoted-Printable \r\n\r\nx=yz\r\n"},
        SourceCase{"NoTransferEncodingStaysAsReceived", "Subject: s\r\n\r\nx=3Dy=\r\nz",
                   "Subject: s\r\n\r\nx=3Dy=\r\nz"},
        SourceCase{"NoHeaderBlockEndStaysAsReceived", "caf=C3=A9=\r\nbar", "caf=C3=A9=\r\nbar"},
        SourceCase{"LineFeedsOnlyAndFoldedContentType",
                   "Content-Type: multipart/mixed;\n\tBoundary=\"b\"\n\n"
                   "--b\nContent-Transfer-Encoding: quoted-printable\n\na=3D=\n--b--\n",
                   "Content-Type: multipart/mixed;\n\tBoundary=\"b\"\n\n"
                   "--b\nContent-Transfer-Encoding: quoted-printable\n\na=\n--b--\n"},
        SourceCase{"NestedMultipartAndClosingOuterBoundaryClosesInner",
                   "Content-Type: multipart/mixed; boundary=out\r\n\r\n"
                   "--out\r\nContent-Type: multipart/alternative; boundary=in\r\n\r\n"
                   "--in\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n=41\r\n"
                   "--out\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n=42\r\n--out--\r\n",
                   "Content-Type: multipart/mixed; boundary=out\r\n\r\n"
                   "--out\r\nContent-Type: multipart/alternative; boundary=in\r\n\r\n"
                   "--in\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\nA\r\n"
                   "--out\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\nB\r\n--out--\r\n"},
        SourceCase{"AttachedMessageIsReadAsAMessage",
                   "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
                   "--b\r\nContent-Type: message/rfc822\r\n\r\n"
                   "Subject: =3D\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n=3D\r\n--b--\r\n",
                   "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
                   "--b\r\nContent-Type: message/rfc822\r\n\r\n"
                   "Subject: =3D\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n=\r\n--b--\r\n"},
        SourceCase{"PartWithoutEmptyLineHasNoBody",
                   "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
                   "--b\r\nContent-Transfer-Encoding: quoted-printable\r\n--b\r\n"
                   "Content-Transfer-Encoding: quoted-printable\r\n\r\n=3D\r\n--b--\r\n",
                   "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
                   "--b\r\nContent-Transfer-Encoding: quoted-printable\r\n--b\r\n"
                   "Content-Transfer-Encoding: quoted-printable\r\n\r\n=\r\n--b--\r\n"},
        SourceCase{"UnclosedMultipartDecodesToTheEnd",
                   "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
                   "--b  \r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n=3D\r\n--bb\r\n",
                   "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
                   "--b  \r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n=\r\n--bb\r\n"},
        SourceCase{"DecodedBytesThatAreNotUTF8BecomeReplacementCharacters",
                   "Content-Transfer-Encoding: quoted-printable\r\n\r\ncaf=E9\r\n",
                   "Content-Transfer-Encoding: quoted-printable\r\n\r\ncaf\xEF\xBF\xBD\r\n"}),
    rowName);

TEST(QuotedPrintableBodies, MultipartsBeyondTheDepthLimitStayAsReceived) {
    std::string source;
    // The loop runs maximumDepth+1 times, nesting one more multipart than is followed. Each part's
    // header block is the next multipart's Content-Type.
    for (std::size_t depth = 0; depth <= QuotedPrintableBodies::maximumDepth; ++depth)
        source += "Content-Type: multipart/mixed; boundary=b" + std::to_string(depth) + "\r\n\r\n--b" +
                  std::to_string(depth) + "\r\n";
    source += "Content-Transfer-Encoding: quoted-printable\r\n\r\n=3D\r\n";
    EXPECT_EQ(QuotedPrintableBodies::decode(source), source)
        << "the part under the deepest multipart is not followed";

    // One level less is followed to the quoted-printable body.
    source.clear();
    // With exactly maximumDepth levels, the body is reached and "=3D" becomes "=".
    for (std::size_t depth = 0; depth < QuotedPrintableBodies::maximumDepth; ++depth)
        source += "Content-Type: multipart/mixed; boundary=b" + std::to_string(depth) + "\r\n\r\n--b" +
                  std::to_string(depth) + "\r\n";
    const std::string head = source + "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    EXPECT_EQ(QuotedPrintableBodies::decode(head + "=3D\r\n"), head + "=\r\n");
}

} // namespace
} // namespace postlark
