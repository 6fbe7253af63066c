// DetailLoadOrderTest.cpp - the detail column when the loads of quickly following selections end
// in any order: it shows the message selected now, and nothing stays waiting.
#include "viewer/detail/MessageDetailView.hpp"

#include "inbox/FocusedMessageLoader.hpp"
#include "inbox/InboxFixture.hpp"
#include "inbox/ListScope.hpp"
#include "inbox/MessageReadState.hpp"
#include "inbox/MessageReader.hpp"
#include "viewer/text/RawTextView.hpp"
#include "window/DetailColumn.hpp"
#include "window/OnboardingCard.hpp"

#include <QApplication>

#include <algorithm>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace postlark {
namespace {

using Content = MessageDetailView::Content;

/// The window's road of one selection without the list: the column shows the selected message and
/// the focused-message loader loads its source, both as in the program.
class DetailLoadOrderTest : public testing::InboxFixture {
protected:
    void SetUp() override {
        makeModel();
        // The oldest first: the refresh focuses the newest, so choosing "start" is a change.
        const char* subjects[] = {"start", "second", "third", "fourth"};
        int hour = 8;
        for (const char* subject : subjects) {
            const std::string date = "Sat, 12 Dec 2026 " + std::to_string(hour++) + ":00:00 +0000";
            MessagePtr stored =
                storeMessage("INBOX", subject, date, "Content-Type: text/html; charset=utf-8\r\n",
                             "<p>body of " + std::string(subject) + "</p>\r\n");
            ids[subject] = stored->id;
        }
        await(model->refresh());
        std::vector<MessagePtr> all;
        for (const auto& [subject, id] : ids)
            all.push_back(storage().message(id));
        await(model->readState().markAsRead(all)); // no read-flag write in the loads below
        // The search index is built now, so a search later reads nothing on the side.
        model->setSearchText("nothing matches this");
        model->setSearchText("");

        view = new MessageDetailView(*model, defaults);
        auto* card = new OnboardingCard(*model, clipboard, OnboardingSnippet::laravel);
        column = std::make_unique<DetailColumn>(*model, view, card);
        column->resize(800, 600);
        column->show();
        model->focusedMessageLoader().attach(column.get());
        QApplication::processEvents();
    }

    void TearDown() override { column.reset(); }

    /// Selects `subject` and waits until its content and source are shown and nothing waits.
    void settleOn(const std::string& subject) {
        model->setSelectedMessageID(ids.at(subject));
        ASSERT_TRUE(processEventsUntil([&] { return showsSettled(subject); })) << "settling on " << subject;
    }

    bool showsSettled(const std::string& subject) const {
        const UUID& id = ids.at(subject);
        return column->page() == DetailColumn::Page::message && view->shownRecord() &&
               view->shownRecord()->id == id && view->fullRecord() && view->fullRecord()->id == id &&
               model->rawContentMessageID() == id && !view->isAwaitingContent();
    }

    /// Reads the column and the loader start for a newly shown message: its bodies and its source.
    std::size_t readsPerSelection() const {
        return MessageReader::isListingRecord(model->scope().selectedMessage()) ? 2 : 1;
    }

    /// What the current mode shows of `subject`, or why not.
    std::string shownOf(const std::string& subject) const {
        const std::string marker = "body of " + subject;
        switch (view->content()) {
        case Content::htmlPreview:
            return view->fullRecord() && view->fullRecord()->id == ids.at(subject) ? "html"
                                                                                   : "another message's html";
        case Content::textPane:
            return view->textPane()->wholeText().contains(QString::fromStdString(marker)) ? "text"
                                                                                          : "another text";
        case Content::rawPane:
            return view->rawPane()->wholeText().contains(QString::fromStdString("Subject: " + subject))
                       ? "raw"
                       : "another source: " + view->rawPane()->wholeText().left(60).toStdString();
        default:
            return "content " + std::to_string(int(view->content()));
        }
    }

    std::map<std::string, UUID> ids;
    MessageDetailView* view = nullptr;
    std::unique_ptr<DetailColumn> column;
};

/// One step of a person: choose a message, or type into the search field.
struct Step {
    enum class Kind { select, search } kind;
    std::string value;
};
Step select(std::string subject) {
    return {Step::Kind::select, std::move(subject)};
}
Step search(std::string text) {
    return {Step::Kind::search, std::move(text)};
}

TEST_F(DetailLoadOrderTest, EveryOrderOfOverlappingLoadsEndsOnTheSelectedMessage) {
    struct Row {
        const char* name;
        std::vector<Step> steps;
        /// The loads started so far end (in every order) after this step; the rest run after.
        std::size_t deliverAfter;
        std::string selected;
    };
    const Row rows[] = {
        {"on to another, then a third", {select("second"), select("third")}, 1, "third"},
        {"away and back", {select("second"), select("start")}, 1, "start"},
        {"three in a row", {select("second"), select("third"), select("fourth")}, 2, "fourth"},
        {"two away, then back", {select("second"), select("third"), select("start")}, 2, "start"},
        {"back and forth", {select("second"), select("start"), select("second")}, 2, "second"},
        {"hidden by a search while its load runs",
         {select("second"), search("nothing matches this"), search("")},
         1,
         "second"},
    };
    const MessageViewMode modesDuringLoads[] = {MessageViewMode::html, MessageViewMode::raw};
    for (const Row& row : rows) {
        for (const MessageViewMode mode : modesDuringLoads) {
            std::size_t loads = 0;
            for (std::size_t i = 0; i <= row.deliverAfter; ++i)
                loads += row.steps[i].kind == Step::Kind::select ? 1 : 0;
            std::vector<std::size_t> order(loads);
            std::iota(order.begin(), order.end(), 0);
            do {
                std::string orderText;
                for (std::size_t load : order)
                    orderText += std::to_string(load);
                SCOPED_TRACE(::testing::Message()
                             << row.name << ", mode " << int(mode) << ", loads end in order " << orderText);
                model->setViewMode(mode);
                settleOn("start");
                const std::size_t reads = readsPerSelection();
                {
                    testing::HeldMainThread held;
                    std::size_t expected = 0;
                    for (std::size_t i = 0; i < row.steps.size(); ++i) {
                        const Step& step = row.steps[i];
                        if (step.kind == Step::Kind::select) {
                            model->setSelectedMessageID(ids.at(step.value));
                            expected += reads;
                            // The column shows the selection a turn later and starts its read then.
                            ASSERT_TRUE(processEventsUntil([&] { return held.heldCount() >= expected; }));
                        } else {
                            model->setSearchText(step.value);
                            QApplication::processEvents();
                        }
                        if (i != row.deliverAfter)
                            continue;
                        // Each load's results lie together, in the order the loads started.
                        std::vector<std::size_t> pending(held.heldCount());
                        std::iota(pending.begin(), pending.end(), 0);
                        for (std::size_t load : order) {
                            for (std::size_t k = 0; k < reads; ++k) {
                                const std::size_t task = load * reads + k;
                                const auto at = std::find(pending.begin(), pending.end(), task);
                                held.run(std::size_t(at - pending.begin()));
                                pending.erase(at);
                            }
                        }
                        QApplication::processEvents();
                    }
                }
                ASSERT_TRUE(processEventsUntil([&] { return showsSettled(row.selected); }))
                    << "awaiting: " << view->isAwaitingContent() << ", " << shownOf(row.selected);
                for (const MessageViewMode shown :
                     {MessageViewMode::html, MessageViewMode::text, MessageViewMode::raw}) {
                    model->setViewMode(shown);
                    EXPECT_TRUE(processEventsUntil([&] { return !view->isAwaitingContent(); }))
                        << "still waiting in mode " << int(shown);
                    const std::string expected = shown == MessageViewMode::html   ? "html"
                                                 : shown == MessageViewMode::text ? "text"
                                                                                  : "raw";
                    EXPECT_EQ(shownOf(row.selected), expected) << "mode " << int(shown);
                }
            } while (std::next_permutation(order.begin(), order.end()));
        }
    }
}

} // namespace
} // namespace postlark
