// DetailColumnLookTest.cpp - the detail column from its narrowest width up: addresses in the header,
// the quality report and the mode bar, and the headers table, checked as geometry and elision.
#include "viewer/detail/MessageDetailView.hpp"

#include "inbox/InboxFixture.hpp"
#include "viewer/checks/EmailChecksView.hpp"
#include "viewer/checks/EmailScoreDial.hpp"
#include "viewer/headers/HeaderAddressValue.hpp"
#include "viewer/headers/HeadersTableView.hpp"
#include "viewer/headers/MessageHeaderView.hpp"
#include "viewer/detail/MessageModeBar.hpp"
#include "viewer/detail/ModeBarLayout.hpp"
#include "viewer/detail/SaveMenuButton.hpp"
#include "viewer/checks/SideBySideLayout.hpp"
#include "widgets/DarkWindowAppearance.hpp"
#include "window/DetailColumn.hpp"
#include "widgets/PlainText.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WrappingLabel.hpp"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace postlark {
namespace {

/// The detail column's narrowest, a middle and a wide width.
const int columnWidths[] = {DetailColumn::minimumColumnWidth, 560, 1100};

/// `widget`'s rectangle in `ancestor`'s coordinates.
QRect rectIn(const QWidget* widget, const QWidget* ancestor) {
    // Maps only the top-left corner and keeps the widget's own size.
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

// Shows a detail view on its own, with the dark appearance. `QScrollArea::show()` is named
// explicitly because the view's `show(message)` hides the base overload.
class DetailColumnLookTest : public testing::InboxFixture {
protected:
    void SetUp() override {
        makeModel();
        view = std::make_unique<MessageDetailView>(*model, defaults);
        DarkWindowAppearance::applyTo(view.get());
        view->QScrollArea::show();
    }

    // The height stays 620 so that only the width varies between runs; 50 ms of events let the
    // layouts settle.
    void showAt(int width, const MessagePtr& message) {
        view->resize(width, 620);
        view->show(message);
        processEventsFor(std::chrono::milliseconds(50));
    }

    static MessagePtr sample(std::map<std::string, std::string> headers) {
        // The long subject tests wrapping in the header, and the headers come from each test.
        return record("INBOX", "Order confirmation number 0 for your recent purchase", 1000, false, {},
                      [&](EmailMessage& m) {
                          m.headers = std::move(headers);
                          // A script, an image without alt text, no unsubscribe link: findings of
                          // every severity.
                          m.htmlBody =
                              "<html><body><h1>Your order</h1><img src=\"http://example.invalid/a.png\">"
                              "<script>alert(1)</script><p>Total: 12 EUR</p></body></html>";
                          m.textBody = "Your order";
                      });
    }

    std::unique_ptr<MessageDetailView> view;
};

TEST_F(DetailColumnLookTest, QualityReportAndModeBarFitEveryColumnWidth) {
    model->setViewMode(MessageViewMode::checks);
    for (const int width : columnWidths) {
        SCOPED_TRACE(width);
        showAt(width, sample({{"From", "Ann Example <ann@example.com>"}}));
        // The checks run asynchronously, so the test waits up to 20 s for a report before
        // measuring.
        ASSERT_TRUE(processEventsUntil([&] { return view->checksReport() && view->checksReport()->report(); },
                                       std::chrono::seconds(20)));
        processEventsFor(std::chrono::milliseconds(50));
        const QWidget* viewport = view->viewport();
        EmailChecksView* report = view->checksReport();
        // The scroll area's content widget must be no wider than the viewport, or something would
        // hang off the right edge.
        EXPECT_LE(view->QScrollArea::widget()->width(), viewport->width())
            << "nothing is cut off on the right";

        // The controls a person needs stay within reach, whole.
        for (const QWidget* control : std::initializer_list<const QWidget*>{
                 report->rerunButton(), view->modeBar()->saveMenu(), report->dial()}) {
            const QRect shown = rectIn(control, viewport);
            EXPECT_GE(shown.left(), 0);
            EXPECT_LE(shown.right(), viewport->width()) << control->metaObject()->className();
        }
        // Every text of the report lies within the column and wrapped texts have their full height.
        for (const QLabel* label : report->findChildren<QLabel*>()) {
            // Hidden and empty labels take up no room and are skipped.
            if (!label->isVisibleTo(report) || label->text().isEmpty())
                continue;
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_LE(rectIn(label, viewport).right(), viewport->width());
            // Wrapped labels must be at least as tall as their height for the current width.
            // One-line labels must be at least as wide as their size hint.
            if (label->wordWrap()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            } else {
                EXPECT_GE(label->width(), label->sizeHint().width()) << "a one-line text is never cut";
            }
        }
        // Beside the dial where the texts keep a readable width, else below it.
        const QRect dial = rectIn(report->dial(), report);
        const QLabel* verdict = nullptr;
        for (const QLabel* label : report->findChildren<QLabel*>())
            if (label->text() == report->verdictTitle())
                verdict = label;
        ASSERT_NE(verdict, nullptr);
        const QRect title = rectIn(verdict, report);
        // At 1100 the verdict title starts right of the dial, and at the minimum width it starts
        // below it. At 560 either arrangement passes.
        if (width >= 1100) {
            EXPECT_GT(title.left(), dial.right());
        } else if (width == DetailColumn::minimumColumnWidth) {
            EXPECT_GT(title.top(), dial.bottom());
        }
        // The mode bar takes two rows where one does not fit, in this mode as in the others.
        const ModeBarLayout* bar = view->modeBar()->barLayout();
        // `fitsOneRow` must agree with comparing `oneRowWidth` to the bar's width. At the
        // narrowest column the bar must use two rows.
        EXPECT_EQ(bar->fitsOneRow(view->modeBar()->width()), bar->oneRowWidth() <= view->modeBar()->width());
        if (width == DetailColumn::minimumColumnWidth) {
            EXPECT_FALSE(bar->fitsOneRow(view->modeBar()->width()));
        }
    }
}

TEST_F(DetailColumnLookTest, HeadersTableLeavesTheScrollingToTheColumn) {
    model->setViewMode(MessageViewMode::headers);
    // With 61 headers the table is taller than the 620-pixel view, so there is something to
    // scroll.
    std::map<std::string, std::string> headers{{"From", "Ann Example <ann@example.com>"}};
    for (int i = 0; i < 60; ++i)
        headers["X-Field-" + std::to_string(100 + i)] = "value " + std::to_string(i);
    for (const int width : columnWidths) {
        SCOPED_TRACE(width);
        showAt(width, sample(headers));
        ASSERT_TRUE(
            processEventsUntil([&] { return view->headersTable() != nullptr; }, std::chrono::seconds(10)));
        processEventsFor(std::chrono::milliseconds(50));
        HeadersTableView* table = view->headersTable();
        // The column's own scroll bar shows and the table's does not. The table's body is as tall
        // as all its rows, so none are hidden inside it.
        EXPECT_TRUE(view->verticalScrollBar()->isVisible());
        EXPECT_FALSE(table->verticalScrollBar()->isVisible()) << "one scroll bar per column";
        EXPECT_EQ(table->bodyHeight(), table->verticalHeader()->length());
        EXPECT_LE(rectIn(table, view->viewport()).right(), view->viewport()->width());
    }
}

TEST_F(DetailColumnLookTest, HeaderAddressesNeverBreakInsideThemselves) {
    model->setViewMode(MessageViewMode::text);
    // Four of these five headers are expected to become address widgets. The comma-separated Bcc
    // list wraps as ordinary text, as its note says.
    const std::map<std::string, std::string> headers{
        {"From", "Ann Example <ann@example.com>"},
        {"To", "bob@example.com"},
        {"Reply-To", "Support Team <support-team-with-a-long-mailbox-name@example.com>"},
        {"Cc", "Carol Someone <carol.someone@example.org>"},
        // A list of addresses wraps between them, as other mail text does.
        {"Bcc", "dave@example.net, erin@example.net"}};
    for (const int width : columnWidths) {
        SCOPED_TRACE(width);
        showAt(width, sample(headers));
        const MessageHeaderView* header = view->header();
        const QRect time = rectIn(header->timeLabel(), header);
        const auto values = header->findChildren<HeaderAddressValue*>();
        ASSERT_EQ(values.size(), 4);
        for (const HeaderAddressValue* value : values) {
            SCOPED_TRACE(value->address().toStdString());
            const QLabel* address = value->addressLabel();
            // An address label is always exactly one font line tall: it is elided, never wrapped.
            EXPECT_EQ(address->height(), address->fontMetrics().height()) << "one line";
            EXPECT_LE(rectIn(address, header).right(), time.left()) << "clear of the capture time";
            // An elided address shows "…", carries the full address in its tooltip and cannot be
            // selected. An unelided one shows the whole address and can be selected with the
            // mouse.
            if (value->isAddressElided()) {
                EXPECT_TRUE(address->text().contains(u'…'));
                EXPECT_EQ(address->toolTip(), PlainText::toolTip(value->address()));
                EXPECT_EQ(address->textInteractionFlags(), Qt::NoTextInteraction);
            } else {
                EXPECT_EQ(address->text(), value->address());
                EXPECT_TRUE(address->textInteractionFlags() & Qt::TextSelectableByMouse);
            }
            if (value->nameLabel() && !value->addressBesideName()) {
                // A line of its own, starting where the name does.
                EXPECT_EQ(address->x(), 0);
                EXPECT_GE(address->y(), value->nameLabel()->geometry().bottom());
            }
        }
        // The first row reads as a lower-case label with a colon, the name and the angle-bracketed
        // address, joined by "|".
        EXPECT_EQ(header->rowTexts().front(), QStringLiteral("from:|Ann Example|<ann@example.com>"));
    }
}

TEST(HeaderAddressValueTest, AddressBesideTheNameBelowItOrCut) {
    struct Row {
        const char* name;
        int width;
        bool beside;
        bool elided;
    };
    const QString address = QStringLiteral("<carol.someone@example.org>");
    // The row widths derive from the address's width in the callout font. Twice it plus 120 leaves
    // room beside the name, it plus 20 fits only below, and half of it forces elision.
    const int addressWidth =
        QFontMetrics(TextStyles::font(TextStyles::Style::callout)).horizontalAdvance(address);
    for (const Row& row : {Row{"room for both", 2 * addressWidth + 120, true, false},
                           Row{"room for the address alone", addressWidth + 20, false, false},
                           Row{"less than the address", addressWidth / 2, false, true}}) {
        SCOPED_TRACE(row.name);
        HeaderAddressValue value(QStringLiteral("Carol Someone"), address);
        value.resize(row.width, value.heightForWidth(row.width));
        value.show();
        EXPECT_EQ(value.addressBesideName(), row.beside);
        EXPECT_EQ(value.isAddressElided(), row.elided);
        // The accessible name is always the full address, even when the shown text is cut.
        EXPECT_EQ(value.addressLabel()->accessibleName(), address);
        const QFontMetrics metrics(value.addressLabel()->font());
        // Beside the name, the height is the taller of the name and one line. Below it, the height
        // is the name's height plus `lineGap` plus one line.
        const int oneLine =
            std::max(value.nameLabel()->heightForWidth(value.nameLabel()->width()), metrics.height());
        EXPECT_EQ(value.heightForWidth(row.width),
                  row.beside ? oneLine
                             : value.nameLabel()->height() + HeaderAddressValue::lineGap + metrics.height());
    }
}

TEST(SideBySideLayoutTest, SideBySideWhereTheTrailingItemKeepsItsMinimumElseStacked) {
    struct Row {
        const char* name;
        int width;
        bool sideBySide;
    };
    // Leading 160 wide, 28 apart, 12 kept after, the trailing item at least 240: 440 in all.
    for (const Row& row :
         {Row{"exactly enough", 440, true}, Row{"one short", 439, false}, Row{"wide", 900, true}}) {
        SCOPED_TRACE(row.name);
        QWidget host;
        auto* layout = new SideBySideLayout(
            {.spacing = 28, .trailingGap = 12, .stackedSpacing = 16, .trailingMinimum = 240}, &host);
        auto* leading = new QWidget(&host);
        leading->setFixedSize(160, 160);
        auto* trailing =
            new QLabel(QStringLiteral("A text that wraps onto several lines when it is narrow"), &host);
        trailing->setWordWrap(true);
        layout->addWidget(leading);
        layout->addWidget(trailing);
        // The layout's minimum width is whichever is wider: the leading item or the trailing
        // label's own minimum.
        EXPECT_EQ(layout->minimumSize().width(), std::max(160, trailing->minimumSizeHint().width()));
        // The host is sized, the layout activated and its geometry set explicitly, so the child
        // positions are final before they are read.
        host.resize(row.width, layout->heightForWidth(row.width));
        layout->activate();
        layout->setGeometry(QRect(0, 0, row.width, layout->heightForWidth(row.width)));
        EXPECT_EQ(layout->isSideBySide(row.width), row.sideBySide);
        if (row.sideBySide) {
            EXPECT_EQ(trailing->x(), 160 + 28);
            EXPECT_EQ(trailing->width(), row.width - 160 - 28 - 12);
        } else {
            EXPECT_EQ(trailing->geometry().topLeft(), QPoint(0, 160 + 16));
            EXPECT_EQ(trailing->width(), row.width);
        }
        // In both arrangements the trailing label ends within the height the layout reports for
        // that width.
        EXPECT_LE(trailing->geometry().bottom(), layout->heightForWidth(row.width));
    }
}

} // namespace
} // namespace postlark
