// DetailColumn.hpp - the main window's third column: the selected message, the first-run card or a
// placeholder.
#pragma once

#include "window/MessageDetailPane.hpp"

#include <QWidget>

class QScrollArea;
class QStackedWidget;

namespace postlark {

class InboxViewModel;
class LoadingIndicator;
class OnboardingCard;
class RebuildScheduler;

/// Shows the view model's `selectedMessage` in the one message pane it keeps for its life; with no
/// selected message, "Loading..." while the store's first listing is on its way (an empty mailbox
/// list then says nothing yet), then the onboarding card (in a vertical scroll area) while no
/// mailbox exists, else "Select a message to preview". It follows `selectedMessage`, the emptiness
/// of `mailboxes` and `hasLoadedMailboxes`, rebuilding once per event-loop turn however many of
/// their inputs change. At least 440 wide.
///
/// Threading: main thread. Ownership: a QObject child of its parent; it takes the pane's widget and
/// the card as children; `model` is borrowed and outlives it. Errors: none.
class DetailColumn : public QWidget {
    Q_OBJECT

public:
    enum class Page { message, loading, onboarding, placeholder };

    static constexpr int minimumColumnWidth = 440;

    /// Which page shows for a selected message (or none) and a mailbox list that is empty or not,
    /// loaded from the store or not yet.
    static Page pageFor(bool hasSelectedMessage, bool mailboxesEmpty, bool mailboxesLoaded);

    DetailColumn(InboxViewModel& model, MessageDetailPane* pane, OnboardingCard* card,
                 QWidget* parent = nullptr);

    /// Shows the page for these values now; hands `selected` to the pane when it is not the record
    /// the pane shows already.
    void present(const MessagePtr& selected, bool mailboxesEmpty, bool mailboxesLoaded);

    Page page() const { return page_; }
    MessageDetailPane* pane() const { return pane_; }
    LoadingIndicator* loadingIndicator() const { return loading_; }

private:
    QWidget* makePlaceholder();
    void rebuild();

    InboxViewModel& model_;
    MessageDetailPane* pane_;
    QStackedWidget* pages_;
    QScrollArea* onboarding_;
    QWidget* placeholder_ = nullptr;
    QWidget* loadingPage_ = nullptr;
    LoadingIndicator* loading_ = nullptr;
    RebuildScheduler* rebuild_;
    Page page_ = Page::placeholder;
    MessagePtr shownMessage_;
};

} // namespace postlark
