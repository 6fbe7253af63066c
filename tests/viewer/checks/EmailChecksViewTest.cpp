// EmailChecksViewTest.cpp - the quality report view: runs per id and re-run, sections, checklist.
#include "viewer/checks/EmailChecksView.hpp"

#include "inbox/QtMainThreadDispatcher.hpp"
#include "viewer/checks/EmailScoreDial.hpp"
#include "viewer/checks/QualityReportSection.hpp"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace postlark {
namespace {

// Each call gets a random id, so the view treats every result as a different message and starts a
// run.
MessagePtr message(std::optional<std::string> html, std::optional<std::string> text = "Plain text") {
    auto m = std::make_shared<EmailMessage>();
    m->id = UUID::random();
    m->htmlBody = std::move(html);
    m->textBody = std::move(text);
    return m;
}

/// Passes every rule: no findings, no broken links or images.
const char* cleanHTML =
    "<html><head><meta name=\"viewport\" content=\"width=device-width\">"
    "<style>@media (max-width:600px){} @media (prefers-color-scheme: dark){}</style></head>"
    "<body><table><tr><td><h1>Hi</h1><a href=\"https://example.com/unsubscribe\">"
    "unsubscribe</a></td></tr></table></body></html>";

// The relative links are appended after cleanHTML; the report counts each one as a broken link
// (600 in the long-list test).
std::string withLinks(int count) {
    std::string html = cleanHTML;
    for (int i = 0; i < count; ++i)
        html += "<a href=\"page" + std::to_string(i) + ".html\">x</a>";
    return html;
}

/// The texts of the visible labels below `widget`, in layout order.
QStringList texts(const QWidget* widget) {
    QStringList found;
    // findChildren order gives the labels in the order they were created.
    for (const QLabel* label : widget->findChildren<QLabel*>()) {
        if (label->isVisibleTo(widget))
            found << label->text();
    }
    return found;
}

class EmailChecksViewTest : public testing::Test {
protected:
    void SetUp() override {
        // Installed before the view is shown or given a message, so it is in place before any
        // check run starts.
        QtMainThreadDispatcher::install();
        view.resize(700, 800);
        view.show();
    }

    bool waitForReport(int count = 1) {
        // Waits for the spy to reach a cumulative count of reportShown signals, allowing up to two
        // minutes for slow runs.
        return QTest::qWaitFor([&] { return shown.count() >= count; }, 120'000);
    }

    EmailChecksView view;
    QSignalSpy shown{&view, &EmailChecksView::reportShown};
};

TEST_F(EmailChecksViewTest, VerdictsAndSectionsOfRealReports) {
    struct Row {
        const char* name;
        MessagePtr message;
        int score;
        const char* title;
        bool hasDescription;
        QStringList headings; // empty: the empty state
    };
    // A score of -1 skips the dial check. An empty headings list expects the "No issues detected"
    // empty state.
    const Row rows[] = {
        {"no HTML", message(std::nullopt), 82, "Needs immediate attention", true, {QStringLiteral("Errors")}},
        {"clean", message(cleanHTML), 100, "Looks strong overall", false, {}},
        {"relative links",
         message(withLinks(2)),
         -1,
         "Looks strong overall",
         false,
         {QStringLiteral("Links issues")}},
    };
    int reports = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view.setMessage(row.message);
        EXPECT_FALSE(view.report().has_value()); // empty until the run ends
        // The spy keeps counting across rows, so each row waits for one more report than the last.
        ASSERT_TRUE(waitForReport(++reports));
        ASSERT_TRUE(view.report().has_value());
        if (row.score >= 0) {
            EXPECT_EQ(view.dial()->score(), row.score);
        }
        EXPECT_EQ(view.verdictTitle(), QString::fromUtf8(row.title));
        EXPECT_EQ(!view.verdictDescription().isEmpty(), row.hasDescription);
        if (row.headings.isEmpty()) {
            EXPECT_EQ(view.findings()->accessibleName(), QStringLiteral("No issues detected"));
            continue;
        }
        QStringList headings;
        // The findings widget's direct children are the sections; their accessible names are the
        // headings.
        for (const QWidget* child : view.findings()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            headings << child->accessibleName();
        EXPECT_EQ(headings, row.headings);
    }
}

TEST_F(EmailChecksViewTest, LongListsShowFiveHundredRowsAndCountTheRest) {
    // With 600 broken links, 500 rows are expected, and the "more" line counts the remaining 600 -
    // 500 = 100.
    view.setMessage(message(withLinks(600)));
    ASSERT_TRUE(waitForReport());
    ASSERT_EQ(view.report()->brokenLinks.size(), 600u);
    const QWidget* links = view.findings()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).front();
    EXPECT_EQ(links->accessibleName(), QStringLiteral("Links issues"));
    // Five hundred rows under the sanitizers with every core busy took longer than twenty seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isBuildingRows(); }, 120'000));
    const QList<QWidget*> rows = links->findChildren<QWidget*>(QStringLiteral("resourceRow"));
    ASSERT_EQ(rows.size(), 500);
    EXPECT_EQ(rows.front()->accessibleName(), QStringLiteral("page0.html"));
    EXPECT_EQ(rows.back()->accessibleName(), QStringLiteral("page499.html"));
    // The "more" line stays last, below every row.
    QApplication::processEvents();
    const QLabel* more = nullptr;
    for (const QLabel* label : links->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("… and 100 more"))
            more = label;
    }
    ASSERT_NE(more, nullptr);
    // Both positions are mapped into the links section, so the comparison is in one coordinate
    // system.
    EXPECT_GT(more->mapTo(links, QPoint()).y(), rows.back()->mapTo(links, QPoint()).y());
}

TEST_F(EmailChecksViewTest, ChecklistInCodePointOrderCollapsesForANewMessageOnly) {
    const MessagePtr shownMessage = message(cleanHTML);
    view.setMessage(shownMessage);
    ASSERT_TRUE(waitForReport());
    EXPECT_FALSE(view.isChecklistExpanded());
    EXPECT_FALSE(view.checklistBody()->isVisible());
    // All five category titles are looked for, but the clean report is expected to show only four,
    // sorted by code point (C, D, R, S).
    const QStringList titles = {QStringLiteral("Content & UX"), QStringLiteral("Deliverability"),
                                QStringLiteral("Rendering & Compatibility"),
                                QStringLiteral("Structure & Code"), QStringLiteral("Assets & Links")};
    QStringList categories;
    for (const QString& text : texts(view.checklistBody())) {
        if (titles.contains(text))
            categories << text;
    }
    EXPECT_EQ(categories,
              (QStringList{QStringLiteral("Content & UX"), QStringLiteral("Deliverability"),
                           QStringLiteral("Rendering & Compatibility"), QStringLiteral("Structure & Code")}));

    // Clicking the header expands the checklist and shows its body.
    QTest::mouseClick(view.checklistHeader(), Qt::LeftButton);
    EXPECT_TRUE(view.isChecklistExpanded());
    EXPECT_TRUE(view.checklistBody()->isVisible());

    // Re-running the same message keeps the checklist expanded.
    view.rerunButton()->click();
    ASSERT_TRUE(waitForReport(2));
    EXPECT_TRUE(view.isChecklistExpanded());

    // A new value with the same id is no new message: nothing runs, nothing collapses.
    view.setMessage(std::make_shared<EmailMessage>(*shownMessage));
    // The short wait gives a run, had one started, time to report.
    QTest::qWait(50);
    EXPECT_EQ(shown.count(), 2);
    EXPECT_TRUE(view.isChecklistExpanded());

    view.setMessage(message(std::nullopt));
    // A message with a new id collapses the checklist at once, before its report arrives.
    EXPECT_FALSE(view.isChecklistExpanded());
    ASSERT_TRUE(waitForReport(3));
    EXPECT_FALSE(view.isChecklistExpanded());
}

TEST_F(EmailChecksViewTest, OnlyTheLatestRunForTheShownMessageIsApplied) {
    const MessagePtr first = message(std::nullopt);
    const MessagePtr second = message(cleanHTML);
    // The second message replaces the first before the first run ends.
    view.setMessage(first);
    view.setMessage(second);
    ASSERT_TRUE(waitForReport());
    // Waiting a little longer would catch a late report from the first run; only the second, clean
    // report (score 100) may be shown.
    QTest::qWait(100);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(view.report()->score, 100);
    EXPECT_TRUE(view.generatedText().startsWith(QStringLiteral("Generated ")));
}

} // namespace
} // namespace postlark
