// DetailColumn.cpp - the main window's third column: the selected message, the first-run card or a
// placeholder.
#include "window/DetailColumn.hpp"

#include "inbox/InboxViewModel.hpp"
#include "window/DisabledWhileHidden.hpp"
#include "widgets/LoadingIndicator.hpp"
#include "window/MessageDetailPane.hpp"
#include "window/OnboardingCard.hpp"
#include "widgets/RebuildScheduler.hpp"
#include "widgets/SecondaryText.hpp"
#include "widgets/SymbolLabel.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WindowPalette.hpp"

#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace postlark {

namespace {

// Copies the widget's own palette, changes only the Window colour and turns on auto-fill, so Qt
// paints that colour behind the widget instead of leaving whatever is underneath showing through.
void fillWith(QWidget* widget, const QColor& colour) {
    QPalette own = widget->palette();
    own.setColor(QPalette::Window, colour);
    widget->setPalette(own);
    widget->setAutoFillBackground(true);
}

} // namespace

// A selection wins over everything, then the load state, then emptiness: before the first listing
// an empty list proves nothing. For example, (false, true, false) gives loading, (false, true,
// true) gives onboarding, and (false, false, true) gives placeholder.
DetailColumn::Page DetailColumn::pageFor(bool hasSelectedMessage, bool mailboxesEmpty, bool mailboxesLoaded) {
    if (hasSelectedMessage)
        return Page::message;
    if (!mailboxesLoaded)
        return Page::loading;
    return mailboxesEmpty ? Page::onboarding : Page::placeholder;
}

DetailColumn::DetailColumn(InboxViewModel& model, MessageDetailPane* pane, OnboardingCard* card,
                           QWidget* parent)
    : QWidget(parent), model_(model), pane_(pane), pages_(new QStackedWidget(this)),
      onboarding_(new QScrollArea(this)), rebuild_(new RebuildScheduler(this, [this] { rebuild(); })) {
    setObjectName(QStringLiteral("detailColumn"));
    setAccessibleName(QStringLiteral("Message detail"));
    setMinimumWidth(minimumColumnWidth);

    onboarding_->setObjectName(QStringLiteral("onboardingScroll"));
    onboarding_->setAccessibleName(QStringLiteral("Getting started"));
    onboarding_->setFrameShape(QFrame::NoFrame);
    onboarding_->setWidgetResizable(true);
    // Only a card wider than the column (a very long host name) ever needs it.
    onboarding_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    onboarding_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll area's viewport gets the same gray as the loading page and the placeholder, so
    // switching pages never flashes a different background.
    fillWith(onboarding_->viewport(), WindowPalette::gray21());
    onboarding_->setWidget(card);

    placeholder_ = makePlaceholder();
    // All four pages must be in the stack before `applyToPages` runs below, because it guards only
    // the pages held at that moment.
    pages_->addWidget(pane_->widget());
    loading_ = LoadingIndicator::addPage(pages_);
    // The stack switches to the indicator's parent widget, not to the indicator itself, so that
    // parent is kept as the loading page.
    loadingPage_ = loading_->parentWidget();
    loadingPage_->setObjectName(QStringLiteral("loadingPage"));
    fillWith(loadingPage_, WindowPalette::gray21());
    pages_->addWidget(onboarding_);
    pages_->addWidget(placeholder_);
    DisabledWhileHidden::applyToPages(pages_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);

    // The scheduler coalesces these signals: any number of them firing in one event-loop turn
    // still gives a single `rebuild()`.
    for (auto signal : {&InboxViewModel::mailboxesChanged, &InboxViewModel::selectedMailboxIDChanged,
                        &InboxViewModel::selectedMessageIDChanged, &InboxViewModel::searchTextChanged,
                        &InboxViewModel::filteredMessagesChanged, &InboxViewModel::activeTagChanged,
                        &InboxViewModel::showUnreadOnlyChanged, &InboxViewModel::openedWhileUnreadOnlyChanged,
                        &InboxViewModel::hasLoadedMailboxesChanged})
        rebuild_->watch(&model_, signal);
    // Builds at once so the right page shows before the first event-loop turn; otherwise `page_`
    // would report its placeholder default.
    rebuild_->rebuildNow();
}

QWidget* DetailColumn::makePlaceholder() {
    auto* placeholder = new QWidget(this);
    placeholder->setObjectName(QStringLiteral("selectionPlaceholder"));
    fillWith(placeholder, WindowPalette::gray21());
    auto* column = new QVBoxLayout(placeholder);
    // The stretches above and below centre the symbol and the text vertically, with 16 pixels
    // between them.
    column->setSpacing(16);
    column->addStretch();
    column->addWidget(
        SecondaryText::apply(new SymbolLabel(QStringLiteral("envelope.open"), 40, {}, placeholder)), 0,
        Qt::AlignHCenter);
    auto* text = new QLabel(QStringLiteral("Select a message to preview"), placeholder);
    text->setFont(TextStyles::font(TextStyles::Style::body));
    column->addWidget(SecondaryText::apply(text), 0, Qt::AlignHCenter);
    column->addStretch();
    return placeholder;
}

void DetailColumn::present(const MessagePtr& selected, bool mailboxesEmpty, bool mailboxesLoaded) {
    page_ = pageFor(selected != nullptr, mailboxesEmpty, mailboxesLoaded);
    switch (page_) {
    case Page::message:
        // Pointer comparison: the pane reloads only for a different record. `shownMessage_`
        // survives while another page shows, so coming back to the same message does not reload
        // it.
        if (selected != shownMessage_) {
            shownMessage_ = selected;
            pane_->show(selected);
        }
        pages_->setCurrentWidget(pane_->widget());
        break;
    case Page::loading:
        pages_->setCurrentWidget(loadingPage_);
        break;
    case Page::onboarding:
        pages_->setCurrentWidget(onboarding_);
        break;
    case Page::placeholder:
        pages_->setCurrentWidget(placeholder_);
        break;
    }
}

void DetailColumn::rebuild() {
    // Reads only these three inputs from the model; the other watched signals just trigger a fresh
    // read.
    present(model_.selectedMessage(), model_.mailboxes().empty(), model_.hasLoadedMailboxes());
}

} // namespace postlark
