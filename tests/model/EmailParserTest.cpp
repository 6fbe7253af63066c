// EmailParserTest.cpp - raw messages to ParsedEmail: headers, bodies, attachments, part numbers.
#include "model/EmailParser.hpp"

#include "model/MIMEDecoders.hpp"
#include "model/MIMEHeaderValue.hpp"
#include "model/UUID.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace postlark {
namespace {

// Reads the fixture in binary mode so its CRLF line endings reach the parser unchanged.
// EXPECT_TRUE is used instead of ASSERT_TRUE because gtest's ASSERT macros need a void function. A
// missing file is therefore reported as a failure, but the function still returns an empty string
// and the caller's checks run on it.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(POSTLARK_FIXTURES_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << "missing fixture " << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh EmailParser is built for every fixture, so no parser state carries over between tests.
ParsedEmail parseFixture(const std::string& name) {
    return EmailParser().parse(fixture(name));
}

// Returns the marker "<absent>" for a missing key, so in EXPECT_EQ a field that is missing and a
// field with an empty value give different results.
std::string header(const ParsedEmail& email, const std::string& name) {
    auto it = email.headers.find(name);
    return it == email.headers.end() ? std::string("<absent>") : it->second;
}

// The explicit length of 33 keeps the embedded zero bytes, which the plain C-string constructor
// would stop at.
const std::string kPNGBytes = std::string("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR fake image bytes", 33);

// Requires a round trip: the name must parse as a UUID and its canonical string must equal the
// name exactly. A name that parses only loosely does not count.
bool isUUIDName(const std::string& name) {
    auto id = UUID::parse(name);
    return id && id->string() == name;
}

// The body is quoted-printable in utf-8. textBody keeps the trailing CRLF, while plainTextBody and
// bodyPreview drop it. The Content-Type key holds only type/subtype; each parameter gets its own
// key, "Content-Type-" plus the parameter name.
TEST(EmailParserTest, SingleTextPartGivesBodyAndHeaderMap) {
    ParsedEmail email = parseFixture("mime-single-text.eml");
    EXPECT_EQ(email.subject, "Café menu");
    EXPECT_EQ(email.textBody, "Soup of the day: café au lait and bread.\r\n");
    EXPECT_FALSE(email.htmlBody);
    EXPECT_EQ(email.plainTextBody, "Soup of the day: café au lait and bread.");
    EXPECT_EQ(email.bodyPreview, "Soup of the day: café au lait and bread.");
    EXPECT_TRUE(email.attachments.empty());

    EXPECT_EQ(header(email, "Content-Type"), "text/plain");
    EXPECT_EQ(header(email, "Content-Type-charset"), "utf-8");
    EXPECT_EQ(header(email, "Content-Transfer-Encoding"), "quoted-printable");
    EXPECT_EQ(header(email, "From"), "Ann <ann@example.com>");
    EXPECT_EQ(header(email, "Subject"), "Café menu");
    EXPECT_EQ(header(email, "Received"), "from b.example.com by a.example.com")
        << "the last of repeated fields stays";
}

// An image that is the whole message becomes the only attachment, numbered "1". It has no body
// slots, no content ID and no disposition, and it gets a generated UUID name.
TEST(EmailParserTest, SingleImageWithoutNameIsAnAttachmentNamedByUUID) {
    ParsedEmail email = parseFixture("mime-single-image.eml");
    EXPECT_FALSE(email.textBody);
    EXPECT_FALSE(email.htmlBody);
    EXPECT_FALSE(email.plainTextBody);
    ASSERT_EQ(email.attachments.size(), 1u);
    const ParsedAttachment& image = email.attachments[0];
    EXPECT_EQ(image.partID, "1");
    EXPECT_EQ(image.mimeType, "image/png");
    EXPECT_TRUE(isUUIDName(image.fileName)) << image.fileName;
    EXPECT_EQ(image.data, kPNGBytes);
    EXPECT_FALSE(image.contentID);
    EXPECT_FALSE(image.disposition);
}

// Part IDs are dotted child positions: "2.2.2" is the second child of the second child of the
// second top-level part. Where several text or HTML parts exist, only the first of each kind fills
// the body slot.
TEST(EmailParserTest, NestedMultipartsAreNumberedAndFirstBodiesWin) {
    ParsedEmail email = parseFixture("mime-nested.eml");
    EXPECT_EQ(email.textBody, "First text.");
    EXPECT_EQ(email.htmlBody, "<p>Hello <b>HTML</b></p>");
    EXPECT_EQ(header(email, "Content-Type"), "multipart/mixed");
    EXPECT_EQ(header(email, "Content-Type-boundary"), "outer");
    EXPECT_EQ(header(email, "MIME-Version"), "1.0");

    // Attachments are listed in document order, so the nested inline image comes before the
    // top-level part 3.
    ASSERT_EQ(email.attachments.size(), 2u);
    const ParsedAttachment& inlineImage = email.attachments[0];
    EXPECT_EQ(inlineImage.partID, "2.2.2");
    EXPECT_EQ(inlineImage.contentID, "inline-img");
    EXPECT_TRUE(isUUIDName(inlineImage.fileName));
    EXPECT_EQ(inlineImage.data, kPNGBytes);

    const ParsedAttachment& logo = email.attachments[1];
    EXPECT_EQ(logo.partID, "3");
    EXPECT_EQ(logo.fileName, "logo.png");
    EXPECT_EQ(logo.contentID, "logo-1");
    EXPECT_EQ(logo.disposition, "inline");
    EXPECT_EQ(logo.data, kPNGBytes);
}

// Part numbers keep counting across parts that become bodies, which is why the first attachment
// here is part 3.
TEST(EmailParserTest, NamesDispositionsAndSafeFileNames) {
    ParsedEmail email = parseFixture("mime-names.eml");
    // A named text part without a disposition is a body, not an attachment; the second is dropped.
    EXPECT_EQ(email.textBody, "a,b\r\n1,2");
    EXPECT_FALSE(email.htmlBody) << "an HTML part with disposition attachment is no body";

    ASSERT_EQ(email.attachments.size(), 4u);
    EXPECT_EQ(email.attachments[0].fileName, "page.html");
    EXPECT_EQ(email.attachments[0].mimeType, "text/html");
    // The disposition keeps the case it was written in, yet a capitalised "Attachment" still keeps
    // this HTML part out of htmlBody.
    EXPECT_EQ(email.attachments[0].disposition, "Attachment") << "kept as written";
    EXPECT_EQ(email.attachments[0].partID, "3");
    EXPECT_EQ(email.attachments[0].data, "<p>an attached page</p>");

    // The stored name is the sanitised form of the written name, and the expected value contains
    // no slash.
    EXPECT_EQ(email.attachments[1].fileName, "_etc_passwd");
    EXPECT_EQ(email.attachments[1].partID, "4");
    EXPECT_EQ(email.attachments[1].data, "root:x:0:0");

    // "..." sanitises to nothing, so part 5 is kept under a generated name.
    EXPECT_TRUE(UUID::parse(email.attachments[2].fileName)) << email.attachments[2].fileName;
    EXPECT_EQ(email.attachments[2].partID, "5");
    EXPECT_EQ(email.attachments[2].data, "kept: its name sanitises to nothing");

    // Parameter names are matched exactly.
    EXPECT_EQ(email.attachments[3].fileName, "report.pdf");
    // The MIME type keeps the case it was written in.
    EXPECT_EQ(email.attachments[3].mimeType, "Application/PDF");
    EXPECT_EQ(email.attachments[3].partID, "6");
    EXPECT_FALSE(email.attachments[3].disposition);
}

TEST(EmailParserTest, ContentIDForms) {
    ParsedEmail email = parseFixture("mime-content-ids.eml");
    EXPECT_EQ(email.htmlBody, "<img src=\"cid:logo-1\">");
    // Pairs each part number with the content ID expected for it; nullopt means the attachment has
    // none.
    struct Expected {
        const char* partID;
        std::optional<std::string> contentID;
    };
    const std::vector<Expected> expected = {
        {"2", "logo-1"},     // brackets removed
        {"3", std::nullopt}, // an empty pair of brackets is no content ID
        {"4", "spaced@id"},  // trimmed first, name matched ignoring case
        {"5", std::nullopt}, // an empty first Content-ID hides a later one
        {"6", "bare-id"},
    };
    ASSERT_EQ(email.attachments.size(), expected.size());
    // Compared by index, so the fixture's attachment order must match the table row by row.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].partID);
        EXPECT_EQ(email.attachments[i].partID, expected[i].partID);
        EXPECT_EQ(email.attachments[i].contentID, expected[i].contentID);
    }
}

// Header keys are case-sensitive: "subject" and "Subject" are separate entries. Only the
// "Content-Type" key is split into type and parameters; the lower-case key keeps its raw value. A
// folded field is unfolded to "one two".
TEST(EmailParserTest, SubjectAndHeaderNamesKeepTheirCase) {
    ParsedEmail email = parseFixture("mime-subjects.eml");
    EXPECT_EQ(email.subject, "second");
    EXPECT_EQ(header(email, "subject"), "lower-case");
    EXPECT_EQ(header(email, "content-type"), "text/plain; charset=\"UTF-8\"");
    EXPECT_EQ(header(email, "Content-Type"), "text/plain");
    EXPECT_EQ(header(email, "Content-Type-charset"), "UTF-8");
    EXPECT_EQ(header(email, "X-Folded"), "one two");
    EXPECT_EQ(email.textBody, "body\r\n");

    // Either spelling of the subject field fills subject. With no subject field, subject is the
    // placeholder "(No Subject)". An empty Subject field gives "", not the placeholder.
    EXPECT_EQ(EmailParser().parse("Subject: only lower\r\n\r\nx").subject, "only lower");
    EXPECT_EQ(EmailParser().parse("subject: only lower\r\n\r\nx").subject, "only lower");
    EXPECT_EQ(EmailParser().parse("From: a@b.c\r\n\r\nx").subject, "(No Subject)");
    EXPECT_EQ(EmailParser().parse("Subject:\r\n\r\nx").subject, "");
}

// A part whose base64 fails to decode is dropped, and the next text part takes the body slot. The
// good PDF is still numbered "4", so skipped parts keep their position in the numbering.
TEST(EmailParserTest, UndecodableBase64PartsAreSkipped) {
    ParsedEmail email = parseFixture("mime-bad-base64.eml");
    EXPECT_EQ(email.textBody, "Hello world") << "the failed first text part leaves the slot to the second";
    ASSERT_EQ(email.attachments.size(), 1u);
    EXPECT_EQ(email.attachments[0].fileName, "good.pdf");
    EXPECT_EQ(email.attachments[0].partID, "4");
    EXPECT_EQ(email.attachments[0].data, "%PDF-1.4");
}

// A latin-1 body is converted to UTF-8 here, so the é and è compare equal to the UTF-8 literals in
// this source file.
TEST(EmailParserTest, BodiesAreReadInTheirDeclaredCharset) {
    ParsedEmail latin1 = parseFixture("mime-latin1.eml");
    EXPECT_EQ(latin1.textBody, "café crème\r\n");

    ParsedEmail email = parseFixture("mime-unknown-charset.eml");
    // Unknown charset: no body from part 1. Invalid bytes for us-ascii: no body from part 2.
    EXPECT_EQ(email.textBody, "second text with a stray \xEF\xBF\xBD byte");
    // The HTML part's bytes are expected as they are, with no replacement characters.
    EXPECT_EQ(email.htmlBody, "<p>\xE2\x80\x9Cquoted\xE2\x80\x9D</p>");
    EXPECT_TRUE(email.attachments.empty());
}

// A part with no Content-Type at all is read as text and takes the text slot.
TEST(EmailParserTest, EnclosedMessageIsALeafKeptByteForByte) {
    ParsedEmail email = parseFixture("mime-forwarded.eml");
    EXPECT_EQ(email.textBody, "Part without a content type.")
        << "a part without Content-Type is read as text";
    ASSERT_EQ(email.attachments.size(), 1u);
    const ParsedAttachment& enclosed = email.attachments[0];
    EXPECT_EQ(enclosed.partID, "3");
    EXPECT_EQ(enclosed.mimeType, "message/rfc822");
    EXPECT_TRUE(isUUIDName(enclosed.fileName));
    // A message/rfc822 part is not descended into: its inner headers and boundaries come back
    // verbatim as attachment data, and the inner "inner text" does not fill textBody.
    EXPECT_EQ(enclosed.data, "From: carl@example.com\r\nSubject: inner\r\n"
                             "Content-Type: multipart/alternative; boundary=c\r\n\r\n"
                             "--c\r\nContent-Type: text/plain\r\n\r\ninner text\r\n--c--\r\n");
}

// The CRLF before each boundary belongs to the boundary, so the decoder sees "part=" and "</p>= "
// at the end of a body. Both trailing '=' signs, and the blank after the second, must vanish.
TEST(EmailParserTest, SoftBreakBeforeABoundaryLeavesNoEqualsSign) {
    ParsedEmail email = EmailParser().parse("Content-Type: multipart/alternative; boundary=b\r\n\r\n"
                                            "--b\r\nContent-Type: text/plain\r\n"
                                            "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                                            "Your order has shipped; it is on its way as one part=\r\n"
                                            "--b\r\nContent-Type: text/html\r\n"
                                            "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                                            "<p>Shipped</p>= \r\n"
                                            "--b--\r\n");
    EXPECT_EQ(email.textBody, "Your order has shipped; it is on its way as one part");
    EXPECT_EQ(email.bodyPreview, "Your order has shipped; it is on its way as one part");
    EXPECT_EQ(email.htmlBody, "<p>Shipped</p>");
}

// The bare \xE9 in Subject and the \xFF in X-Raw each become the UTF-8 replacement character (EF
// BF BD). The encoded word after it is still decoded into valid UTF-8. A message with no
// Content-Type field has no such key, and its body still fills textBody.
TEST(EmailParserTest, HeaderBytesAreRepairedBeforeEncodedWordsAreDecoded) {
    ParsedEmail email =
        EmailParser().parse(std::string("Subject: caf\xE9 =?utf-8?B?w6k=?=\r\nX-Raw: \xFF\r\n\r\nbody"));
    EXPECT_EQ(email.subject, "caf\xEF\xBF\xBD \xC3\xA9");
    EXPECT_EQ(header(email, "X-Raw"), "\xEF\xBF\xBD");
    EXPECT_FALSE(email.headers.count("Content-Type")) << "no Content-Type field, no content type";
    EXPECT_EQ(email.textBody, "body");
}

// For the root part, the Content-Disposition key stores only the disposition type; its filename
// parameter does not appear in the header map. When both names exist, the disposition's filename
// wins over the Content-Type name.
TEST(EmailParserTest, DispositionOfTheRootIsItsTypeOnly) {
    ParsedEmail email =
        EmailParser().parse("Content-Type: application/zip; name=a.zip\r\nContent-Disposition: attachment; "
                            "filename=b.zip\r\n\r\nPK");
    EXPECT_EQ(header(email, "Content-Disposition"), "attachment");
    EXPECT_EQ(header(email, "Content-Type-name"), "a.zip");
    ASSERT_EQ(email.attachments.size(), 1u);
    EXPECT_EQ(email.attachments[0].fileName, "b.zip") << "the disposition's filename comes first";
    EXPECT_EQ(email.attachments[0].data, "PK");
}

// With two Content-Type fields, the last one decides how the part is read. Here text/html wins, so
// the multipart markup is returned verbatim as the HTML body and no boundary key is stored.
TEST(EmailParserTest, LastOfRepeatedContentTypesDescribesThePart) {
    ParsedEmail leaf = EmailParser().parse("Content-Type: multipart/mixed; boundary=b\r\n"
                                           "Content-Type: text/html\r\n\r\n--b\r\n\r\nx\r\n--b--\r\n");
    EXPECT_EQ(header(leaf, "Content-Type"), "text/html");
    EXPECT_FALSE(leaf.headers.count("Content-Type-boundary"));
    EXPECT_EQ(leaf.htmlBody, "--b\r\n\r\nx\r\n--b--\r\n");

    // Reversed order: multipart wins, so the child text/html part fills htmlBody and textBody
    // stays empty.
    ParsedEmail multipart = EmailParser().parse("Content-Type: text/plain\r\n"
                                                "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
                                                "--b\r\nContent-Type: text/html\r\n\r\nx\r\n--b--\r\n");
    EXPECT_EQ(header(multipart, "Content-Type"), "multipart/mixed");
    EXPECT_EQ(multipart.htmlBody, "x");
    EXPECT_FALSE(multipart.textBody);
}

TEST(EmailParserTest, DeeplyNestedMultipartsDoNotExhaustTheStack) {
    const int depth = 3000;
    // Builds 3000 nested multiparts, each opened with the previous level's boundary "b<i-1>" and
    // declaring "b<i>". For i = 1 this appends "--b0" and declares b1. A single text leaf sits in
    // the innermost part.
    std::string raw = "Subject: deep\r\nContent-Type: multipart/mixed; boundary=b0\r\n\r\n";
    for (int i = 1; i < depth; ++i)
        raw += "--b" + std::to_string(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=b" +
               std::to_string(i) + "\r\n\r\n";
    raw += "--b" + std::to_string(depth - 1) + "\r\nContent-Type: text/plain\r\n\r\nleaf\r\n";
    // Close-delimiters are written innermost first, from b2999 down to b0.
    for (int i = depth - 1; i >= 0; --i)
        raw += "--b" + std::to_string(i) + "--\r\n";
    // Run where the stack is a worker thread's, as in the store.
    std::optional<ParsedEmail> email;
    // The optional lets the lambda hand back the result. join() finishes before the result is
    // read, and only the subject is checked, not the leaf body.
    std::thread([&] { email = EmailParser().parse(raw); }).join();
    ASSERT_TRUE(email);
    EXPECT_EQ(email->subject, "deep");
}

// A client may send a bare text, or nothing, as the whole message; it is captured as a body
// without headers.
TEST(EmailParserTest, EmptyMessageHasNoHeadersAndNoBody) {
    // An empty input yields the placeholder subject and no headers, attachments or HTML body.
    // textBody is not checked here.
    ParsedEmail email = EmailParser().parse("");
    EXPECT_EQ(email.subject, "(No Subject)");
    EXPECT_TRUE(email.headers.empty());
    EXPECT_TRUE(email.attachments.empty());
    EXPECT_FALSE(email.htmlBody);
}

TEST(EmailParserTest, MessageWithoutHeaderBlockIsAllBody) {
    // Even though the second input has a colon on its first line, both inputs become textBody byte
    // for byte, trailing CRLF included, with an empty header map.
    for (const char* raw : {"hi\r\n", "just some words: with a colon later\r\nand a second line\r\n"}) {
        SCOPED_TRACE(raw);
        ParsedEmail email = EmailParser().parse(raw);
        EXPECT_EQ(email.subject, "(No Subject)");
        EXPECT_TRUE(email.headers.empty());
        ASSERT_TRUE(email.textBody);
        EXPECT_EQ(*email.textBody, raw);
    }
}

TEST(EmailParserTest, ConcurrentCallsGiveTheSameResults) {
    const std::vector<std::string> names = {"mime-single-text.eml", "mime-nested.eml", "mime-names.eml",
                                            "mime-unknown-charset.eml", "mime-forwarded.eml"};
    std::vector<std::string> raws;
    for (const auto& name : names)
        raws.push_back(fixture(name));
    // Reduces a parse result to one comparable line: subject, both bodies ("-" when absent), then
    // part ID, MIME type and data size of each attachment.
    auto summary = [](const ParsedEmail& email) {
        std::ostringstream out;
        out << email.subject << '|' << email.textBody.value_or("-") << '|' << email.htmlBody.value_or("-");
        for (const auto& a : email.attachments)
            out << '|' << a.partID << ':' << a.mimeType << ':' << a.data.size();
        return out.str();
    };
    std::vector<std::string> expected;
    // The expected summaries are computed on one thread before any worker starts.
    for (const auto& raw : raws)
        expected.push_back(summary(EmailParser().parse(raw)));

    std::vector<std::thread> threads;
    // Each thread increments only its own slot t, so no counter is written by two threads.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        // Each worker owns one parser and reuses it for 20 rounds over all five messages, so state
        // left between parse calls would also show up as a mismatch.
        threads.emplace_back([&, t] {
            EmailParser parser;
            for (int round = 0; round < 20; ++round)
                for (std::size_t i = 0; i < raws.size(); ++i)
                    if (summary(parser.parse(raws[i])) != expected[i])
                        ++mismatches[t];
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(EmailParserTest, FiftyMebibyteMessageParses) {
    // About 25 MiB of base64 attachment and 20 MiB of quoted-printable text.
    std::string payload;
    // Fills 19 MiB with bytes from (i*7919)%251, so every value lies in 0..250; for i = 1 the byte
    // is 7919 - 31*251 = 138.
    payload.reserve(19u << 20);
    for (std::size_t i = 0; payload.size() < (19u << 20); ++i)
        payload.push_back(static_cast<char>((i * 7919) % 251));
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    // Reserves 4 output characters per 3 input bytes, plus a CRLF for every 57 input bytes, plus
    // slack.
    encoded.reserve(payload.size() / 3 * 4 + payload.size() / 57 * 2 + 8);
    // Only whole 3-byte groups are encoded, so no '=' fill is ever produced.
    for (std::size_t i = 0; i + 3 <= payload.size(); i += 3) {
        auto a = static_cast<unsigned char>(payload[i]), b = static_cast<unsigned char>(payload[i + 1]),
             c = static_cast<unsigned char>(payload[i + 2]);
        encoded += alphabet[a >> 2];
        encoded += alphabet[((a & 3) << 4) | (b >> 4)];
        encoded += alphabet[((b & 15) << 2) | (c >> 6)];
        encoded += alphabet[c & 63];
        // A CRLF follows every 19th group, giving 76-character lines.
        if ((i / 3 + 1) % 19 == 0)
            encoded += "\r\n";
    }
    // 19<<20 = 19922944 leaves remainder 1 when divided by 3. Trimming that last byte makes
    // payload equal to exactly what was encoded, 6640981 groups.
    payload.resize(payload.size() / 3 * 3);

    std::string text;
    // Encoded, each line is 55 bytes. Decoded, it is 48: =C3=A9 becomes 2 bytes and the soft break
    // "=\r\n" disappears.
    const std::string line = "Line of text with an =C3=A9 and a soft break=\r\n here.\r\n";
    while (text.size() < (20u << 20))
        text += line;
    // text is built only from whole copies of line, so this division is exact: 381301 lines, the
    // first count whose 55-byte copies reach 20<<20.
    const std::size_t lines = text.size() / line.size();

    std::string raw =
        "From: a@example.com\r\nSubject: big\r\nContent-Type: multipart/mixed; boundary=BIG\r\n\r\n"
        "--BIG\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: "
        "quoted-printable\r\n\r\n";
    raw += text;
    raw += "--BIG\r\nContent-Type: application/octet-stream; name=big.bin\r\nContent-Transfer-Encoding: "
           "base64\r\n\r\n";
    raw += encoded;
    // 6640981 groups is 6 past a multiple of 19, so encoded does not end in CRLF. This CRLF must
    // come before the closing boundary.
    raw += "\r\n--BIG--\r\n";
    ASSERT_GT(raw.size(), 45u << 20);
    text.clear();
    encoded.clear();

    ParsedEmail email = EmailParser().parse(raw);
    ASSERT_TRUE(email.textBody);
    const std::string decodedLine = "Line of text with an \xC3\xA9 and a soft break here.\r\n";
    // The line break before the boundary belongs to the boundary.
    EXPECT_EQ(email.textBody->size(), lines * decodedLine.size() - 2);
    EXPECT_EQ(email.textBody->substr(0, decodedLine.size()), decodedLine);
    ASSERT_EQ(email.attachments.size(), 1u);
    EXPECT_EQ(email.attachments[0].fileName, "big.bin");
    // EXPECT_TRUE on == is used so that a failure does not print two 19 MiB strings, as EXPECT_EQ
    // would.
    EXPECT_TRUE(email.attachments[0].data == payload);
    ASSERT_TRUE(email.bodyPreview);
    // Only the first 21 characters of the preview are checked, which is the text before the
    // decoded é.
    EXPECT_EQ(email.bodyPreview->substr(0, 21), "Line of text with an ");
}

struct DecoderCase {
    const char* label;
    std::string encoding;
    std::string input;
    std::optional<std::string> expected; // nothing: decoding fails
};

// gtest finds this overload by argument-dependent lookup and prints the row's label instead of its
// raw bytes.
void PrintTo(const DecoderCase& row, std::ostream* out) {
    *out << row.label;
}

class TransferDecodingTest : public testing::TestWithParam<DecoderCase> {};

TEST_P(TransferDecodingTest, Decodes) {
    // decode returns an optional, so a failure compares equal to a row with nullopt.
    EXPECT_EQ(MIMEDecoders::decode(GetParam().input, GetParam().encoding), GetParam().expected);
}

// Test names come from the labels, which therefore must be unique and contain only letters, digits
// and underscores. The rows show the expected behaviour. Base64 skips CR, LF, blanks and tabs,
// even inside the fill. The encoding name is trimmed and matched ignoring case. Foreign
// characters, missing or short fill, data after fill and lone digits fail. Bad quoted-printable
// escapes stay literal. Unknown or empty encodings return the input unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransferDecodingTest,
    testing::Values(
        DecoderCase{"Base64", "base64", "SGVsbG8=", "Hello"},
        DecoderCase{"Base64SkipsLineBreaksAndBlanks", "base64", "SGVs\r\nbG8g d29y\tbGQ=\r\n", "Hello world"},
        DecoderCase{"Base64TwoFill", "base64", "SGVsbA==", "Hell"},
        DecoderCase{"Base64FillSplitByBlank", "base64", "SGVsbA= =", "Hell"},
        DecoderCase{"Base64Empty", "base64", "", ""},
        DecoderCase{"Base64EncodingNameAnyCase", " Base64 ", "SGk=", "Hi"},
        DecoderCase{"Base64ForeignCharacter", "base64", "SGVsbG8*", std::nullopt},
        DecoderCase{"Base64MissingFill", "base64", "SGVsbG8", std::nullopt},
        DecoderCase{"Base64ShortFill", "base64", "SGVsbA=", std::nullopt},
        DecoderCase{"Base64DataAfterFill", "base64", "SGVs=bG8=", std::nullopt},
        DecoderCase{"Base64QuantumAfterFill", "base64", "SGVsbG8=SGVs", std::nullopt},
        DecoderCase{"Base64LoneDigit", "base64", "SGVsS", std::nullopt},
        DecoderCase{"Base64TooMuchFill", "base64", "S===", std::nullopt},
        DecoderCase{"QuotedPrintable", "quoted-printable", "caf=C3=A9 =e9", "caf\xC3\xA9 \xE9"},
        DecoderCase{"QuotedPrintableSoftBreaks", "Quoted-Printable", "a=\r\nb=\nc= \t\r\nd", "abcd"},
        DecoderCase{"QuotedPrintableInvalidStaysLiteral", "quoted-printable", "=ZZ a==3D =4", "=ZZ a== =4"},
        // A part's body ends before the line break of its boundary: a soft break there has
        // nothing after it, or only the blanks of transport padding.
        DecoderCase{"QuotedPrintableSoftBreakEndsPart", "quoted-printable", "end=", "end"},
        DecoderCase{"QuotedPrintableSoftBreakWithPaddingEndsPart", "quoted-printable", "end= \t", "end"},
        DecoderCase{"QuotedPrintableEscapeBeforeEnd", "quoted-printable", "end=3D", "end="},
        DecoderCase{"EightBitPassesThrough", "8bit", "caf\xE9=41", "caf\xE9=41"},
        DecoderCase{"UnknownEncodingPassesThrough", "x-uuencode", "begin 644", "begin 644"},
        DecoderCase{"NoEncoding", "", "SGk=", "SGk="}),
    [](const testing::TestParamInfo<DecoderCase>& info) { return std::string(info.param.label); });

// Type, subtype and parameter names keep their case. Blanks around ';' and '=' are trimmed, quoted
// values lose their quotes and backslash escapes, and a ';' inside quotes does not split.
TEST(MIMEHeaderValueTest, ContentTypeKeepsCaseAndDecodesNothing) {
    auto plain = MIMEHeaderValue::parseContentType("Text/HTML ; Charset = \"UTF-8\" ; x=1");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->type, "Text");
    EXPECT_EQ(plain->subtype, "HTML");
    EXPECT_EQ(plain->parameters, (std::map<std::string, std::string>{{"Charset", "UTF-8"}, {"x", "1"}}));

    auto quoted = MIMEHeaderValue::parseContentType(
        R"(application/pdf; name="a \"b\"; c.pdf"; flag; boundary=1; boundary=2)");
    ASSERT_TRUE(quoted);
    // A parameter with no '=' ("flag") is dropped, and of two boundary parameters the last one is
    // kept.
    EXPECT_EQ(quoted->parameters,
              (std::map<std::string, std::string>{{"name", "a \"b\"; c.pdf"}, {"boundary", "2"}}));

    auto continued =
        MIMEHeaderValue::parseContentType("image/png; name*=utf-8''%E2%82%AC.png; title==?utf-8?Q?x?=");
    ASSERT_TRUE(continued);
    // Extended names such as name* and encoded words are stored raw; this parser decodes neither.
    EXPECT_EQ(continued->parameters, (std::map<std::string, std::string>{{"name*", "utf-8''%E2%82%AC.png"},
                                                                         {"title", "=?utf-8?Q?x?="}}));

    // A missing type, missing subtype, or empty value gives nullopt.
    for (const char* malformed : {"text", "/plain", "text/", " ; charset=utf-8", ""}) {
        SCOPED_TRACE(malformed);
        EXPECT_FALSE(MIMEHeaderValue::parseContentType(malformed));
    }
}

// A disposition has a type only; subtype comes back empty, and the parameter is unquoted.
TEST(MIMEHeaderValueTest, Disposition) {
    auto attachment = MIMEHeaderValue::parseDisposition("Attachment; filename=\"r.pdf\"");
    ASSERT_TRUE(attachment);
    EXPECT_EQ(attachment->type, "Attachment");
    EXPECT_EQ(attachment->subtype, "");
    EXPECT_EQ(attachment->parameters, (std::map<std::string, std::string>{{"filename", "r.pdf"}}));
    // A value of only blanks gives nullopt.
    EXPECT_FALSE(MIMEHeaderValue::parseDisposition("  "));
}

} // namespace
} // namespace postlark
