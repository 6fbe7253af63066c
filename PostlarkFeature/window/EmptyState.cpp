// EmptyState.cpp - what the message list column shows when no message is listed, and the way back.
#include "window/EmptyState.hpp"

#include "inbox/InboxViewModel.hpp"
#include "widgets/PlainText.hpp"
#include "widgets/QStringFromUTF8.hpp"
#include "widgets/RebuildScheduler.hpp"
#include "widgets/SecondaryText.hpp"
#include "widgets/SymbolLabel.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WrappingLabel.hpp"

#include <QPushButton>
#include <QVBoxLayout>

namespace postlark {

EmptyState::Look EmptyState::look(bool searchActive, bool showUnreadOnly,
                                  const std::optional<std::string>& activeTag) {
    const QString symbol = searchActive ? QStringLiteral("magnifyingglass")
                           : activeTag  ? QStringLiteral("tag")
                                        : QStringLiteral("tray");
    if (searchActive)
        return {symbol, tr("No messages found"), Action::clearSearch};
    if (showUnreadOnly)
        return {symbol, tr("No unread messages"), Action::showAll};
    if (activeTag)
        // The tag as stored, after the fixed words.
        return {symbol, tr("No messages tagged ") + qStringFromUTF8(*activeTag), Action::clearTagFilter};
    return {symbol, tr("No messages yet"), Action::none};
}

QString EmptyState::buttonText(Action action) {
    switch (action) {
    case Action::none:
        return {};
    case Action::clearSearch:
        return tr("Clear search");
    case Action::showAll:
        return tr("Show all");
    case Action::clearTagFilter:
        return tr("Clear tag filter");
    }
    return {};
}

EmptyState::EmptyState(InboxViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), rebuild_(new RebuildScheduler(this, [this] { rebuild(); })) {
    setObjectName(QStringLiteral("emptyState"));
    symbol_ = SecondaryText::apply(new SymbolLabel(QStringLiteral("tray"), symbolSize, {}, this));
    title_ = SecondaryText::apply(new WrappingLabel(this));
    title_->setObjectName(QStringLiteral("emptyStateTitle"));
    title_->setSelectable(false);
    title_->setAlignment(Qt::AlignHCenter);
    title_->setFont(TextStyles::font(TextStyles::Style::body));
    stack_ = new QVBoxLayout(this);
    // The title's label measures 2 pixels more than its text takes, below it; as much above keeps the
    // symbol and the text centred in the column.
    stack_->setContentsMargins(sidePadding, 2, sidePadding, 0);
    stack_->setSpacing(spacing);
    stack_->addStretch(1);
    stack_->addWidget(symbol_, 0, Qt::AlignHCenter);
    stack_->addWidget(title_);
    stack_->addStretch(1);

    rebuild_->watch(&viewModel_, &InboxViewModel::searchTextChanged);
    rebuild_->watch(&viewModel_, &InboxViewModel::showUnreadOnlyChanged);
    rebuild_->watch(&viewModel_, &InboxViewModel::activeTagChanged);
    rebuild_->rebuildNow();
}

void EmptyState::rebuildNow() {
    rebuild_->rebuildNow();
}

void EmptyState::rebuild() {
    look_ = look(!viewModel_.searchText().empty(), viewModel_.showUnreadOnly(), viewModel_.activeTag());
    symbol_->setSymbolName(look_.symbolName);
    title_->setText(look_.title);
    // The button exists only while there is something to undo, so no nameless control stays behind.
    if (look_.action == Action::none) {
        delete button_;
        button_ = nullptr;
        return;
    }
    if (!button_) {
        button_ = new QPushButton(this);
        button_->setObjectName(QStringLiteral("emptyStateButton"));
        // The small control size.
        button_->setFont(TextStyles::font(TextStyles::Style::footnote));
        button_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(button_, &QPushButton::clicked, this, &EmptyState::runAction);
        stack_->insertWidget(stack_->indexOf(title_) + 1, button_, 0, Qt::AlignHCenter);
        // A child made after its parent was shown stays hidden unless shown itself.
        button_->show();
    }
    PlainText::setButtonText(button_, buttonText(look_.action));
    button_->setAccessibleName(buttonText(look_.action));
}

void EmptyState::runAction() {
    switch (look_.action) {
    case Action::none:
        return;
    case Action::clearSearch:
        viewModel_.setSearchText(std::string());
        return;
    case Action::showAll:
        viewModel_.setShowUnreadOnly(false);
        return;
    case Action::clearTagFilter:
        viewModel_.clearTagFilter();
        return;
    }
}

} // namespace postlark
