// CorvaneMessageBuilderTest.cpp - whole messages from send requests: golden raw messages for the
// header block and every MIME tree, the refusals of header injection, and random requests that
// must come back intact through the message parser.
#include "compose/CorvaneMessageBuilder.hpp"

#include "model/EmailParser.hpp"
#include "model/HeaderDecoding.hpp"
#include "model/MessageTags.hpp"
#include "text/Base64.hpp"
#include "text/UnicodeSets.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

namespace postlark {
namespace {

using Builder = CorvaneMessageBuilder;
using Address = CorvaneSendRequest::Address;
using Attachment = CorvaneSendRequest::Attachment;

// The fixed UUID makes the generated Message-Id predictable (generatedID), and the fixed instant,
// under the zone set below, makes dateLine predictable.
const UUID messageUUID = *UUID::parse("00000000-0000-4000-8000-000000000001");
const Date fixedDate = Date::fromUnix(1709647629);

/// Boundaries ...00b1, ...00b2, ... in the order the builder asks for them.
Builder::UUIDSource sequentialUUIDs() {
    // The counter lives in a shared_ptr so every copy of the returned function advances one count,
    // and the builder gets b1, b2, b3 in call order however it copies the source.
    auto next = std::make_shared<int>(0);
    return [next] {
        std::string text = "00000000-0000-4000-8000-0000000000b";
        text += std::to_string(++*next);
        return *UUID::parse(text);
    };
}

// Boundaries are "postlark-" plus the UUID text. The innermost multipart asks first, so in a
// nested tree b1 is alternative, b2 related and b3 mixed.
const std::string b1 = "postlark-00000000-0000-4000-8000-0000000000b1";
const std::string b2 = "postlark-00000000-0000-4000-8000-0000000000b2";
const std::string b3 = "postlark-00000000-0000-4000-8000-0000000000b3";

// Written when the request supplies no usable Message-Id: the message UUID followed by
// "@postlark".
const std::string generatedID = "Message-Id: <00000000-0000-4000-8000-000000000001@postlark>\r\n";
const std::string dateLine = "Date: Tue, 05 Mar 2024 19:37:09 +0530\r\n";

/// The golden messages are written in one fixed zone.
class FixedTimeZone : public testing::Environment {
public:
    // Runs before any test. tzset makes the C time functions pick up TZ, which every golden Date
    // line and dateLine depend on.
    void SetUp() override {
        ::setenv("TZ", "IST-5:30", 1);
        ::tzset();
    }
};
// Registering at static initialisation puts the environment in place before RUN_ALL_TESTS starts;
// gtest takes ownership of it.
const auto* const timeZone = testing::AddGlobalTestEnvironment(new FixedTimeZone);

// A request holding only a sender with no display name, the smallest request the builder accepts.
CorvaneSendRequest from(std::string email) {
    CorvaneSendRequest request;
    request.from = Address{"", std::move(email)};
    return request;
}

// Every build uses the same UUID, instant and fresh boundary sequence, so raw output can be
// compared byte for byte.
ComposedMessage build(CorvaneSendRequest request, std::string_view folder = "api") {
    return Builder::build(std::move(request), messageUUID, fixedDate, folder, sequentialUUIDs());
}

// --- Golden messages -----------------------------------------------------------------------------

struct GoldenCase {
    const char* name;
    // A factory, so each run of the row builds a fresh request.
    std::function<CorvaneSendRequest()> request;
    std::string raw;
};

void PrintTo(const GoldenCase& row, std::ostream* out) {
    *out << row.name;
}

class GoldenMessage : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenMessage, IsWrittenByteForByte) {
    const GoldenCase& row = GetParam();
    EXPECT_EQ(build(row.request()).raw, row.raw);
}

const std::string textPlain = "Content-Type: text/plain; charset=utf-8\r\n";
const std::string textHTML = "Content-Type: text/html; charset=utf-8\r\n";

// The boundary parameter is folded onto a continuation line after "multipart/<subtype>;".
std::string multipartType(const std::string& subtype, const std::string& boundary) {
    return "Content-Type: multipart/" + subtype + ";\r\n boundary=\"" + boundary + "\"\r\n";
}

// Headers come in the order Message-Id, Date, From, To, Cc, Bcc, Reply-To, Subject, Mime-Version,
// X-Tags, then custom headers. With no body at all, an empty text/plain part is still written.
INSTANTIATE_TEST_SUITE_P(
    Table, GoldenMessage,
    testing::Values(
        GoldenCase{"SenderOnly", [] { return from("a@x"); },
                   generatedID + dateLine + "From: <a@x>\r\nMime-Version: 1.0\r\n" + textPlain + "\r\n"},
        GoldenCase{"HeaderBlock",
                   [] {
                       CorvaneSendRequest r;
                       // Quotes in the name are escaped; the blanks around the email are trimmed
                       // away.
                       r.from = Address{"Ann \"A\"", " ann@x "};
                       // The entry with a blank email is left out of the To line.
                       r.to = {Address{"", "b@x"}, Address{"Z", " "}};
                       r.cc = {Address{"Cy", "C@x"}};
                       // Bcc is written as a header, and b@X still appears though it matches a To
                       // address ignoring case.
                       r.bcc = {Address{"", "b@X"}};
                       r.replyTo = {Address{"", "r@x"}};
                       r.subject = "Hello";
                       // Blank tags are dropped, "ALPHA" is dropped as a case-insensitive repeat
                       // of "alpha", and the rest are sorted ignoring case.
                       r.tags = {"Zeta", "alpha", "ALPHA", "  "};
                       // Names are recapitalised, values trimmed and each CR or LF turned into a
                       // space. The subject and MIME-Version entries are dropped, and message-id,
                       // trimmed, replaces the generated id. The rest follow X-Tags in the byte
                       // order of the names as given, so lowercase x-trace comes after X-Up.
                       r.headers = {{"x-trace", "one\r\ntwo"},       {"X-Up", " v "},
                                    {"subject", "dropped"},          {"MIME-Version", "2"},
                                    {"message-id", " <custom@id> "}, {"X-Empty", ""}};
                       r.text = "Hi\n";
                       return r;
                   },
                   "Message-Id: <custom@id>\r\n" + dateLine +
                       "From: \"Ann \\\"A\\\"\" <ann@x>\r\n"
                       "To: <b@x>\r\n"
                       "Cc: \"Cy\" <C@x>\r\n"
                       "Bcc: <b@X>\r\n"
                       "Reply-To: <r@x>\r\n"
                       "Subject: Hello\r\n"
                       "Mime-Version: 1.0\r\n"
                       "X-Tags: alpha, Zeta\r\n"
                       "X-Empty: \r\n"
                       "X-Up: v\r\n"
                       "X-Trace: one  two\r\n" +
                       textPlain + "\r\nHi\r\n"},
        GoldenCase{"EmptyToStillWritten",
                   [] {
                       // Every To entry is blank, yet an empty To line is still written; the "!!"
                       // tag yields no X-Tags line.
                       auto r = from("a@x");
                       r.to = {Address{"Nobody", ""}};
                       r.tags = {"!!"};
                       return r;
                   },
                   generatedID + dateLine + "From: <a@x>\r\nTo: \r\nMime-Version: 1.0\r\n" + textPlain +
                       "\r\n"},
        GoldenCase{"LongNonASCIISubjectFoldsBetweenWords",
                   [] {
                       // Thirty two-byte characters make two encoded words (22 and 8 characters),
                       // and the second goes on a continuation line because together they exceed
                       // 78 bytes.
                       auto r = from("a@x");
                       for (int i = 0; i < 30; ++i)
                           r.subject += "\xC3\xA9";
                       return r;
                   },
                   generatedID + dateLine +
                       "From: <a@x>\r\n"
                       "Subject: =?utf-8?b?w6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOpw6k=?=\r\n"
                       " =?utf-8?b?w6nDqcOpw6nDqcOpw6nDqQ==?=\r\n"
                       "Mime-Version: 1.0\r\n" +
                       textPlain + "\r\n"},
        GoldenCase{"HTMLOnly",
                   [] {
                       auto r = from("a@x");
                       // Only HTML gives a single text/html part, quoted-printable because of the
                       // non-ASCII byte, with no multipart wrapper.
                       r.html = "<p>caf\xC3\xA9</p>";
                       return r;
                   },
                   generatedID + dateLine + "From: <a@x>\r\nMime-Version: 1.0\r\n" + textHTML +
                       "Content-Transfer-Encoding: quoted-printable\r\n\r\n<p>caf=C3=A9</p>"},
        GoldenCase{"Alternative",
                   [] {
                       // Text and HTML make multipart/alternative with text first. Each body is
                       // followed by CR LF before the next delimiter, so "plain\n" ends in two CR
                       // LFs.
                       auto r = from("a@x");
                       r.text = "plain\n";
                       r.html = "<p>html</p>";
                       return r;
                   },
                   generatedID + dateLine + "From: <a@x>\r\nMime-Version: 1.0\r\n" +
                       multipartType("alternative", b1) + "\r\n--" + b1 + "\r\n" + textPlain +
                       "\r\nplain\r\n\r\n--" + b1 + "\r\n" + textHTML + "\r\n<p>html</p>\r\n--" + b1 +
                       "--\r\n"},
        GoldenCase{"Related",
                   [] {
                       // HTML plus an attachment with a content id makes multipart/related: the
                       // HTML part, then the inline image.
                       auto r = from("a@x");
                       r.html = "<img src=\"cid:logo\">";
                       r.attachments = {Attachment{"QUJD", "logo.png", std::nullopt, "logo"}};
                       return r;
                   },
                   generatedID + dateLine + "From: <a@x>\r\nMime-Version: 1.0\r\n" +
                       multipartType("related", b1) + "\r\n--" + b1 + "\r\n" + textHTML +
                       "\r\n<img src=\"cid:logo\">\r\n--" + b1 +
                       "\r\nContent-Type: image/png; name=\"logo.png\"\r\n"
                       "Content-Transfer-Encoding: base64\r\n"
                       "Content-Disposition: inline; filename=\"logo.png\"\r\n"
                       "Content-Id: <logo>\r\n\r\nQUJD\r\n--" +
                       b1 + "--\r\n"},
        GoldenCase{"Mixed",
                   [] {
                       auto r = from("a@x");
                       r.text = "t";
                       // The empty content id counts as absent, so the attachment goes in
                       // multipart/mixed. Its empty content leaves a blank body line.
                       r.attachments = {Attachment{"", "", "text/x", ""}};
                       return r;
                   },
                   generatedID + dateLine + "From: <a@x>\r\nMime-Version: 1.0\r\n" +
                       multipartType("mixed", b1) + "\r\n--" + b1 + "\r\n" + textPlain + "\r\nt\r\n--" + b1 +
                       "\r\nContent-Type: text/x; name=\"attachment\"\r\n"
                       "Content-Transfer-Encoding: base64\r\n"
                       "Content-Disposition: attachment; filename=\"attachment\"\r\n\r\n\r\n--" +
                       b1 + "--\r\n"},
        GoldenCase{"MixedAroundRelatedAroundAlternative",
                   [] {
                       // With every kind present, mixed (b3) wraps related (b2), which wraps
                       // alternative (b1). The inline image sits in related and the plain
                       // attachment in mixed.
                       auto r = from("a@x");
                       r.text = "t";
                       r.html = "h";
                       r.attachments = {Attachment{"QQ==", "a.pdf", std::nullopt, std::nullopt},
                                        Attachment{"Qg==", "b.gif", std::nullopt, "b"}};
                       return r;
                   },
                   generatedID + dateLine + "From: <a@x>\r\nMime-Version: 1.0\r\n" +
                       multipartType("mixed", b3) + "\r\n--" + b3 + "\r\n" + multipartType("related", b2) +
                       "\r\n--" + b2 + "\r\n" + multipartType("alternative", b1) + "\r\n--" + b1 + "\r\n" +
                       textPlain + "\r\nt\r\n--" + b1 + "\r\n" + textHTML + "\r\nh\r\n--" + b1 +
                       "--\r\n\r\n--" + b2 +
                       "\r\nContent-Type: image/gif; name=\"b.gif\"\r\n"
                       "Content-Transfer-Encoding: base64\r\n"
                       "Content-Disposition: inline; filename=\"b.gif\"\r\n"
                       "Content-Id: <b>\r\n\r\nQg==\r\n--" +
                       b2 + "--\r\n\r\n--" + b3 +
                       "\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\n"
                       "Content-Transfer-Encoding: base64\r\n"
                       "Content-Disposition: attachment; filename=\"a.pdf\"\r\n\r\nQQ==\r\n--" +
                       b3 + "--\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CorvaneMessageBuilder, FillsTheEnvelopeFolderAndTags) {
    // The envelope sender is the trimmed email.
    auto request = from("\tann@x ");
    request.to = {Address{"", "b@x"}, Address{"", " "}};
    request.cc = {Address{"", "C@x"}};
    request.bcc = {Address{"", " B@X"}, Address{"", "d@x"}};
    request.replyTo = {Address{"", "r@x"}};
    request.tags = {"b", "A", "a"};
    request.headers = {{"MESSAGE-ID", "<< a b >>"}};

    ComposedMessage composed = build(request, "../.hidden/box");
    EXPECT_EQ(composed.envelopeFrom, "ann@x");
    // Recipients combine To, Cc and Bcc in that order, dropping blanks and case-insensitive
    // repeats: " B@X" is a repeat of "b@x".
    EXPECT_EQ(composed.recipients, (std::vector<std::string>{"b@x", "C@x", "d@x"}));
    // The first spelling of a case-insensitive repeat is kept, so "A" survives over "a", and tags
    // are sorted ignoring case.
    EXPECT_EQ(composed.tags, (std::vector<std::string>{"A", "b"}));
    // The angle brackets around the value are removed but inner spaces stay.
    EXPECT_EQ(composed.messageID, " a b ");
    // No slash or leading parent reference survives in the folder name.
    EXPECT_EQ(composed.folder, "_.hidden_box");

    // An empty, blank or parent-only folder falls back to "api".
    for (const char* blank : {"", " \t", ".."})
        EXPECT_EQ(build(request, blank).folder, "api") << blank;

    // An id that is empty inside its brackets counts as missing, so the generated id is used.
    request.headers = {{"Message-Id", " <> "}};
    EXPECT_EQ(build(request).messageID, "00000000-0000-4000-8000-000000000001@postlark");
}

// --- Refusals ------------------------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    std::function<void(CorvaneSendRequest&)> change;
    std::string description;
};

void PrintTo(const RefusalCase& row, std::ostream* out) {
    *out << row.name;
}

class BuildRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(BuildRefusal, NamesTheFault) {
    const RefusalCase& row = GetParam();
    // The base request is valid, so any refusal comes from the row's change alone.
    auto request = from("a@x");
    request.to = {Address{"B", "b@x"}};
    request.text = "body";
    row.change(request);
    try {
        build(request);
        ADD_FAILURE() << "the request was built";
    } catch (const CorvaneMessageBuildError& error) {
        EXPECT_EQ(error.description(), row.description);
    }
}

// A CR LF here would start a new Bcc line if written unchecked.
const std::string crlfInjection = "x\r\nBcc: evil@example.com";

// Rows where the description starts with a field name reject any CR, LF or NUL in that field.
// Header names must be non-empty ASCII with no space, colon, CR or LF.
INSTANTIATE_TEST_SUITE_P(
    Table, BuildRefusal,
    testing::Values(
        RefusalCase{"NoSender", [](auto& r) { r.from.reset(); }, "from not set"},
        RefusalCase{"BlankSender",
                    [](auto& r) {
                        // A sender email of only blank characters counts as no sender.
                        r.from = Address{"Name", " \t\xE2\x80\x83"};
                    },
                    "from not set"},
        RefusalCase{"SenderCheckComesFirst",
                    [](auto& r) {
                        // The sender check runs before the subject and attachment checks.
                        r.from.reset();
                        r.subject = crlfInjection;
                        r.attachments = {Attachment{"QQ", "a", std::nullopt, std::nullopt}};
                    },
                    "from not set"},
        RefusalCase{"UndecodableAttachment",
                    [](auto& r) {
                        // One base64 character cannot decode; the file name appears verbatim in
                        // the description.
                        r.attachments = {Attachment{"Q", "a b.bin", std::nullopt, std::nullopt}};
                    },
                    "attachment a b.bin is not valid base64"},
        RefusalCase{"FirstUndecodableAttachment",
                    [](auto& r) {
                        // "Q===" has three pads and fails before "third" is reached. Its empty
                        // name leaves two spaces in the description.
                        r.attachments = {Attachment{"QQ==", "ok", std::nullopt, std::nullopt},
                                         Attachment{"Q===", "", std::nullopt, std::nullopt},
                                         Attachment{"Q", "third", std::nullopt, std::nullopt}};
                    },
                    "attachment  is not valid base64"},
        RefusalCase{"HeaderNameWithSpace",
                    [](auto& r) {
                        r.headers = {{"X Bad", "v"}};
                    },
                    "header name X Bad is not valid"},
        RefusalCase{"HeaderNameWithLineBreak",
                    [](auto& r) {
                        r.headers = {{"X-A: 1\r\nBcc", "evil@x"}};
                    },
                    "header name X-A: 1\r\nBcc is not valid"},
        RefusalCase{"HeaderNameWithColon",
                    [](auto& r) {
                        r.headers = {{"X-A:", "v"}};
                    },
                    "header name X-A: is not valid"},
        RefusalCase{"HeaderNameEmpty",
                    [](auto& r) {
                        r.headers = {{"", "v"}};
                    },
                    "header name  is not valid"},
        RefusalCase{"HeaderNameNonASCII",
                    [](auto& r) {
                        r.headers = {{"X-\xC3\xA9", "v"}};
                    },
                    "header name X-\xC3\xA9 is not valid"},
        RefusalCase{"HeaderValueNUL",
                    [](auto& r) {
                        // NUL is refused in custom header values, although CR and LF there become
                        // spaces.
                        r.headers = {{"X-A", std::string("a\0b", 3)}};
                    },
                    "Headers contains a line break or NUL"},
        RefusalCase{"MessageIdLineBreak",
                    [](auto& r) {
                        // Unlike other custom headers, a Message-Id value with a line break is
                        // refused.
                        r.headers = {{"message-ID", "<a@x>\r\nBcc: e@x"}};
                    },
                    "Headers contains a line break or NUL"},
        RefusalCase{"SubjectLineBreak", [](auto& r) { r.subject = crlfInjection; },
                    "Subject contains a line break or NUL"},
        RefusalCase{"NonASCIISubjectLF", [](auto& r) { r.subject = "\xC3\xA9\nx"; },
                    "Subject contains a line break or NUL"},
        RefusalCase{"SubjectBareCR", [](auto& r) { r.subject = "a\rb"; },
                    "Subject contains a line break or NUL"},
        RefusalCase{"SenderEmail",
                    [](auto& r) {
                        r.from = Address{"", "a@x" + crlfInjection};
                    },
                    "From contains a line break or NUL"},
        RefusalCase{"SenderNameNUL",
                    [](auto& r) {
                        // The sender name is refused only for NUL; CR LF in names is turned into
                        // spaces.
                        r.from = Address{std::string("A\0", 2), "a@x"};
                    },
                    "From contains a line break or NUL"},
        RefusalCase{"ToEmail",
                    [](auto& r) {
                        r.to.push_back(Address{"", "c@x\n"});
                    },
                    "To contains a line break or NUL"},
        RefusalCase{"CcEmailNUL",
                    [](auto& r) {
                        r.cc = {Address{"", std::string("c@x\0", 4)}};
                    },
                    "Cc contains a line break or NUL"},
        RefusalCase{"BccEmail",
                    [](auto& r) {
                        r.bcc = {Address{"", "\rd@x"}};
                    },
                    "Bcc contains a line break or NUL"},
        RefusalCase{"ReplyToEmail",
                    [](auto& r) {
                        r.replyTo = {Address{"", crlfInjection}};
                    },
                    "ReplyTo contains a line break or NUL"},
        RefusalCase{"BlankLookingEmailStillChecked",
                    [](auto& r) {
                        // Emails are checked before trimming, so "\r\n" is not treated as blank.
                        r.to = {Address{"", "\r\n"}};
                    },
                    "To contains a line break or NUL"},
        RefusalCase{"AttachmentFilename",
                    [](auto& r) {
                        r.attachments = {Attachment{"", "a\r\n.txt", std::nullopt, std::nullopt}};
                    },
                    "Attachments contains a line break or NUL"},
        RefusalCase{"AttachmentContentType",
                    [](auto& r) {
                        r.attachments = {Attachment{"", "a", "text/plain\r\nX-A: b", std::nullopt}};
                    },
                    "Attachments contains a line break or NUL"},
        RefusalCase{"AttachmentContentID",
                    [](auto& r) {
                        r.attachments = {Attachment{"", "a", std::nullopt, std::string("c\0", 2)}};
                    },
                    "Attachments contains a line break or NUL"},
        RefusalCase{"InjectionBeforeAttachmentDecoding",
                    [](auto& r) {
                        // The second attachment's line break is reported before the first one's
                        // decoding fails.
                        r.attachments = {Attachment{"Q", "a", std::nullopt, std::nullopt},
                                         Attachment{"", "b\n", std::nullopt, std::nullopt}};
                    },
                    "Attachments contains a line break or NUL"}),
    [](const auto& info) { return std::string(info.param.name); });

// Line breaks in display names and ordinary custom header values are accepted because they become
// spaces. The non-ASCII name keeps its CR LF inside an encoded word, and "Message-Id-Other" is not
// treated as Message-Id.
TEST(CorvaneMessageBuilder, LineBreaksWhereTheyAreSafeAreNotRefused) {
    auto request = from("a@x");
    request.from->name = "Ann\r\nBcc: evil@x";
    request.to = {Address{"J\xC3\xB6rg\r\nBcc: evil@x", "j@x"}};
    request.headers = {{"X-Note", "one\r\nBcc: evil@x"}, {"Message-Id-Other", "\r\n"}};
    const std::string raw = build(request).raw;
    EXPECT_NE(raw.find("From: \"Ann  Bcc: evil@x\" <a@x>\r\n"), std::string::npos) << raw;
    EXPECT_NE(raw.find("X-Note: one  Bcc: evil@x\r\n"), std::string::npos) << raw;
    // No LF in the raw message is followed by "Bcc", so no injected text starts a header line.
    EXPECT_EQ(raw.find("\nBcc"), std::string::npos) << raw;
}

// --- Round trip through the parser ---------------------------------------------------------------

/// Random requests made of the pieces that have tripped encoders: space runs, long lines and words,
/// non-ASCII text and combining marks, bare CR, NUL, quotes and backslashes in file names.
class RandomRequests {
public:
    // A fixed seed makes every run build the same requests.
    explicit RandomRequests(unsigned seed) : random_(seed) {}

    // Builds up to maxWords pieces. One in ten is a run of 1 to 120 'L', the rest come from the
    // table. The separators are tried in order: with line breaks allowed, one in six is LF or CR
    // LF, then one in twenty-five a bare CR or a NUL; then one in twelve is 2 to 5 spaces, one in
    // a hundred a 1000-byte 'W' run, otherwise a single space.
    std::string words(int maxWords, bool lineBreaks) {
        static const char* const pieces[] = {"word",        "x",
                                             "=",           "a=b",
                                             "caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC",
                                             "e\xCC\x81",   "\xF0\x9F\x98\x80",
                                             "\t",          ":",
                                             "\"q\"",       "\\"};
        std::string text;
        const int count = pick(maxWords + 1);
        for (int i = 0; i < count; ++i) {
            const int kind = pick(10);
            if (kind == 0)
                text.append(static_cast<std::size_t>(1 + pick(120)), 'L');
            else
                text.append(pieces[pick(std::size(pieces))]);
            if (lineBreaks && pick(6) == 0)
                text.append(pick(2) ? "\n" : "\r\n");
            else if (lineBreaks && pick(25) == 0)
                text.append(pick(2) ? "\r" : std::string(1, '\0'));
            else if (pick(12) == 0)
                text.append(static_cast<std::size_t>(2 + pick(4)), ' ');
            else if (pick(100) == 0)
                text.append(1000, 'W');
            else
                text.push_back(' ');
        }
        return text;
    }

    std::string bytes() {
        // 0 to 299 bytes of any value, NUL included.
        std::string data(static_cast<std::size_t>(pick(300)), '\0');
        for (auto& c : data)
            c = static_cast<char>(pick(256));
        return data;
    }

    /// Base64 with foreign characters sprinkled in, which the builder skips.
    std::string messyBase64(const std::string& data) {
        std::string clean = encodeBase64(data);
        std::string messy;
        for (char c : clean) {
            messy.push_back(c);
            // About one character in twenty is followed by CR LF or a space, which the decoder
            // must skip.
            if (pick(20) == 0)
                messy.append(pick(2) ? "\r\n" : " ");
        }
        return messy;
    }

    // Returns a value in [0, bound).
    int pick(std::size_t bound) { return static_cast<int>(random_() % bound); }

private:
    std::mt19937 random_;
};

std::string trimmedBlanks(std::string_view text) {
    return std::string(UnicodeSets::trimmed(text, &UnicodeSets::isBlank));
}

// A CR LF is copied unchanged and a lone LF gains a CR, while a bare CR stays. For example
// "a\r\nb\n" becomes "a\r\nb\r\n".
std::string withCRLF(std::string text) {
    std::string normalised;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (text[i] == '\n')
            normalised.push_back('\r');
        normalised.push_back(text[i]);
    }
    return normalised;
}

TEST(CorvaneMessageBuilder, RandomRequestsSurviveTheParser) {
    RandomRequests random(20240305);
    EmailParser parser;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        CorvaneSendRequest request = from("sender@example.com");
        std::string subject = random.words(30, false);
        // Every '=' is removed before trimming, so no '=' survives into the subject.
        while (subject.find('=') != std::string::npos)
            subject.erase(subject.find('='), 1); // a literal "=?" would be read as an encoded word
        request.subject = trimmedBlanks(subject);
        request.text = random.words(60, true);
        if (random.pick(2))
            request.html = "<p>" + random.words(40, true) + "</p>";
        std::string value = random.words(25, false);
        while (value.find('=') != std::string::npos)
            value.erase(value.find('='), 1);
        value = trimmedBlanks(value);
        // The lowercase name comes back from the parser as "X-Custom".
        request.headers["x-custom"] = value;

        std::vector<std::string> names;
        std::vector<std::string> contents;
        // Zero to two attachments. The ".bin" suffix makes each MIME type come out as
        // octet-stream.
        for (int i = random.pick(3); i > 0; --i) {
            std::string name = trimmedBlanks(random.words(3, false));
            if (name.empty())
                name = "file";
            name += ".bin";
            contents.push_back(random.bytes());
            names.push_back(name);
            request.attachments.push_back(
                Attachment{random.messyBase64(contents.back()), name, std::nullopt, std::nullopt});
        }

        const ComposedMessage composed = build(request);
        const ParsedEmail parsed = parser.parse(composed.raw);
        // Only the first 3000 characters are attached to failure messages, keeping them readable.
        const std::string rawTrace = composed.raw.substr(0, 3000);
        SCOPED_TRACE(rawTrace);

        // An empty subject is skipped.
        if (!request.subject.empty()) {
            EXPECT_EQ(parsed.subject, request.subject);
        }
        ASSERT_EQ(parsed.headers.count("X-Custom"), 1u);
        EXPECT_EQ(parsed.headers.at("X-Custom"), value);
        // The text body is checked unless the request has only HTML, in which case no text part
        // exists.
        if (!request.text.empty() || request.html.empty()) {
            EXPECT_EQ(parsed.textBody.value_or(""), withCRLF(request.text));
        }
        if (!request.html.empty()) {
            EXPECT_EQ(parsed.htmlBody.value_or(""), withCRLF(request.html));
        }
        ASSERT_EQ(parsed.attachments.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The parser reports the sanitised path component of the given name, or "?" when
            // sanitising leaves nothing.
            EXPECT_EQ(parsed.attachments[i].fileName, sanitizedPathComponent(names[i]).value_or("?"));
            EXPECT_EQ(parsed.attachments[i].data, contents[i]);
            EXPECT_EQ(parsed.attachments[i].mimeType, "application/octet-stream");
        }
    }
}

} // namespace
} // namespace postlark
