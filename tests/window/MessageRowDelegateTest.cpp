// MessageRowDelegateTest.cpp - a row painted again after its texts, its width or its font changed.
#include "window/MessageRowDelegate.hpp"

#include "model/EmailMessage.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <memory>
#include <utility>
#include <vector>

namespace postlark {
namespace {

struct RowLook {
    std::string subject;
    QString preview;
    int width;
    bool italic;
    std::string sender = "Ann Example <ann@example.com>";
};

/// The row `delegate` paints for a message looking as `look` says.
QImage paintRow(const MessageRowDelegate& delegate, const RowLook& look) {
    auto message = std::make_shared<EmailMessage>();
    message->subject = look.subject;
    message->headers = {{"From", look.sender}};
    // Long ago, so the relative date stays the same between the paints.
    message->receivedAt = Date::fromUnix(1577836800);
    QStandardItemModel rows(1, 1);
    const QModelIndex index = rows.index(0, 0);
    rows.setData(index, QVariant::fromValue(MessagePtr(message)), MessageListModel::MessageRole);
    rows.setData(index, look.preview, MessageListModel::PreviewTextRole);

    QStyleOptionViewItem option;
    option.font = QApplication::font();
    // The row's text styles set their own sizes; the slant comes from the view's font.
    option.font.setItalic(look.italic);
    option.palette = QApplication::palette();
    option.state = QStyle::State_Enabled;
    option.rect = QRect(0, 0, look.width, MessageRowDelegate::rowHeight(option.font, look.width, false));
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    // Light under the palette's dark texts.
    image.fill(Qt::white);
    QPainter painter(&image);
    delegate.paint(&painter, option, index);
    return image;
}

TEST(MessageRowDelegateTest, RepaintShowsWhatChangedSinceTheLastPaint) {
    const RowLook first{"Quarterly report for the northern region",
                        "The numbers for the quarter are attached; the summary is on the first page and "
                        "the details follow by region and by month",
                        340, false};
    const std::vector<std::pair<const char*, RowLook>> changes = {
        {"subject", {"Quarterly report for the northern region, corrected", first.preview, 340, false}},
        {"preview", {first.subject, "Corrected numbers attached", 340, false}},
        {"width", {first.subject, first.preview, 220, false}},
        {"font", {first.subject, first.preview, 340, true}},
    };
    for (const auto& [what, changed] : changes) {
        SCOPED_TRACE(what);
        const MessageRowDelegate kept({});
        const QImage before = paintRow(kept, first);
        const QImage after = paintRow(kept, changed);
        EXPECT_TRUE(after == paintRow(MessageRowDelegate({}), changed));
        EXPECT_FALSE(after == before);
        EXPECT_TRUE(paintRow(kept, first) == before);
    }
}

TEST(MessageRowDelegateTest, TextsFromTheMessageArePaintedAsTheirShownForm) {
    // Each message text is painted exactly as the same row with its shown form: line breaks, NUL
    // and controls as spaces, direction controls as marks, so nothing is cut, broken or reordered.
    const std::string subject = "Invoice report";
    const QString preview = QStringLiteral("The numbers are attached");
    const struct {
        const char* name;
        RowLook raw;
        RowLook shown;
    } rows[] = {
        {"subjectLineBreak", {"a\nb\r\nc", preview, 340, false}, {"a b  c", preview, 340, false}},
        {"subjectNul",
         {std::string("ctl\0report.pdf", 14), preview, 340, false},
         {"ctl report.pdf", preview, 340, false}},
        {"subjectOverride",
         {"Invoice \u202Efdp.exe", preview, 340, false},
         {"Invoice \uFFFDfdp.exe", preview, 340, false}},
        {"senderOverride",
         {subject, preview, 340, false, "Evil \u202EBank <attacker@evil.example>"},
         {subject, preview, 340, false, "Evil \uFFFDBank <attacker@evil.example>"}},
        {"senderLineBreak",
         {subject, preview, 340, false, "Ann\nExample"},
         {subject, preview, 340, false, "Ann Example"}},
        {"previewOverride",
         {subject, QStringLiteral("see \u202Efdp.exe"), 340, false},
         {subject, QStringLiteral("see \uFFFDfdp.exe"), 340, false}},
    };
    const MessageRowDelegate delegate({});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(paintRow(delegate, row.raw) == paintRow(delegate, row.shown));
    }
    EXPECT_FALSE(paintRow(delegate, rows[2].raw) ==
                 paintRow(delegate, {"Invoice exe.pdf", preview, 340, false}))
        << "the spoofed name is not what a person reads";
}

} // namespace
} // namespace postlark
