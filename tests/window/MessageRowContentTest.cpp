// MessageRowContentTest.cpp - a message row's sender, preview, chips, badge and spoken summary.
#include "window/MessageRowContent.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace postlark {
namespace {

/// Stand-ins for the text layer's preview functions: enough to tell which body was used.
std::string collapsed(std::string_view text) {
    // Builds the result one character at a time: whitespace is dropped while the output is empty
    // or already ends in a space, and otherwise becomes one space. For example, "  line
    // one\n\tline two " gives "line one line two": the leading spaces are skipped, "\n\t" becomes
    // a single space, and the final space is popped by the loop below.
    std::string out;
    for (char c : text) {
        // Only these four ASCII characters count as whitespace. Any other byte is copied
        // unchanged.
        const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (space && (out.empty() || out.back() == ' '))
            continue;
        out += space ? ' ' : c;
    }
    // Runs are already collapsed, so at most one trailing space is left here. The loop still
    // removes any number of them.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

int htmlCalls = 0;

// Drops everything from '<' to the next '>' and keeps whitespace as it is. For example, "<p>html\n
// text</p>" gives "html\n text", so the expected "html text" also needs whitespace collapsed after
// the tags are stripped. "<br><p> </p>" gives a single space, which counts as blank.
std::string stripTags(std::string_view html) {
    ++htmlCalls;
    std::string out;
    bool inTag = false;
    for (char c : html) {
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag)
            out += c;
    }
    return out;
}

// Aggregate-initialised in the order PreviewTextFunctions declares its members, with the counting
// HTML function second.
const MessageRowContent::PreviewTextFunctions functions{collapsed, stripTags};

// One table row: an edit applied to baseMessage and the value each MessageRowContent function
// should then return. readsHTML defaults to false, so only cases that list a ninth value expect
// the HTML function to run.
struct RowCase {
    const char* name;
    std::function<void(EmailMessage&)> edit;
    QString sender;
    QString subject;
    QString preview;
    std::vector<QString> chips;
    bool badge;
    // The expected spoken summary, given that the test passes "5 min. ago" as the relative date.
    QString label;
    bool readsHTML = false;
};

// googletest prints a parameter with this on failure. Only the name is printed, because the
// std::function member has no readable form.
void PrintTo(const RowCase& row, std::ostream* out) {
    *out << row.name;
}

/// An unread message from a header, with a subject, a stored preview and no tags or attachments.
EmailMessage baseMessage() {
    // Every case starts from this record and changes only what it tests.
    EmailMessage message;
    message.folder = "Inbox";
    // Differs from the From header, so the cases that remove or blank that header show the
    // fallback to the envelope sender.
    message.envelopeFrom = "bounce@example.com";
    message.headers = {{"From", "Ann <ann@example.com>"}, {"Subject", "Hello"}};
    message.subject = "Hello";
    // A stored preview wins over both bodies, so the cases that test the bodies reset or empty it
    // first.
    message.bodyPreview = "Stored preview";
    // Unread, so the expected labels begin with "Unread, " unless a case marks the message read.
    message.isRead = false;
    return message;
}

// Builds an attachment with the given Content-Disposition value, which may be absent.
EmailAttachment attachment(std::optional<std::string> disposition) {
    EmailAttachment a;
    a.fileName = "a.txt";
    a.disposition = std::move(disposition);
    return a;
}

class MessageRowContentTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(MessageRowContentTest, ShowsAndSaysTheMessage) {
    const RowCase& row = GetParam();
    EmailMessage message = baseMessage();
    // The edit runs before the counter is reset, so only calls made by the functions under test
    // are counted.
    row.edit(message);
    htmlCalls = 0;

    EXPECT_EQ(MessageRowContent::senderText(message), row.sender);
    EXPECT_EQ(MessageRowContent::subjectText(message), row.subject);
    EXPECT_EQ(MessageRowContent::previewText(message, functions), row.preview);
    EXPECT_EQ(htmlCalls > 0, row.readsHTML);
    std::vector<QString> chips;
    // Chips are built from message.tags(). FullLabel sets "ops" then "billing" but expects
    // "billing, ops", so the chips and the label list tags in sorted order.
    for (const TagChip& chip : MessageRowContent::tagChips(message.tags())) {
        EXPECT_EQ(chip.size, TagChip::Size::compact);
        // Every chip is compact. A "+N" overflow chip has no width limit, and every tag chip has
        // one.
        EXPECT_EQ(chip.maxTextWidth.has_value(), !chip.text.startsWith(u'+'));
        chips.push_back(chip.text);
    }
    EXPECT_EQ(chips, row.chips);
    EXPECT_EQ(MessageRowContent::showsTrashBadge(message), row.badge);
    // The relative date is passed in as text, so the label comparison does not depend on the
    // clock.
    EXPECT_EQ(MessageRowContent::accessibilityLabel(message, QStringLiteral("5 min. ago")), row.label);
}

const QString stored = QStringLiteral("Stored preview");
const QString noPreview = QStringLiteral("No preview available");

INSTANTIATE_TEST_SUITE_P(
    Rows, MessageRowContentTest,
    ::testing::Values(
        RowCase{"Plain",
                [](EmailMessage&) {},
                QStringLiteral("Ann <ann@example.com>"),
                QStringLiteral("Hello"),
                stored,
                {},
                false,
                QStringLiteral("Unread, From Ann <ann@example.com>, Hello, 5 min. ago")},
        RowCase{
            "FullLabel",
            [](EmailMessage& m) {
                // One attachment gives the singular wording "1 attachment".
                m.attachments = {attachment("attachment")};
                m.setTags({"ops", "billing"});
            },
            QStringLiteral("Ann <ann@example.com>"),
            QStringLiteral("Hello"),
            stored,
            {QStringLiteral("billing"), QStringLiteral("ops")},
            false,
            QStringLiteral(
                "Unread, From Ann <ann@example.com>, Hello, 1 attachment, Tagged billing, ops, 5 min. ago")},
        RowCase{"ReadWithTwoAttachmentsOneInline",
                [](EmailMessage& m) {
                    // A read message loses the leading "Unread, " in the label.
                    m.isRead = true;
                    // An inline attachment and one with no disposition are both counted, giving "2
                    // attachments".
                    m.attachments = {attachment("inline"), attachment({})};
                },
                QStringLiteral("Ann <ann@example.com>"),
                QStringLiteral("Hello"),
                stored,
                {},
                false,
                QStringLiteral("From Ann <ann@example.com>, Hello, 2 attachments, 5 min. ago")},
        RowCase{"FiveTagsShowThreeAndACount",
                [](EmailMessage& m) {
                    // Five tags give three chips plus "+2" (5 − 3). The label still names all
                    // five.
                    m.setTags({"t1", "t2", "t3", "t4", "t5"});
                },
                QStringLiteral("Ann <ann@example.com>"),
                QStringLiteral("Hello"),
                stored,
                {QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3"), QStringLiteral("+2")},
                false,
                QStringLiteral(
                    "Unread, From Ann <ann@example.com>, Hello, Tagged t1, t2, t3, t4, t5, 5 min. ago")},
        RowCase{"ThreeTagsNoCount",
                [](EmailMessage& m) {
                    // Exactly three tags give no count chip.
                    m.setTags({"t1", "t2", "t3"});
                },
                QStringLiteral("Ann <ann@example.com>"),
                QStringLiteral("Hello"),
                stored,
                {QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")},
                false,
                QStringLiteral("Unread, From Ann <ann@example.com>, Hello, Tagged t1, t2, t3, 5 min. ago")},
        RowCase{"LongTagsShortenedInChipsWholeInLabel",
                [](EmailMessage& m) {
                    // The 18-character tag fits whole. The 19-character one is cut to 17
                    // characters plus an ellipsis, 18 in all. The label keeps both tags whole.
                    m.setTags({"abcdefghijklmnopqr", "abcdefghijklmnopqrs"});
                },
                QStringLiteral("Ann <ann@example.com>"),
                QStringLiteral("Hello"),
                stored,
                {QStringLiteral("abcdefghijklmnopqr"), QStringLiteral("abcdefghijklmnopq\u2026")},
                false,
                QStringLiteral("Unread, From Ann <ann@example.com>, Hello, Tagged abcdefghijklmnopqr, "
                               "abcdefghijklmnopqrs, 5 min. ago")},
        RowCase{"EmptySubject",
                [](EmailMessage& m) { m.subject.clear(); },
                QStringLiteral("Ann <ann@example.com>"),
                QStringLiteral("(No Subject)"),
                stored,
                {},
                false,
                QStringLiteral("Unread, From Ann <ann@example.com>, No subject, 5 min. ago")},
        RowCase{"NoFromHeaderUsesEnvelope",
                [](EmailMessage& m) {
                    // With no From header, the sender falls back to envelopeFrom.
                    m.headers = {{"Subject", "Hello"}};
                },
                QStringLiteral("bounce@example.com"),
                QStringLiteral("Hello"),
                stored,
                {},
                false,
                QStringLiteral("Unread, From bounce@example.com, Hello, 5 min. ago")},
        RowCase{"BlankFromHeaderUsesEnvelope",
                [](EmailMessage& m) {
                    // A From header that holds only whitespace is treated as if it were absent.
                    m.headers = {{"From", "   "}};
                },
                QStringLiteral("bounce@example.com"),
                QStringLiteral("Hello"),
                stored,
                {},
                false,
                QStringLiteral("Unread, From bounce@example.com, Hello, 5 min. ago")},
        RowCase{"FromHeaderInCapitals",
                [](EmailMessage& m) {
                    // The header name is matched without regard to case.
                    m.headers = {{"FROM", "Bo <bo@example.com>"}};
                },
                QStringLiteral("Bo <bo@example.com>"),
                QStringLiteral("Hello"),
                stored,
                {},
                false,
                QStringLiteral("Unread, From Bo <bo@example.com>, Hello, 5 min. ago")},
        RowCase{"EmptyEnvelopeAndNoFrom",
                [](EmailMessage& m) {
                    // With neither source present, the sender is an empty QString and the label
                    // keeps "From , " with nothing between.
                    m.headers.clear();
                    m.envelopeFrom.clear();
                },
                QString(),
                QStringLiteral("Hello"),
                stored,
                {},
                false,
                QStringLiteral("Unread, From , Hello, 5 min. ago")},
        RowCase{"StoredPreviewKeptWithLineBreaks",
                [](EmailMessage& m) { m.bodyPreview = "one\n\ntwo  "; },
                QStringLiteral("Ann <ann@example.com>"),
                QStringLiteral("Hello"),
                QStringLiteral("one\n\ntwo  "),
                {},
                false,
                QStringLiteral("Unread, From Ann <ann@example.com>, Hello, 5 min. ago")},
        RowCase{"TextBodyCollapsed",
                [](EmailMessage& m) {
                    // With no stored preview, the text body is used even though an HTML body
                    // exists, so readsHTML stays false.
                    m.bodyPreview.reset();
                    m.textBody = "  line one\n\tline two ";
                    m.htmlBody = "<p>html</p>";
                },
                QStringLiteral("Ann <ann@example.com>"),
                QStringLiteral("Hello"),
                QStringLiteral("line one line two"),
                {},
                false,
                QStringLiteral("Unread, From Ann <ann@example.com>, Hello, 5 min. ago")},
        RowCase{"BlankTextBodyIgnoresHTML",
                [](EmailMessage& m) {
                    // An empty stored preview is passed over just like a missing one. The blank
                    // text body collapses to nothing, and the HTML body is not read either, so the
                    // result is the placeholder.
                    m.bodyPreview = "";
                    m.textBody = " \n\t ";
                    m.htmlBody = "<p>html text</p>";
                },
                QStringLiteral("Ann <ann@example.com>"),
                QStringLiteral("Hello"),
                noPreview,
                {},
                false,
                QStringLiteral("Unread, From Ann <ann@example.com>, Hello, 5 min. ago")},
        RowCase{"HTMLBodyWhenNoText",
                [](EmailMessage& m) {
                    // An empty text body falls through to the HTML body. Its stripped and
                    // collapsed text is shown, and readsHTML is true.
                    m.bodyPreview.reset();
                    m.textBody = "";
                    m.htmlBody = "<p>html\n text</p>";
                },
                QStringLiteral("Ann <ann@example.com>"),
                QStringLiteral("Hello"),
                QStringLiteral("html text"),
                {},
                false,
                QStringLiteral("Unread, From Ann <ann@example.com>, Hello, 5 min. ago"),
                true},
        RowCase{"EmptyHTMLText",
                [](EmailMessage& m) {
                    m.bodyPreview.reset();
                    // baseMessage sets no text body, so the HTML body is read. It strips to a
                    // single space, which is blank, so the placeholder is shown.
                    m.htmlBody = "<br><p> </p>";
                },
                QStringLiteral("Ann <ann@example.com>"),
                QStringLiteral("Hello"),
                noPreview,
                {},
                false,
                QStringLiteral("Unread, From Ann <ann@example.com>, Hello, 5 min. ago"),
                true},
        RowCase{"NoBodiesAtAll",
                [](EmailMessage& m) { m.bodyPreview.reset(); },
                QStringLiteral("Ann <ann@example.com>"),
                QStringLiteral("Hello"),
                noPreview,
                {},
                false,
                QStringLiteral("Unread, From Ann <ann@example.com>, Hello, 5 min. ago")},
        RowCase{"TrashWithOrigin",
                [](EmailMessage& m) {
                    // The badge needs both conditions: the folder is exactly ".Trash" and an
                    // original folder is recorded.
                    m.folder = ".Trash";
                    m.originalFolder = "alice";
                },
                QStringLiteral("Ann <ann@example.com>"),
                QStringLiteral("Hello"),
                stored,
                {},
                true,
                QStringLiteral("Unread, From Ann <ann@example.com>, Hello, 5 min. ago")},
        RowCase{"TrashWithoutOrigin",
                [](EmailMessage& m) { m.folder = ".Trash"; },
                QStringLiteral("Ann <ann@example.com>"),
                QStringLiteral("Hello"),
                stored,
                {},
                false,
                QStringLiteral("Unread, From Ann <ann@example.com>, Hello, 5 min. ago")},
        RowCase{"OriginOutsideTrash",
                [](EmailMessage& m) {
                    // ".trash" in lower case is not the trash folder, so no badge appears: the
                    // folder name is compared case-sensitively.
                    m.folder = ".trash";
                    m.originalFolder = "alice";
                },
                QStringLiteral("Ann <ann@example.com>"),
                QStringLiteral("Hello"),
                stored,
                {},
                false,
                QStringLiteral("Unread, From Ann <ann@example.com>, Hello, 5 min. ago")},
        RowCase{"MarkupAndPlaceholdersStayLiteral",
                [](EmailMessage& m) {
                    // Markup and "%N" sequences in the sender and subject reach the label
                    // unchanged: they are neither escaped nor substituted as placeholders.
                    m.headers = {{"From", "<i>x</i> & %2"}};
                    m.subject = "%1 %2";
                },
                QStringLiteral("<i>x</i> & %2"),
                QStringLiteral("%1 %2"),
                stored,
                {},
                false,
                QStringLiteral("Unread, From <i>x</i> & %2, %1 %2, 5 min. ago")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageRowContentTagTest, ShortensByUserPerceivedCharacters) {
    // "é" as e + combining acute: 18 such characters are 36 code points but 18 graphemes.
    std::string eighteen;
    // Each pass appends 3 bytes: 'e' plus the 2-byte combining accent. Eighteen passes give 54
    // bytes that form 18 graphemes.
    for (int i = 0; i < 18; ++i)
        eighteen += "e\xCC\x81";
    // Eighteen graphemes is within the limit, so the tag comes back unchanged.
    EXPECT_EQ(MessageRowContent::shortenedTag(eighteen), QString::fromUtf8(eighteen));
    // One more grapheme made of two 4-byte code points brings the count to 19, one over the limit.
    const std::string nineteen = eighteen + "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"; // thumbs up, skin tone
    const QString shortened = MessageRowContent::shortenedTag(nineteen);
    // The first 17 graphemes are 51 bytes, followed by an ellipsis. The cut falls between
    // graphemes, never between an 'e' and its accent.
    EXPECT_EQ(shortened, QString::fromUtf8(eighteen.substr(0, 17 * 3)) + QChar(0x2026));
    // An empty tag gives an empty QString, not an ellipsis.
    EXPECT_EQ(MessageRowContent::shortenedTag(""), QString());
}

TEST(MessageRowContentDateTest, TheTrashBadgeAndDateComeFromTheRecord) {
    EmailMessage message = baseMessage();
    message.folder = ".Trash";
    message.originalFolder = "<b>Inbox & co</b>";
    // The badge text is the original folder exactly as recorded, with its markup left unescaped.
    EXPECT_EQ(MessageRowContent::trashBadgeText(message), QStringLiteral("<b>Inbox & co</b>"));
    const Date now = Date::fromUnix(1710504000);
    // Received 120 seconds before `now`. Only a '2' in the result is checked, not the exact
    // wording.
    message.receivedAt = Date::fromUnix(1710504000 - 120);
    const QString date = MessageRowContent::relativeDate(message, now);
    EXPECT_TRUE(date.contains(u'2')) << date.toStdString();
    // A default record has no stored preview, so the bodies are needed. baseMessage has one, so
    // they are not.
    EXPECT_TRUE(MessageRowContent::needsBodiesForPreview(EmailMessage()));
    EXPECT_FALSE(MessageRowContent::needsBodiesForPreview(message));
}

} // namespace
} // namespace postlark
