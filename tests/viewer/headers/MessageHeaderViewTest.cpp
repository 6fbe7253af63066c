// MessageHeaderViewTest.cpp - the header's subject and address rows, also for hostile values.
#include "viewer/headers/MessageHeaderView.hpp"

#include "inbox/InboxFixture.hpp"
#include "support/ReadingOrder.hpp"
#include "viewer/headers/HeaderAddressValue.hpp"
#include "widgets/WrappingLabel.hpp"

#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>

namespace postlark {
namespace {

class MessageHeaderViewTest : public testing::InboxFixture {
protected:
    // The fixture's model must exist before any view is built on it, since each test passes
    // *model.
    void SetUp() override { makeModel(); }

    MessagePtr message(std::map<std::string, std::string> headers, std::string subject = "Hello") {
        return record("INBOX", subject, 1000, false, {}, [&](EmailMessage& m) {
            m.headers = std::move(headers);
            m.recipients = {"a@example.com", "b@example.com"};
        });
    }
};

TEST_F(MessageHeaderViewTest, RowsAndSubject) {
    struct Row {
        const char* name;
        std::map<std::string, std::string> headers;
        QStringList rows;
    };
    const Row rows[] = {
        {"envelope fallbacks", {}, {"from:|sender@example.com", "to:|a@example.com, b@example.com"}},
        {"named sender, lower-case key, upper-case Cc",
         {{"from", "Ann Lee <ann@example.com>"}, {"To", ""}, {"CC", "c@example.com"}},
         {"from:|Ann Lee|<ann@example.com>", "to:|", "cc:|c@example.com"}},
        {"empty Cc and bracket-only From",
         {{"From", "<x@example.com>"}, {"Cc", ""}, {"To", " <t@example.com>"}},
         {"from:|<x@example.com>", "to:|t@example.com"}},
        {"the capitalised key comes first",
         {{"From", "first"}, {"from", "second"}},
         {"from:|first", "to:|a@example.com, b@example.com"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh view for each row, so nothing shown for an earlier row can leak into the next
        // one's texts.
        MessageHeaderView header(*model);
        header.setMessage(message(row.headers));
        EXPECT_EQ(header.rowTexts(), row.rows);
    }
    MessageHeaderView header(*model);
    // The subject label follows the same rule as the title: only an empty subject gets "(No
    // Subject)".
    header.setMessage(message({}, ""));
    EXPECT_EQ(header.subjectLabel()->text(), QStringLiteral("(No Subject)"));
    header.setMessage(message({}, "  "));
    EXPECT_EQ(header.subjectLabel()->text(), QStringLiteral("  "));
}

TEST_F(MessageHeaderViewTest, DirectionOverridesAndLineBreaksFromTheMessageStayInTheirText) {
    MessageHeaderView header(*model);
    // U+202E, the right-to-left override, sits in the name, the address text and the subject. Line
    // breaks sit in Cc and in the subject.
    header.setMessage(message({{"From", "Evil \u202EBank <attacker@evil.example>"},
                               {"To", "ops@example.com \u202Emoc.elpmaxe@ecnanif"},
                               {"Cc", "Line\nBreak <c@example.com>"}},
                              "Invoice \u202Efdp.exe\nsecond line"));
    // Each override comes back as U+FFFD and each line break as a space, so no row text can
    // reorder or split what follows it. The name and the address still land in separate parts.
    EXPECT_EQ(header.rowTexts(), (QStringList{QStringLiteral("from:|Evil \uFFFDBank|<attacker@evil.example>"),
                                              QStringLiteral("to:|ops@example.com \uFFFDmoc.elpmaxe@ecnanif"),
                                              QStringLiteral("cc:|Line Break <c@example.com>")}));
    EXPECT_EQ(header.subjectLabel()->displayedText(), QStringLiteral("Invoice \uFFFDfdp.exe second line"));
    // The view must be sized, shown and given an event pass before its labels are laid out and
    // their drawn lines can be read.
    header.resize(900, 400);
    header.show();
    QApplication::processEvents();
    // What is drawn: each label's own laid-out line.
    const auto drawn = [](const WrappingLabel* label, const QString& part) {
        // Only the document's first block is checked. With line breaks turned into spaces, the
        // whole value must read in order from that block.
        return testing::drawnInReadingOrder(label->document()->firstBlock(), part);
    };
    EXPECT_TRUE(drawn(header.subjectLabel(), QStringLiteral("fdp.exe second")));
    // Every WrappingLabel under the view is collected. valueShowing returns the one whose
    // displayed text matches exactly, or nullptr when none does.
    const QList<WrappingLabel*> values = header.findChildren<WrappingLabel*>();
    const auto valueShowing = [&](const QString& text) -> const WrappingLabel* {
        for (const WrappingLabel* label : values)
            if (label->displayedText() == text)
                return label;
        return nullptr;
    };
    const WrappingLabel* to = valueShowing(QStringLiteral("ops@example.com \uFFFDmoc.elpmaxe@ecnanif"));
    ASSERT_NE(to, nullptr);
    EXPECT_TRUE(drawn(to, QStringLiteral("ops@example.com \uFFFDmoc.elpmaxe@ecnanif")));
    // The named sender: the name in its own label, the address in a label of its own.
    const HeaderAddressValue* sender = header.findChild<HeaderAddressValue*>();
    // findChild returns the first HeaderAddressValue it finds. This test expects that one to carry
    // the sender's name label and address label.
    ASSERT_NE(sender, nullptr);
    ASSERT_NE(sender->nameLabel(), nullptr);
    EXPECT_EQ(sender->nameLabel()->displayedText(), QStringLiteral("Evil \uFFFDBank"));
    EXPECT_TRUE(drawn(sender->nameLabel(), QStringLiteral("Bank")));
    const QString address = sender->addressLabel()->text();
    EXPECT_EQ(address, QStringLiteral("<attacker@evil.example>"));
    // The address is checked as plain text drawn in the label's own font, since it is read from
    // text() rather than from a laid-out document.
    EXPECT_TRUE(testing::drawnInReadingOrder(address, QStringLiteral("attacker@evil.example"),
                                             sender->addressLabel()->font()));
}

TEST_F(MessageHeaderViewTest, HostileValuesEndAndNeverWidenTheColumn) {
    // 40,000 spaces, 40,000 '<' characters and a 10,000-character token with no break points
    // stress the parsing, the truncation and the width.
    const std::string spaces(40000, ' ');
    const std::string brackets(40000, '<');
    const std::string token(10000, 'x');
    MessageHeaderView header(*model);
    header.setMessage(
        message({{"From", "a" + spaces + "<b"}, {"To", brackets}, {"Cc", token + " <c@d>"}}, token));
    const QStringList rows = header.rowTexts();
    ASSERT_EQ(rows.size(), 3);
    // The From row keeps every character: its size equals that of "from:|a" followed by the spaces
    // and "<b".
    EXPECT_EQ(rows[0].size(), QString::fromStdString("from:|a" + spaces + "<b").size()) << "shown whole";
    // The 10,000-character subject is cut to displayLimit characters plus one ellipsis character.
    EXPECT_EQ(header.subjectLabel()->displayedText().size(), WrappingLabel::displayLimit + 1);
    EXPECT_TRUE(header.subjectLabel()->displayedText().endsWith(u'…'));
    header.resize(600, 400);
    header.show();
    QApplication::processEvents();
    // A minimum width under the window's 600 shows that the unbroken token and the long rows do
    // not force the header wider.
    EXPECT_LT(header.minimumSizeHint().width(), 600);
}

} // namespace
} // namespace postlark
