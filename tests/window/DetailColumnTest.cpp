// DetailColumnTest.cpp - which page the detail column shows, and the one message pane it keeps.
#include "WindowFixture.hpp"

#include "window/DetailColumn.hpp"
#include "widgets/LoadingIndicator.hpp"
#include "window/MessageDetailStandIn.hpp"
#include "window/OnboardingCard.hpp"

#include <QLabel>
#include <QStackedWidget>

#include <ostream>

namespace postlark {
namespace {

/// A pane that records every message it is handed.
class RecordingPane final : public QWidget, public MessageDetailPane {
public:
    // The pane is its own widget, so the column places this object in its stack.
    QWidget* widget() override { return this; }
    // Records each message in order of arrival, so the tests can tell both how often and in what
    // order the pane was handed records.
    void show(const MessagePtr& message) override { shown.push_back(message); }
    std::vector<MessagePtr> shown;
};

// One row of the page table: whether a message is selected, whether the mailbox list is empty and
// whether it has loaded, with the expected page and the object name of the widget the stack shows.
struct PageRow {
    const char* name;
    bool selected;
    bool mailboxesEmpty;
    bool mailboxesLoaded;
    DetailColumn::Page page;
    const char* shownObjectName;
};

void PrintTo(const PageRow& row, std::ostream* out) {
    *out << row.name;
}

// WindowFixture supplies the model, the clipboard, message() and settle(); the parameter interface
// adds the table rows.
class DetailColumnPageTest : public testing::WindowFixture, public ::testing::WithParamInterface<PageRow> {
protected:
    /// A column with a recording pane, over the fixture's view model.
    DetailColumn& makeColumn() {
        // The model must exist before the card and the column, because both take *model.
        makeModel();
        pane = new RecordingPane;
        // This object name is what the "message" rows expect the stack to show.
        pane->setObjectName(QStringLiteral("messageDetail"));
        card = new OnboardingCard(*model, clipboard, OnboardingSnippet::laravel);
        column = std::make_unique<DetailColumn>(*model, pane, card);
        return *column;
    }

    // Assumes the column holds one QStackedWidget, and takes the page it shows.
    QWidget* shownPage() const { return column->findChild<QStackedWidget*>()->currentWidget(); }

    RecordingPane* pane = nullptr;
    OnboardingCard* card = nullptr;
    // Held by the fixture so the column is destroyed with it; pane and card are kept only to
    // inspect them.
    std::unique_ptr<DetailColumn> column;
};

TEST_P(DetailColumnPageTest, ShowsThePageOfTheTable) {
    const PageRow& row = GetParam();
    DetailColumn& detail = makeColumn();
    const MessagePtr selected = row.selected ? message("inbox", "Hello") : nullptr;
    detail.present(selected, row.mailboxesEmpty, row.mailboxesLoaded);

    EXPECT_EQ(detail.page(), row.page);
    // The static pageFor must agree with the page the column actually shows for the same inputs.
    EXPECT_EQ(DetailColumn::pageFor(row.selected, row.mailboxesEmpty, row.mailboxesLoaded), row.page);
    // The loading indicator runs only on the loading page.
    EXPECT_EQ(detail.loadingIndicator()->isLoading(), row.page == DetailColumn::Page::loading);
    EXPECT_EQ(shownPage()->objectName(), QString::fromLatin1(row.shownObjectName));
    // The pane is handed a record only when one is selected.
    if (row.selected) {
        ASSERT_EQ(pane->shown.size(), 1u);
        EXPECT_EQ(pane->shown.front(), selected);
    } else {
        EXPECT_TRUE(pane->shown.empty());
    }
}

// A selection always wins; with nothing selected, a list that has not loaded yet shows loading,
// even when it is empty; once loaded, no mailboxes means the card and otherwise the placeholder.
INSTANTIATE_TEST_SUITE_P(Rows, DetailColumnPageTest,
                         ::testing::Values(PageRow{"SelectedWithMailboxes", true, false, true,
                                                   DetailColumn::Page::message, "messageDetail"},
                                           PageRow{"SelectedEvenWithoutMailboxes", true, true, true,
                                                   DetailColumn::Page::message, "messageDetail"},
                                           PageRow{"SelectedWhileTheStoreLoads", true, false, false,
                                                   DetailColumn::Page::message, "messageDetail"},
                                           PageRow{"NothingAndNoMailboxIsTheCard", false, true, true,
                                                   DetailColumn::Page::onboarding, "onboardingScroll"},
                                           PageRow{"NothingWithMailboxesIsThePlaceholder", false, false, true,
                                                   DetailColumn::Page::placeholder, "selectionPlaceholder"},
                                           PageRow{"NothingListedYetIsLoadingNotTheCard", false, true, false,
                                                   DetailColumn::Page::loading, "loadingPage"},
                                           PageRow{"NothingSelectedYetIsLoading", false, false, false,
                                                   DetailColumn::Page::loading, "loadingPage"}),
                         [](const ::testing::TestParamInfo<PageRow>& info) {
                             return std::string(info.param.name);
                         });

using DetailColumnTest = DetailColumnPageTest;

// first is presented twice but recorded once, and nullptr hands nothing over; markedRead is a
// separate record copied from second with isRead set, so it is handed over again.
TEST_F(DetailColumnTest, KeepsOnePaneAndHandsItEachNewRecord) {
    DetailColumn& detail = makeColumn();
    const MessagePtr first = message("inbox", "First");
    const MessagePtr second = message("inbox", "Second");
    auto markedRead = std::make_shared<EmailMessage>(*second);
    markedRead->isRead = true;

    detail.present(first, false, true);
    detail.present(first, false, true);
    detail.present(nullptr, false, true);
    detail.present(second, false, true);
    detail.present(markedRead, false, true);

    // The column keeps the pane it was given rather than replacing it.
    EXPECT_EQ(detail.pane(), pane);
    EXPECT_EQ(shownPage(), pane) << "the same widget stays in place";
    const std::vector<MessagePtr> expected{first, second, markedRead};
    EXPECT_EQ(pane->shown, expected) << "no repeat for the record already shown";
}

// A fresh model with an empty store starts on the onboarding card.
TEST_F(DetailColumnTest, FollowsTheViewModelOncePerTurn) {
    DetailColumn& detail = makeColumn();
    EXPECT_EQ(detail.page(), DetailColumn::Page::onboarding) << "a first start with an empty store";

    model->setMailboxes({Mailbox{"inbox", {message("inbox", "Hello")}}});
    model->setSearchText("no such text");
    // Model changes are not applied inside the change; the page updates only once events are
    // processed.
    EXPECT_EQ(detail.page(), DetailColumn::Page::onboarding) << "not rebuilt inside the change";
    settle();
    // After settle(), a search without hits over an existing mailbox shows the placeholder, not
    // the card.
    EXPECT_EQ(detail.page(), DetailColumn::Page::placeholder)
        << "a search without hits, with a mailbox: never the card";
    EXPECT_GE(detail.minimumWidth(), DetailColumn::minimumColumnWidth);
}

TEST(MessageDetailStandInTest, ShowsMailTextLiterally) {
    // Each field holds markup, an entity or a "%2" placeholder, so only plain-text labels with no
    // argument substitution show them unchanged.
    MessageDetailStandIn standIn;
    auto record = std::make_shared<EmailMessage>();
    record->subject = "<b>x</b> & %2";
    record->headers["from"] = "<i>Sender</i> <s@example.com>";
    record->bodyPreview = "<script>preview</script>";
    standIn.show(record);
    EXPECT_EQ(standIn.message(), record);
    const auto labels = standIn.findChildren<QLabel*>();
    ASSERT_FALSE(labels.empty());
    for (const QLabel* label : labels)
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // The first label holds the body preview, shown character for character.
    EXPECT_EQ(labels.front()->text(), QStringLiteral("<script>preview</script>"));
}

} // namespace
} // namespace postlark
