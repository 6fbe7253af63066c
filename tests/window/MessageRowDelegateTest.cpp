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
};

/// The row `delegate` paints for a message looking as `look` says.
QImage paintRow(const MessageRowDelegate& delegate, const RowLook& look) {
    auto message = std::make_shared<EmailMessage>();
    message->subject = look.subject;
    message->headers = {{"From", "Ann Example <ann@example.com>"}};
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

} // namespace
} // namespace postlark
