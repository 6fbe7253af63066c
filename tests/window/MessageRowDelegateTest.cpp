// MessageRowDelegateTest.cpp - a row painted again after its texts, its width or its font changed.
#include "window/MessageRowDelegate.hpp"

#include "model/EmailMessage.hpp"
#include "widgets/WindowPalette.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <cstdlib>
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

/// Whether `pixel` is drawn on a plain stretch of `background` (faint edge tints count as plain).
bool isInk(QRgb pixel, const QColor& background) {
    return std::abs(qRed(pixel) - background.red()) + std::abs(qGreen(pixel) - background.green()) +
               std::abs(qBlue(pixel) - background.blue()) >
           48;
}

TEST(MessageRowDelegateTest, HoverButtonsHideTheTextLinesTheyCrossWhole) {
    // A subject in two lines and a preview in three, with no descenders so that the ink of
    // neighbouring lines never touches: every run of pixel rows with ink is one line of text.
    const QString subject = QStringLiteral("Order #2991 for the account in the northern district has "
                                           "been returned to the central store at last");
    const QString preview = QStringLiteral("The details are noted in the attached sheet which the team "
                                           "should read and return at the end of the month once the work "
                                           "is done and then the forms are filed with the head office");
    const struct {
        const char* name;
        int width;
        bool selected;
    } rows[] = {{"narrow", 300, false}, {"wide", 560, false}, {"selected", 300, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto message = std::make_shared<EmailMessage>();
        message->subject = subject.toStdString();
        message->headers = {{"From", "Shop <shop@example.com>"}};
        message->receivedAt = Date::fromUnix(1577836800);
        QStandardItemModel model(1, 1);
        const QModelIndex index = model.index(0, 0);
        model.setData(index, QVariant::fromValue(MessagePtr(message)), MessageListModel::MessageRole);
        model.setData(index, preview, MessageListModel::PreviewTextRole);
        const MessageRowDelegate delegate([&](const UUID&) { return row.selected; });
        QStyleOptionViewItem option;
        option.font = QApplication::font();
        option.palette = QApplication::palette();
        option.rect = QRect(0, 0, row.width, MessageRowDelegate::rowHeight(option.font, row.width, false));
        const auto paint = [&](bool hovered) {
            option.state = QStyle::State_Enabled;
            option.state.setFlag(QStyle::State_MouseOver, hovered);
            QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(WindowPalette::gray19());
            QPainter painter(&image);
            delegate.paint(&painter, option, index);
            return image;
        };
        const QImage plain = paint(false);
        const QImage hovered = paint(true);
        const QColor rowColour = row.selected ? WindowPalette::systemAccent() : WindowPalette::gray19();
        // The tiles with their edge; the columns and rows inside the row's rounded corners.
        const QRect read =
            MessageRowDelegate::buttonRect(option.rect, option.font, MessageRowDelegate::RowButton::readState)
                .adjusted(-1, -1, 1, 1);
        const QRect trash =
            MessageRowDelegate::buttonRect(option.rect, option.font, MessageRowDelegate::RowButton::trash)
                .adjusted(-1, -1, 1, 1);
        const int inset = MessageRowDelegate::outerHorizontal + MessageRowDelegate::highlightRadius;
        const int top = MessageRowDelegate::outerVertical + MessageRowDelegate::highlightRadius;
        const auto inkOutsideTiles = [&](const QImage& image, int y) {
            for (int x = inset; x < row.width - inset; ++x)
                if (!read.contains(x, y) && !trash.contains(x, y) && isInk(image.pixel(x, y), rowColour))
                    return true;
            return false;
        };
        const auto sameRow = [&](int y) {
            for (int x = inset; x < row.width - inset; ++x)
                if (plain.pixel(x, y) != hovered.pixel(x, y))
                    return false;
            return true;
        };

        // Without the buttons, text runs through where they stand; with them, none shows between
        // or beside them.
        bool textBehindTiles = false;
        for (int y = read.top(); y <= read.bottom(); ++y) {
            textBehindTiles = textBehindTiles || inkOutsideTiles(plain, y);
            EXPECT_FALSE(inkOutsideTiles(hovered, y)) << "text beside the buttons at y " << y;
        }
        ASSERT_TRUE(textBehindTiles);

        // Each line is shown whole or hidden whole: none is cut above or below the buttons.
        int hiddenLines = 0;
        int shownLines = 0;
        for (int y = top; y < option.rect.height() - top;) {
            if (!inkOutsideTiles(plain, y)) {
                ++y;
                continue;
            }
            const int first = y;
            while (y < option.rect.height() - top && inkOutsideTiles(plain, y))
                ++y;
            bool shown = true;
            bool hidden = true;
            for (int line = first; line < y; ++line) {
                shown = shown && sameRow(line);
                hidden = hidden && !inkOutsideTiles(hovered, line);
            }
            EXPECT_TRUE(shown || hidden) << "the line at rows " << first << " to " << y - 1 << " is cut";
            hiddenLines += hidden ? 1 : 0;
            shownLines += shown ? 1 : 0;
        }
        EXPECT_GE(hiddenLines, 1);
        EXPECT_GE(shownLines, 3) << "the sender, the first subject line and the last preview line stay";
    }
}

} // namespace
} // namespace postlark
