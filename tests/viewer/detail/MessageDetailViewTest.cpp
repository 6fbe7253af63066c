// MessageDetailViewTest.cpp - the detail column: content per mode, resets per message, the badge.
#include "viewer/detail/MessageDetailView.hpp"

#include "inbox/InboxFixture.hpp"
#include "inbox/InboxPreferences.hpp"
#include "store/LightRecord.hpp"
#include "support/AccessibleLabels.hpp"
#include "support/GlyphAdvances.hpp"
#include "viewer/checks/EmailChecksView.hpp"
#include "viewer/headers/HeadersTableView.hpp"
#include "viewer/html/HoveredLinkBadge.hpp"
#include "viewer/headers/MessageHeaderView.hpp"
#include "viewer/text/RawTextView.hpp"
#include "widgets/LoadingIndicator.hpp"
#include "widgets/WrappingLabel.hpp"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>

namespace postlark {
namespace {

using Content = MessageDetailView::Content;

// Fixture for the detail column. Each test gets a fresh model from the inbox fixture and a 700×500
// view bound to that model and the fixture's defaults.
class MessageDetailViewTest : public testing::InboxFixture {
protected:
    void SetUp() override {
        makeModel();
        view = std::make_unique<MessageDetailView>(*model, defaults);
        view->resize(700, 500);
        // The base is named because the view's own show takes a message, and that overload hides
        // QWidget::show. The widget must really be shown for the visibility, scroll-bar and pixel
        // checks below.
        view->QScrollArea::show();
    }

    // Builds an INBOX record with the given bodies and headers. std::nullopt leaves a body absent,
    // which the rows below treat differently from an empty string. The default header map holds
    // one From entry.
    static MessagePtr withBodies(std::optional<std::string> html, std::optional<std::string> text,
                                 std::map<std::string, std::string> headers = {{"From", "a@b"}}) {
        return record("INBOX", "Subject", 1000, false, {"tagged"}, [&](EmailMessage& m) {
            m.htmlBody = html;
            m.textBody = text;
            m.headers = headers;
        });
    }

    std::unique_ptr<MessageDetailView> view;
};

// Table-driven check of which content kind each mode picks for each combination of bodies, and of
// the text that the pane or the empty state then shows.
TEST_F(MessageDetailViewTest, ContentForEveryModeAndBody) {
    using O = std::optional<std::string>;
    struct Row {
        const char* name;
        MessageViewMode mode;
        O html;
        O text;
        Content content;
        QString shown; // pane text or empty-state text
    };
    // The rows pin the fallbacks. HTML mode with an empty HTML body shows the text body untrimmed,
    // so " t \n" stays as it is. Text mode trims, so "\n  body \n" becomes "body". Text mode
    // without a text body shows the HTML source as text.
    const Row rows[] = {
        {"html with body", MessageViewMode::html, "<p>x</p>", "t", Content::htmlPreview, {}},
        {"html empty falls to untrimmed text", MessageViewMode::html, "", " t \n", Content::textPane,
         " t \n"},
        {"html with neither", MessageViewMode::html, std::nullopt, std::nullopt, Content::emptyState,
         "No HTML content available"},
        {"text trimmed", MessageViewMode::text, std::nullopt, "\n  body \n", Content::textPane, "body"},
        {"text blank is an empty pane", MessageViewMode::text, std::nullopt, "  \n ", Content::textPane, ""},
        {"text falls to html source", MessageViewMode::text, "", std::nullopt, Content::textPane, ""},
        {"text falls to html source with markup", MessageViewMode::text, "<b>", std::nullopt,
         Content::textPane, "<b>"},
        {"text with neither", MessageViewMode::text, std::nullopt, std::nullopt, Content::emptyState,
         "No text content available"},
        {"headers", MessageViewMode::headers, std::nullopt, std::nullopt, Content::headersTable, {}},
        {"checks", MessageViewMode::checks, std::nullopt, std::nullopt, Content::checksReport, {}},
    };
    // All rows run in order on one view and one model, so each show must replace whatever the
    // previous row left on screen.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        model->setViewMode(row.mode);
        view->show(withBodies(row.html, row.text));
        EXPECT_EQ(view->content(), row.content);
        // Only the text pane and the empty state carry text to compare. The other kinds are
        // checked by their content kind alone.
        if (row.content == Content::textPane) {
            EXPECT_EQ(view->textPane()->wholeText(), row.shown);
        }
        if (row.content == Content::emptyState) {
            EXPECT_EQ(view->emptyStateText()->text(), row.shown);
        }
    }
    // An empty header map overrides the default From header. Headers mode then gives the empty
    // state instead of a table with no rows.
    model->setViewMode(MessageViewMode::headers);
    view->show(withBodies(std::nullopt, std::nullopt, {}));
    EXPECT_EQ(view->emptyStateText()->text(), QStringLiteral("No headers available"));
}

// For each mode that puts labels on screen, every accessible label must read the text it visibly
// shows.
TEST_F(MessageDetailViewTest, ScreenReadersReadEveryLabelsTextNotACaptionInItsPlace) {
    MessagePtr message = withBodies(std::nullopt, "body", {{"From", "Ann <ann@example.com>"}, {"To", "b@c"}});
    for (MessageViewMode mode :
         {MessageViewMode::text, MessageViewMode::headers, MessageViewMode::raw, MessageViewMode::checks}) {
        SCOPED_TRACE(static_cast<int>(mode));
        model->setViewMode(mode);
        view->show(message);
        // Lets queued events run for 50 ms before the labels are collected.
        processEventsFor(std::chrono::milliseconds(50));
        const std::vector<testing::AccessibleLabel> labels = testing::accessibleLabels(view.get());
        // More than three labels must be found, so the loop below cannot pass on an empty or
        // almost empty list.
        EXPECT_GT(labels.size(), 3u);
        for (const testing::AccessibleLabel& label : labels)
            EXPECT_TRUE(label.readsItsText()) << "shows \"" << label.shown.toStdString() << "\", reads \""
                                              << label.name.toStdString() << "\"";
    }
}

TEST_F(MessageDetailViewTest, RawPaneShowsTheViewModelsTextOrItsEmptyWords) {
    model->setViewMode(MessageViewMode::raw);
    view->show(withBodies(std::nullopt, "t"));
    EXPECT_EQ(view->content(), Content::rawPane);
    // Raw text comes from the model's raw content, not from the shown message. Until setRawContent
    // is called, the pane stays empty.
    EXPECT_TRUE(view->rawPane()->wholeText().isEmpty())
        << "nothing until the raw text of this message arrives";
    model->setRawContent("Subject: hi\r\n\r\nbody");
    EXPECT_EQ(view->rawPane()->wholeText(), QStringLiteral("Subject: hi\r\n\r\nbody"));
    // An empty raw source gives the "No raw data available" words, not an empty pane.
    model->setRawContent("");
    EXPECT_EQ(view->rawPane()->wholeText(), QStringLiteral("No raw data available"));
    EXPECT_TRUE(testing::glyphsLineUp(view->rawPane()->font()));
}

// Scroll position, measured pane height and link badge survive a re-show of the same id. They
// reset only when the id changes. A mode switch clears the badge alone.
TEST_F(MessageDetailViewTest, OnlyANewIdResetsScrollHeightsAndBadge) {
    model->setViewMode(MessageViewMode::text);
    std::string longText;
    // One hundred lines make the pane taller than the 500-pixel view, so there is room to scroll
    // to 300.
    for (int i = 0; i < 100; ++i)
        longText += "line\n";
    MessagePtr first = withBodies(std::nullopt, longText);
    view->show(first);
    processEventsFor(std::chrono::milliseconds(50));
    const qreal measured = view->textPane()->boundHeight();
    ASSERT_GT(measured, 500);
    // The scroll range grows through the event loop, so the test waits for it before setting the
    // value.
    ASSERT_TRUE(processEventsUntil([&] { return view->verticalScrollBar()->maximum() >= 300; }));
    view->verticalScrollBar()->setValue(300);
    view->setHoveredLink(QStringLiteral("https://example.com/"));

    // The same id with new tags (a refresh): header updates, nothing resets.
    auto retagged = std::make_shared<EmailMessage>(*first);
    // A copy of the first record with one more tag: same id, different contents.
    retagged->setTags({"tagged", "more"});
    view->show(retagged);
    EXPECT_EQ(view->verticalScrollBar()->value(), 300);
    EXPECT_EQ(view->textPane()->boundHeight(), measured);
    EXPECT_TRUE(view->badge()->isShowing());
    // The header is rebuilt from the retagged record; its row count is pinned at 2.
    EXPECT_EQ(view->header()->rowTexts().size(), 2);

    // A mode switch clears only the badge.
    model->setViewMode(MessageViewMode::raw);
    EXPECT_FALSE(view->badge()->isShowing());
    EXPECT_EQ(view->verticalScrollBar()->value(), 300);
    model->setViewMode(MessageViewMode::text);
    // Back in text mode, the height measured before the switch is still the pane's bound height.
    EXPECT_EQ(view->textPane()->boundHeight(), measured);

    // The badge is shown again, so the show below can be seen to clear it.
    view->setHoveredLink(QStringLiteral("https://example.com/"));
    // A freshly built record with a new id resets all three: scroll to 0, badge hidden, and the
    // pane at 120 pixels for the short body.
    view->show(withBodies(std::nullopt, "short"));
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(view->badge()->isShowing());
    EXPECT_EQ(view->textPane()->height(), 120);
}

// QPointer goes null when its QObject is deleted. The last check therefore proves the report
// widget was destroyed, not just hidden.
TEST_F(MessageDetailViewTest, LeavingChecksDestroysTheReport) {
    model->setViewMode(MessageViewMode::checks);
    view->show(withBodies(std::nullopt, "t"));
    QPointer<QWidget> report = view->checksReport();
    ASSERT_TRUE(report);
    model->setViewMode(MessageViewMode::text);
    EXPECT_FALSE(report);
}

// The headers table follows the shown message: row 0 is "A", a new message replaces the rows, and
// leaving the mode drops the table. In checks mode, the report is built for the shown message.
TEST_F(MessageDetailViewTest, HeadersTableAndReportFollowTheShownMessage) {
    model->setViewMode(MessageViewMode::headers);
    view->show(withBodies(std::nullopt, "t", {{"b", "2"}, {"A", "1"}}));
    ASSERT_NE(view->headersTable(), nullptr);
    EXPECT_EQ(view->headersTable()->model()->index(0, 0).data().toString(), QStringLiteral("A"));
    view->show(withBodies(std::nullopt, "t", {{"Only", "1"}}));
    EXPECT_EQ(view->headersTable()->model()->rowCount(), 1);
    model->setViewMode(MessageViewMode::text);
    EXPECT_EQ(view->headersTable(), nullptr);

    model->setViewMode(MessageViewMode::checks);
    const MessagePtr shown = withBodies(std::nullopt, "t");
    view->show(shown);
    ASSERT_NE(view->checksReport(), nullptr);
    // The report fills in after show returns, so the test waits for it before reading its score.
    ASSERT_TRUE(processEventsUntil([&] { return view->checksReport()->report().has_value(); }));
    EXPECT_EQ(view->checksReport()->report()->score, 82);
}

// Listing records keep their bodies on disk only. The view reads them before showing anything. A
// read started for a record that is no longer shown must not replace the newer one.
TEST_F(MessageDetailViewTest, BodiesOfAListingRecordAreReadAndAStaleReadIsDropped) {
    // Listing records as the store hands them out: bodies on disk only.
    auto root = std::make_shared<const std::filesystem::path>(folders.path() / "store");
    std::vector<MessagePtr> listed;
    for (const char* body : {"first body\r\n", "second body\r\n"}) {
        MessagePtr stored = storeMessage("INBOX", "Subject", "Sat, 12 Dec 2026 10:00:00 +0000", {}, body);
        // LightRecord::make turns the stored record with bodies into a listing record under the
        // store root. isLight confirms the bodies are not held in memory.
        listed.push_back(LightRecord::make(*storage().withBodies(*stored)->record(), root));
        ASSERT_TRUE(LightRecord::isLight(listed.back()));
    }
    model->setViewMode(MessageViewMode::text);
    view->show(listed[0]);
    // While the read runs, the content is none rather than an empty text pane.
    EXPECT_EQ(view->content(), Content::none) << "nothing shown while the bodies are read";
    // The second record is shown before the first read can finish.
    view->show(listed[1]);
    ASSERT_TRUE(processEventsUntil([&] { return view->fullRecord() != nullptr; }));
    // An extra 50 ms gives a late first read time to land. The full record and the text must still
    // be the second's, and text mode trims "second body\r\n" to "second body".
    processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(view->fullRecord()->id, listed[1]->id);
    EXPECT_EQ(view->textPane()->wholeText(), QStringLiteral("second body"));
}

// The viewport mode is taken from the "htmlViewportMode" default. "mobile" and "tablet" map to
// their modes. Any other string, including "Mobile" with a capital, gives desktop, so the match is
// case-sensitive.
TEST_F(MessageDetailViewTest, ViewportModeComesFromDefaultsAndIsStored) {
    struct Row {
        const char* stored;
        HTMLViewportMode mode;
    };
    for (const Row& row :
         {Row{"mobile", HTMLViewportMode::mobile}, Row{"tablet", HTMLViewportMode::tablet},
          Row{"Mobile", HTMLViewportMode::desktop}, Row{"wide", HTMLViewportMode::desktop}}) {
        SCOPED_TRACE(row.stored);
        defaults.setString("htmlViewportMode", row.stored);
        // A new view for each row: each row sets the default before building the view that reads
        // it.
        MessageDetailView other(*model, defaults);
        EXPECT_EQ(other.viewportMode(), row.mode);
    }
}

/// A large raw source (over the pane's self-sizing limit), quoted-printable soft breaks included.
std::string largeRawSource(char fill) {
    // Headers come first. Lines of 70 fill characters, each ending in the quoted-printable soft
    // break "=\r\n", are added while the size is at most selfSizeLimit. The result is therefore
    // strictly longer than the limit.
    std::string source = "Subject: large\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
    while (source.size() <= std::size_t(RawTextView::selfSizeLimit))
        source += std::string(70, fill) + "=\r\n";
    return source;
}

// Raw mode with a message already shown, so each setRawContent goes straight to the raw pane.
class LargeRawSourceTest : public MessageDetailViewTest {
protected:
    void SetUp() override {
        MessageDetailViewTest::SetUp();
        model->setViewMode(MessageViewMode::raw);
        view->show(withBodies(std::nullopt, "t"));
    }
    /// Runs the loop until the raw pane holds `text` whole.
    bool rawPaneShows(const QString& text) {
        // Both conditions must hold: the pane has stopped loading and its whole text equals text.
        // An earlier or partial text does not count.
        return processEventsUntil(
            [&] { return !view->rawPane()->isLoading() && view->rawPane()->wholeText() == text; });
    }
};

// With decoding on, a large source is converted off the window's thread and ends as
// rawDisplayText. Turning decoding off converts it again, and the pane ends with the undecoded
// rawContent.
TEST_F(LargeRawSourceTest, ArrivesAsTheViewModelGivesItAfterConversionOffTheWindowsThread) {
    model->preferences().setDecodeQuotedPrintableInRaw(true);
    model->setRawContent(largeRawSource('a'));
    // Right after setRawContent the pane still holds the empty-source words, because a source over
    // the limit is not set synchronously.
    EXPECT_EQ(view->rawPane()->wholeText(), QStringLiteral("No raw data available"))
        << "the same message's text stays while the new one is converted off the window's thread";
    EXPECT_TRUE(rawPaneShows(QString::fromStdString(model->rawDisplayText())));

    model->preferences().setDecodeQuotedPrintableInRaw(false);
    EXPECT_TRUE(rawPaneShows(QString::fromStdString(model->rawContent())));
}

// A large source followed at once by a small one. The small one is set at once. The large one's
// conversion finishes later and must not overwrite it.
TEST_F(LargeRawSourceTest, NewerSourceWinsOverOneStillConverting) {
    model->setRawContent(largeRawSource('b'));
    model->setRawContent("Subject: small\r\n\r\nbody");
    EXPECT_EQ(view->rawPane()->wholeText(), QStringLiteral("Subject: small\r\n\r\nbody"));
    // 500 ms gives the large conversion time to finish and be dropped.
    processEventsFor(std::chrono::milliseconds(500));
    EXPECT_EQ(view->rawPane()->wholeText(), QStringLiteral("Subject: small\r\n\r\nbody"))
        << "the large one, converted later, is dropped";

    // Leaving raw mode while a large conversion runs, then returning, starts the conversion again.
    // The pane still ends with the source.
    model->setRawContent(largeRawSource('c'));
    model->setViewMode(MessageViewMode::text);
    processEventsFor(std::chrono::milliseconds(500));
    model->setViewMode(MessageViewMode::raw);
    EXPECT_TRUE(rawPaneShows(QString::fromStdString(model->rawContent()))) << "converted again on return";
}

// In raw mode before the source arrives, the view is awaiting. The loading indicator appears only
// after some event processing, and the raw pane stays hidden meanwhile.
TEST_F(MessageDetailViewTest, AWaitShowsLoadingInThePanesPlaceUntilTheTextArrives) {
    model->setViewMode(MessageViewMode::raw);
    view->show(withBodies(std::nullopt, "t"));
    EXPECT_TRUE(view->isAwaitingContent()) << "the raw source of this message has not arrived";
    EXPECT_FALSE(view->loadingIndicator()->isShowing()) << "not at once";
    ASSERT_TRUE(processEventsUntil([&] { return view->loadingIndicator()->isShowing(); }));
    EXPECT_FALSE(view->rawPane()->isVisible()) << "no empty grey pane meanwhile";

    // The arrival of the raw text ends the wait synchronously: indicator gone and pane visible
    // with the text, with no event processing in between.
    model->setRawContent("Subject: hi\r\n\r\nbody");
    EXPECT_FALSE(view->isAwaitingContent());
    EXPECT_FALSE(view->loadingIndicator()->isShowing());
    EXPECT_TRUE(view->rawPane()->isVisible());
    EXPECT_EQ(view->rawPane()->wholeText(), QStringLiteral("Subject: hi\r\n\r\nbody"));

    // A mode without a wait ends it too.
    view->show(withBodies(std::nullopt, "t"));
    // Showing a message again restarts the wait.
    ASSERT_TRUE(processEventsUntil([&] { return view->loadingIndicator()->isShowing(); }));
    // Headers mode needs no wait, so switching to it stops the indicator.
    model->setViewMode(MessageViewMode::headers);
    EXPECT_FALSE(view->loadingIndicator()->isLoading());
    EXPECT_EQ(view->content(), Content::headersTable);
}

// A text body over twice selfSizeLimit is converted on the pool. Right after show, the pane is
// empty and awaiting; it ends with the trimmed body.
TEST_F(MessageDetailViewTest, LargeTextBodiesAreConvertedOffTheWindowsThread) {
    model->setViewMode(MessageViewMode::text);
    // The leading spaces make the trimming visible in the final comparison.
    std::string body = "  ";
    while (body.size() <= std::size_t(RawTextView::selfSizeLimit) * 2)
        body += std::string(75, 'x') + "\n";
    view->show(withBodies(std::nullopt, body));
    EXPECT_EQ(view->content(), Content::textPane);
    EXPECT_TRUE(view->isAwaitingContent());
    EXPECT_TRUE(view->textPane()->wholeText().isEmpty()) << "converted on the pool, not here";
    ASSERT_TRUE(processEventsUntil([&] { return !view->isAwaitingContent(); }));
    EXPECT_EQ(view->textPane()->wholeText(), QString::fromStdString(body).trimmed());
    EXPECT_FALSE(view->loadingIndicator()->isLoading());

    // Leaving the mode before the conversion ends drops it.
    view->show(withBodies(std::nullopt, body + "more"));
    // The mode is left before the conversion ends. The 300 ms let that conversion run out while
    // headers are shown.
    model->setViewMode(MessageViewMode::headers);
    processEventsFor(std::chrono::milliseconds(300));
    // HTML mode without an HTML body falls back to the text, untrimmed. A new conversion must run,
    // and the pane ends with body plus "more", leading spaces kept.
    model->setViewMode(MessageViewMode::html);
    EXPECT_EQ(view->content(), Content::textPane) << "the HTML mode without HTML shows the text untrimmed";
    ASSERT_TRUE(processEventsUntil([&] { return !view->isAwaitingContent(); }));
    EXPECT_EQ(view->textPane()->wholeText(), QString::fromStdString(body + "more"));
}

} // namespace
} // namespace postlark
