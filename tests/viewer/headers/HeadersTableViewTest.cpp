// HeadersTableViewTest.cpp - the headers table: row order, stripes and dividers, height, partial copy.
#include "viewer/headers/HeadersTableView.hpp"

#include "support/ReadingOrder.hpp"
#include "viewer/headers/HeadersTableDelegate.hpp"
#include "viewer/headers/HeadersTableModel.hpp"
#include "widgets/WindowPalette.hpp"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace postlark {
namespace {

using Headers = std::map<std::string, std::string>;

// One parameterised case: a header map and the name order sortedHeaders must produce. name labels
// the case through PrintTo and the instantiation's name generator.
struct OrderCase {
    const char* name;
    Headers headers;
    std::vector<std::string> order;
};

// Lets gtest print a case as its name in messages instead of dumping the struct's bytes.
void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class HeadersOrder : public ::testing::TestWithParam<OrderCase> {};

// sortedHeaders must give the case's order. A model built from the same map must show those names
// in column 0, with column 1's AccessibleTextRole giving each name's original value.
TEST_P(HeadersOrder, SortedByLowerCasedName) {
    const OrderCase& c = GetParam();
    std::vector<std::string> names;
    for (const auto& [name, value] : HeadersTableModel::sortedHeaders(c.headers))
        names.push_back(name);
    EXPECT_EQ(names, c.order);

    HeadersTableModel model(c.headers);
    // The tester checks the model's structural consistency. Warning mode reports problems as
    // warnings rather than aborting the test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(model.rowCount(), static_cast<int>(c.order.size()));
    for (int row = 0; row < model.rowCount(); ++row) {
        EXPECT_EQ(model.index(row, 0).data().toString().toStdString(),
                  c.order[static_cast<std::size_t>(row)]);
        EXPECT_EQ(model.index(row, 1).data(Qt::AccessibleTextRole).toString().toStdString(),
                  c.headers.at(c.order[static_cast<std::size_t>(row)]));
    }
}

// In IgnoringCase, lower-cased "content-type" < "from" < "subject" < "x-mailer". In
// TiesKeepMapOrder, the std::map holds "A", "Received", "received" in byte order. Lower-cased, "a"
// comes first, and the two equal names keep the map's order.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeadersOrder,
    ::testing::Values(OrderCase{"IgnoringCase",
                                {{"Subject", "s"}, {"content-type", "c"}, {"From", "f"}, {"X-Mailer", "x"}},
                                {"content-type", "From", "Subject", "X-Mailer"}},
                      // Names equal when lower-cased keep the map's order; values play no part.
                      OrderCase{"TiesKeepMapOrder",
                                {{"received", "1"}, {"Received", "2"}, {"A", "z"}},
                                {"A", "Received", "received"}},
                      OrderCase{"UnicodeLowerCase",
                                {{"\xC3\x84-x", ""}, {"z", ""}, {"\xC3\xA4-y", ""}},
                                {"z", "\xC3\x84-x", "\xC3\xA4-y"}},
                      // A decomposed é sorts as the composed one (after "f"), not by its plain "e".
                      OrderCase{"CanonicalForm", {{"e\xCC\x81", ""}, {"f", ""}}, {"f", "e\xCC\x81"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds a shown table 640 pixels wide at its own height. It waits until the window is exposed, so
// grabs and visual rects reflect real painting.
class HeadersTableViewTest : public ::testing::Test {
protected:
    std::unique_ptr<HeadersTableView> make(const Headers& headers) {
        auto view = std::make_unique<HeadersTableView>(headers);
        view->resize(640, view->height());
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        QApplication::processEvents();
        return view;
    }
};

// Colours are sampled 8 pixels into the value column. A row's background is read 3 pixels below
// its top, and its divider on its last pixel line.
TEST_F(HeadersTableViewTest, StripesEverySecondRowAndDividesAllButTheLast) {
    auto view = make({{"A", "1"}, {"B", "2"}, {"C", "3"}});
    const QImage image = view->viewport()->grab().toImage();
    const int x = HeadersTableView::nameColumnWidth + 8;
    const auto background = [&](int row) { return image.pixel(x, view->rowViewportPosition(row) + 3); };
    const auto lineBelow = [&](int row) {
        return image.pixel(x, view->rowViewportPosition(row) + view->rowHeight(row) - 1);
    };
    const QRgb gray21 = WindowPalette::gray21().rgb();
    const QRgb gray28 = WindowPalette::gray28().rgb();
    // Row 1 must be at least 8 grey levels brighter than row 0, and row 2 must match row 0 again.
    EXPECT_GE(qGray(background(1)) - qGray(background(0)), 8) << "a stripe one can follow";
    EXPECT_EQ(background(2), background(0));
    EXPECT_EQ(background(0), gray21);
    EXPECT_EQ(lineBelow(0), gray28);
    EXPECT_EQ(lineBelow(1), gray28);
    // The last row has no divider below it.
    EXPECT_NE(lineBelow(2), gray28);
    // The name column keeps its width, with its divider at its right edge.
    EXPECT_EQ(view->columnWidth(0), HeadersTableView::nameColumnWidth);
    // The name column's divider is its last pixel column.
    EXPECT_EQ(image.pixel(HeadersTableView::nameColumnWidth - 1, view->rowViewportPosition(0) + 3), gray28);
}

// One row gives the minimum body height. Sixty rows give a body exactly as tall as the vertical
// header's length, the sum of its row heights. The total is that plus the horizontal header, so
// the table itself never scrolls.
TEST_F(HeadersTableViewTest, BodyIsAtLeastTheMinimumAndAsTallAsAllItsRows) {
    auto one = make({{"From", "a@b"}});
    EXPECT_EQ(one->bodyHeight(), HeadersTableView::minimumBodyHeight);

    Headers many;
    for (int i = 0; i < 60; ++i)
        many["X-Field-" + std::to_string(100 + i)] = "value";
    auto tall = make(many);
    const int rows = tall->verticalHeader()->length();
    EXPECT_GT(rows, HeadersTableView::minimumBodyHeight);
    EXPECT_EQ(tall->bodyHeight(), rows);
    EXPECT_EQ(tall->height(), tall->horizontalHeader()->height() + rows);
    // Every row shows: the table has nothing to scroll, so the column's scroll bar is the only one.
    EXPECT_EQ(tall->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(tall->verticalScrollBar()->isVisible());
}

// A 3002-character value without spaces must wrap inside the value column. The name column keeps
// its width, both columns fit the viewport, and the row grows past four one-line rows.
TEST_F(HeadersTableViewTest, LongRunsWrapInsideTheValueColumn) {
    auto view = make({{"DKIM-Signature", "b=" + std::string(3000, 'A')}, {"To", "x"}});
    EXPECT_EQ(view->columnWidth(0), HeadersTableView::nameColumnWidth);
    EXPECT_LE(view->columnWidth(0) + view->columnWidth(1), view->viewport()->width());
    EXPECT_GT(view->rowHeight(0), 4 * view->rowHeight(1));
}

// The display-lines text replaces the override character in the display name with U+FFFD, leaving
// the address as written. The newline and the U+2028 separator in the subject become spaces.
TEST_F(HeadersTableViewTest, AnOverrideInADisplayNameNeverReachesTheAddress) {
    auto view =
        make({{"From", "Evil \u202EBank <attacker@evil.example>"}, {"Subject", "one\ntwo\u2028three"}});
    const QAbstractItemModel* model = view->model();
    const QString from = model->index(0, 1).data(HeadersTableModel::displayLinesRole).toString();
    EXPECT_EQ(from, QStringLiteral("Evil \uFFFDBank <attacker@evil.example>"));
    // The painted cell lays this text out as one paragraph.
    EXPECT_TRUE(testing::drawnInReadingOrder(from, QStringLiteral("Bank <attacker@evil.example>"),
                                             HeadersTableDelegate::valueFont()));
    EXPECT_EQ(model->index(1, 1).data(HeadersTableModel::displayLinesRole).toString(),
              QStringLiteral("one two three"))
        << "a decoded line break does not break the cell";

    // The text opened for selection is laid out the same way.
    const QModelIndex index = model->index(0, 1);
    // Clicking a value cell opens a QPlainTextEdit as the cell's index widget for selection. Its
    // first block must keep the same reading order.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    auto* editor = qobject_cast<QPlainTextEdit*>(view->indexWidget(index));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(testing::drawnInReadingOrder(editor->document()->firstBlock(),
                                             QStringLiteral("Bank <attacker@evil.example>")));
}

// The cell editor is read-only, and copy yields exactly the selection. Row 0 selects positions 6
// to 15 of "Hello wonderful world", which is "wonderful". Row 1 selects the whole shown text,
// whose inserted line breaks must not reach the clipboard.
TEST_F(HeadersTableViewTest, CopyTakesOnlyTheSelectionAndNothingCanBeEdited) {
    const std::string longRun(20'000, 'q'); // cut into display lines, copied whole
    auto view = make({{"Subject", "Hello wonderful world"}, {"X-Long", "<" + longRun + ">"}});
    const struct {
        int row;
        int from;
        int to;
        QString copied;
    } cases[] = {
        {0, 6, 15, QStringLiteral("wonderful")},
        {1, 0, 20'002, QString::fromStdString("<" + longRun + ">")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const QModelIndex index = view->model()->index(c.row, 1);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        auto* editor = qobject_cast<QPlainTextEdit*>(view->indexWidget(index));
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->isReadOnly());
        QTextCursor cursor = editor->textCursor();
        // Positions in the shown text: the long run gained line breaks, one character each.
        const int end = c.row == 1 ? editor->document()->characterCount() - 1 : c.to;
        cursor.setPosition(c.from);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
        editor->copy();
        EXPECT_EQ(QApplication::clipboard()->text(), c.copied);
        const QString before = editor->toPlainText();
        // Typing into the read-only editor must leave its text unchanged.
        QTest::keyClick(editor, Qt::Key_X);
        EXPECT_EQ(editor->toPlainText(), before);
    }
}

// One press, four moves and a release on a cell without an editor must open the editor. The
// selection must be a non-empty proper prefix, drawn in the highlight colour, and Ctrl+C must copy
// exactly it.
TEST_F(HeadersTableViewTest, OneDragSelectsPartOfACellVisiblyAndCopyTakesExactlyIt) {
    auto view = make({{"Subject", "Hello wonderful world"}, {"To", "ann@example.com"}});
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        const QModelIndex index = view->model()->index(row, 1);
        const QRect cell = view->visualRect(index);
        const QFontMetrics metrics(HeadersTableDelegate::valueFont());
        const QString text = index.data().toString();
        // From just inside the first letter to the middle of the text, in one press-drag-release
        // on a cell that has no editor yet.
        const int left = cell.left() + HeadersTableDelegate::horizontalPadding;
        const int y = cell.top() + HeadersTableDelegate::verticalPadding + metrics.height() / 2;
        const QPoint from(left + 1, y);
        // The drag ends at the advance of the first half of the text. For "Hello wonderful world"
        // (21 characters) that is "Hello wond".
        const QPoint to(left + metrics.horizontalAdvance(text.left(text.size() / 2)), y);
        ASSERT_EQ(view->indexWidget(index), nullptr);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step) {
            // Each synthesised move carries Qt::LeftButton as a held button, so the view sees it
            // as part of the drag started by the press.
            QMouseEvent move(QEvent::MouseMove, from + (to - from) * step / 4,
                             view->viewport()->mapToGlobal(from + (to - from) * step / 4), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &move);
        }
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
        QApplication::processEvents();

        auto* editor = qobject_cast<QPlainTextEdit*>(view->indexWidget(index));
        ASSERT_NE(editor, nullptr);
        const QString selected = editor->textCursor().selectedText();
        EXPECT_FALSE(selected.isEmpty());
        EXPECT_TRUE(text.startsWith(selected)) << selected.toStdString();
        EXPECT_LT(selected.size(), text.size());

        // The selection is drawn in the highlight colour on the cell, the rest of the cell is not.
        // Along the top of the line, above the letters: the selection in the highlight colour, the rest
        // of the cell not.
        const QImage image = view->viewport()->grab().toImage();
        const QColor highlight = editor->palette().color(QPalette::Active, QPalette::Highlight);
        const auto isHighlight = [&](int x) {
            // The sample sits one pixel below the line's top, above the glyphs, so letter pixels
            // cannot change the colour read.
            return QColor(image.pixel(x, cell.top() + HeadersTableDelegate::verticalPadding + 1)) ==
                   highlight;
        };
        int highlighted = 0;
        for (int x = left + 2; x < to.x() - 2; ++x)
            highlighted += isHighlight(x) ? 1 : 0;
        // Every pixel from two past the start to two before the drag's end must be highlighted.
        // The two-pixel margins keep the edges out of the count.
        EXPECT_EQ(highlighted, to.x() - 2 - (left + 2));
        // A point near the cell's right edge, past the selection, must not be highlighted.
        EXPECT_FALSE(isHighlight(cell.right() - 4)) << "the cell itself is not drawn selected";

        QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), selected);
    }
}

} // namespace
} // namespace postlark
