// HeaderBar.cpp - the bar above the message list: what is listed, how many match, bulk actions.
#include "window/HeaderBar.hpp"

#include "inbox/InboxViewModel.hpp"
#include "model/EmailMessage.hpp"
#include "widgets/ElidedLabel.hpp"
#include "widgets/PlainText.hpp"
#include "widgets/QStringFromUTF8.hpp"
#include "widgets/RebuildScheduler.hpp"
#include "widgets/SecondaryText.hpp"
#include "widgets/SymbolIcon.hpp"
#include "widgets/SymbolLabel.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WindowPalette.hpp"
#include "window/DisabledWhileHidden.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace postlark {

namespace {

using Style = TextStyles::Style;
using Command = MessageCommands::Command;

constexpr int titleSpacing = 6;
constexpr int blockSpacing = 2;
constexpr int tagSymbolSize = 11;
// The vertical padding around every icon button's symbol; horizontally each button passes its own
// margin to `addIconButton`.
constexpr int buttonMargin = 6;
// The bottom layout margin reserves this many pixels so `paintEvent`'s divider line never overlaps
// the content.
constexpr int dividerThickness = 1;

// The tool tip and the accessible name are set separately because they can differ, as on the
// delete button.
void setHelp(QWidget* widget, const QString& toolTip, const QString& accessibleName) {
    PlainText::setToolTip(widget, toolTip);
    widget->setAccessibleName(accessibleName);
}

} // namespace

// Either callback may be empty; each click handler checks for that and then does nothing.
// `commands_` is built on the same view model the bar reads.
HeaderBar::HeaderBar(InboxViewModel& viewModel, std::function<void()> emptyTrash,
                     std::function<void()> deleteSelected, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), commands_(viewModel),
      emptyTrashRequested_(std::move(emptyTrash)), deleteSelected_(std::move(deleteSelected)),
      rebuild_(new RebuildScheduler(this, [this] { rebuild(); })) {
    setObjectName(QStringLiteral("headerBar"));
    setAccessibleName(tr("Message list header"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    tagSymbol_ = SecondaryText::apply(new SymbolLabel(QStringLiteral("tag.fill"), tagSymbolSize, {}, this));
    title_ = new ElidedLabel(this);
    title_->setObjectName(QStringLiteral("headerTitle"));
    title_->setFont(TextStyles::font(Style::headline));
    clearTag_ = new QToolButton(this);
    clearTag_->setObjectName(QStringLiteral("clearTagButton"));
    clearTag_->setAutoRaise(true);
    clearTag_->setIconSize(QSize(tagSymbolSize, tagSymbolSize));
    setHelp(clearTag_, tr("Clear the tag filter"), tr("Clear tag filter"));
    connect(clearTag_, &QToolButton::clicked, this, [this] { viewModel_.clearTagFilter(); });
    // `rebuild` only toggles this chip's visibility; the guard keeps it disabled whenever it is
    // hidden.
    DisabledWhileHidden::apply(clearTag_);
    countLine_ = SecondaryText::apply(new ElidedLabel(this));
    countLine_->setObjectName(QStringLiteral("headerCountLine"));
    countLine_->setFont(TextStyles::font(Style::caption));

    emptyTrash_ = new QToolButton(this);
    emptyTrash_->setObjectName(QStringLiteral("emptyTrashButton"));
    emptyTrash_->setAutoRaise(true);
    emptyTrash_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    PlainText::setButtonText(emptyTrash_, tr("Empty Trash"));
    QFont callout = TextStyles::font(Style::callout);
    callout.setWeight(QFont::DemiBold);
    emptyTrash_->setFont(callout);
    emptyTrash_->setIconSize(
        QSize(TextStyles::pixelSize(Style::callout), TextStyles::pixelSize(Style::callout)));
    // Orange whether enabled or not, text and symbol.
    SymbolIcon::apply(emptyTrash_, QStringLiteral("trash.slash"), WindowPalette::systemOrange(),
                      WindowPalette::systemOrange());
    // Sets ButtonText in all three colour groups so the label stays orange while the button is
    // disabled (Trash with no messages).
    QPalette orange = emptyTrash_->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        orange.setColor(group, QPalette::ButtonText, WindowPalette::systemOrange());
    emptyTrash_->setPalette(orange);
    setHelp(emptyTrash_, tr("Permanently delete all messages in Trash"), tr("Empty Trash"));
    connect(emptyTrash_, &QToolButton::clicked, this, [this] {
        if (emptyTrashRequested_)
            emptyTrashRequested_();
    });

    // A 16-pixel symbol with 6 pixels of margin on every side gives a fixed 28×28 button.
    filter_ = addIconButton(QStringLiteral("unreadFilterButton"), 16, buttonMargin);
    filter_->setCheckable(true);
    filter_->setAccessibleName(tr("Show only unread emails"));
    // The checked state, not the click: assistive technology toggles without clicking.
    connect(filter_, &QToolButton::toggled, this, [this](bool checked) {
        // `rebuild` calls `setChecked`, which emits `toggled` again; comparing with the model
        // first avoids setting a value it already has.
        if (checked != viewModel_.showUnreadOnly())
            viewModel_.setShowUnreadOnly(checked);
    });
    readState_ = addIconButton(QStringLiteral("readStateButton"), 14, buttonMargin);
    // Targets and direction as the bar showed them; the task runs on by itself.
    connect(readState_, &QToolButton::clicked, this, [this] { commands_.run(readCommand_, readTargets_); });
    delete_ = addIconButton(QStringLiteral("deleteButton"), 14, buttonMargin);
    connect(delete_, &QToolButton::clicked, this, [this] {
        if (deleteSelected_)
            deleteSelected_();
    });
    // A zero horizontal margin gives a 16×28 button, narrower than the others at the row's end.
    markAllRead_ = addIconButton(QStringLiteral("markAllReadButton"), 16, 0);
    setHelp(markAllRead_, tr("Mark all messages as read"), tr("Mark all messages as read"));
    // The mailbox's messages when the click runs.
    connect(markAllRead_, &QToolButton::clicked, this,
            [this] { commands_.run(Command::markAsRead, commands_.mailboxMessages()); });

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(titleSpacing);
    titleRow->addWidget(tagSymbol_, 0, Qt::AlignVCenter);
    // The title takes what it needs and shrinks first; the chip follows it.
    titleRow->addWidget(title_, 0, Qt::AlignVCenter);
    titleRow->addWidget(clearTag_, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    auto* block = new QVBoxLayout;
    block->setSpacing(blockSpacing);
    block->addLayout(titleRow);
    block->addWidget(countLine_);
    auto* row = new QHBoxLayout(this);
    // The bottom margin adds `dividerThickness` for the line `paintEvent` draws along the bottom
    // edge.
    row->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding,
                            verticalPadding + dividerThickness);
    // The title block takes stretch 1 and all leftover width; the buttons keep their fixed or
    // hinted widths.
    row->addLayout(block, 1);
    for (QWidget* button :
         std::initializer_list<QWidget*>{emptyTrash_, filter_, readState_, delete_, markAllRead_})
        row->addWidget(button, 0, Qt::AlignVCenter);

    for (auto signal : {&InboxViewModel::searchTextChanged, &InboxViewModel::filteredMessagesChanged,
                        &InboxViewModel::activeTagChanged, &InboxViewModel::showUnreadOnlyChanged,
                        &InboxViewModel::openedWhileUnreadOnlyChanged,
                        &InboxViewModel::selectedMessageIDsChanged, &InboxViewModel::selectedMessageIDChanged,
                        &InboxViewModel::mailboxesChanged, &InboxViewModel::selectedMailboxIDChanged})
        rebuild_->watch(&viewModel_, signal);
    // Builds immediately so the title, the count and the button states are right before the first
    // event-loop turn.
    rebuild_->rebuildNow();
}

// The button's size is fixed from the symbol size: width is symbol + 2 × `horizontalMargin`,
// height is symbol + 2 × `buttonMargin`. For example, 14 and 6 give 26×26.
QToolButton* HeaderBar::addIconButton(const QString& objectName, int symbolSize, int horizontalMargin) {
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(symbolSize, symbolSize));
    button->setFixedSize(symbolSize + 2 * horizontalMargin, symbolSize + 2 * buttonMargin);
    return button;
}

// Flattens the title to one trimmed line and cuts it at the first whitespace, adding "…" when more
// followed. For example, "Work Projects" measures as "Work…", "Inbox" as itself, and an empty
// title as 0; the width is rounded up.
int HeaderBar::firstWordWidth(const QString& title, const QFont& font) {
    const QString line = PlainText::singleLine(title).trimmed();
    const qsizetype space =
        std::find_if(line.begin(), line.end(), [](QChar c) { return c.isSpace(); }) - line.begin();
    const QString kept = space < line.size() ? line.left(space) + u'…' : line;
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(kept)));
}

void HeaderBar::rebuildNow() {
    rebuild_->rebuildNow();
}

bool HeaderBar::rebuildPending() const {
    return rebuild_->isPending();
}

void HeaderBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitEmptyTrashLabel();
}

// Shows "Empty Trash" as text only while the width left over still fits the title's first word.
// For example, with 70 pixels left and a 40-pixel first word the text stays; with 30 pixels left
// it becomes icon-only.
void HeaderBar::fitEmptyTrashLabel() {
    // While hidden the button takes no room, so nothing is measured; `emptyTrashTextWidth_` keeps
    // its last value.
    if (emptyTrash_->isHidden())
        return;
    // The width with the text is measured while it shows, so the choice depends on the bar's width
    // alone and never flips back and forth.
    if (emptyTrash_->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
        emptyTrashTextWidth_ = emptyTrash_->sizeHint().width();
    // The spacing of the bar's outer row, which sits between the title block and each button.
    const int spacing = layout()->spacing();
    int left = width() - 2 * horizontalPadding - emptyTrashTextWidth_ - spacing;
    for (const QToolButton* button : {filter_, readState_, delete_, markAllRead_})
        left -= button->width() + spacing;
    if (!tagSymbol_->isHidden())
        left -= tagSymbol_->sizeHint().width() + clearTag_->sizeHint().width() + 2 * titleSpacing;
    const Qt::ToolButtonStyle wanted = left >= firstWordWidth(title_->text(), title_->font())
                                           ? Qt::ToolButtonTextBesideIcon
                                           : Qt::ToolButtonIconOnly;
    if (emptyTrash_->toolButtonStyle() != wanted)
        emptyTrash_->setToolButtonStyle(wanted);
}

// `rebuild` derives the symbol colours from `palette()`, so a palette change must re-run it to
// repaint the icons.
void HeaderBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The symbol colours come from the palette of the window the bar sits in.
    if (event->type() == QEvent::PaletteChange)
        rebuild_->schedule();
}

void HeaderBar::rebuild() {
    // `listed` is what the list currently holds; the search count below compares the filtered
    // subset against it.
    const std::vector<MessagePtr>& listed = viewModel_.currentMessages();
    const Mailbox* mailbox = viewModel_.selectedMailbox();
    // A null selected mailbox counts as "not Trash" and as "no unread messages".
    const bool inTrash = mailbox && mailbox->isTrash();
    // Whether, not how many: the scan of a large mailbox mostly stops at its first message.
    const bool mailboxHasUnread =
        mailbox && MessageCommands::isEnabled(Command::markAsRead, mailbox->messages);
    const std::optional<std::string>& tag = viewModel_.activeTag();
    const QColor accent = WindowPalette::systemAccent();
    const QColor secondary = WindowPalette::secondaryLabel(palette());
    const QColor disabled = WindowPalette::disabledSymbol(palette());

    // A hidden button is disabled too (the clear-tag button by its guard): assistive technology sees
    // hidden controls and could press them (an "Empty Trash?" alert outside the Trash).
    tagSymbol_->setVisible(tag.has_value());
    clearTag_->setVisible(tag.has_value());
    SymbolIcon::apply(clearTag_, QStringLiteral("xmark.circle.fill"), secondary, disabled);
    title_->setText(qStringFromUTF8(viewModel_.listTitle()));
    // With a search active the line reads, for example, "3 of 120 messages": the filtered count
    // first, then the listed count.
    const QString listedCount = QString::number(listed.size());
    if (!viewModel_.searchText().empty()) {
        countLine_->setText(PlainText::format(
            tr("%1 of %2 messages"), QString::number(viewModel_.filteredMessages().size()), listedCount));
    } else if (tag) {
        // The singular form is used only when exactly one message is listed.
        countLine_->setText(PlainText::format(listed.size() == 1
                                                  ? tr("%1 tagged message across all inboxes")
                                                  : tr("%1 tagged messages across all inboxes"),
                                              listedCount));
    }
    // With neither a search nor a tag the line is hidden; it keeps its previous text, which no one
    // sees.
    countLine_->setVisible(!viewModel_.searchText().empty() || tag.has_value());

    emptyTrash_->setVisible(inTrash);
    // In the Trash the button shows even when it is empty, but it can be pressed only while
    // messages are listed.
    emptyTrash_->setEnabled(inTrash && !listed.empty());
    // Called after the visibility and title updates because `fitEmptyTrashLabel` returns early
    // while the button is hidden and measures the title's current text.
    fitEmptyTrashLabel();

    const bool unreadOnly = viewModel_.showUnreadOnly();
    SymbolIcon::apply(filter_,
                      unreadOnly ? QStringLiteral("line.3.horizontal.decrease.circle.fill")
                                 : QStringLiteral("line.3.horizontal.decrease.circle"),
                      unreadOnly ? accent : secondary, disabled);
    // This emits `toggled`; the handler's comparison with the model keeps the call from writing
    // the value back.
    filter_->setChecked(unreadOnly);
    PlainText::setToolTip(filter_, unreadOnly ? tr("Show all emails") : tr("Show only unread emails"));

    readTargets_ = commands_.selection();
    // The direction, read or unread, is chosen by `readStateToggle` from the same targets the
    // click will use.
    readCommand_ = MessageCommands::readStateToggle(readTargets_);
    const bool marksRead = readCommand_ == Command::markAsRead;
    SymbolIcon::apply(readState_,
                      marksRead ? QStringLiteral("envelope.open") : QStringLiteral("envelope.badge"), accent,
                      disabled);
    // The toggle marks read while one target is unread, else all are read and it marks them unread:
    // either way it applies whenever there is a target.
    readState_->setEnabled(!readTargets_.empty());
    const QString readHelp =
        marksRead ? tr("Mark selected emails as read") : tr("Mark selected emails as unread");
    setHelp(readState_, readHelp, readHelp);

    SymbolIcon::apply(delete_, inTrash ? QStringLiteral("trash.slash") : QStringLiteral("trash"), accent,
                      disabled);
    // Delete is enabled by `MessageCommands`' own rule for the current targets, not just by
    // whether any are selected.
    delete_->setEnabled(MessageCommands::isEnabled(Command::deleteMessages, readTargets_));
    setHelp(delete_, inTrash ? tr("Permanently delete selected emails") : tr("Move selected emails to Trash"),
            inTrash ? tr("Delete selected emails permanently") : tr("Move selected emails to Trash"));

    SymbolIcon::apply(markAllRead_, QStringLiteral("checkmark.circle"), accent, disabled);
    // "Mark all as read" depends on the whole mailbox having an unread message, not on the
    // selection or the filter.
    markAllRead_->setEnabled(mailboxHasUnread);
}

// Paints the bar's gray background, then a one-pixel darker divider along the bottom edge inside
// the margin the layout reserved.
void HeaderBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), WindowPalette::gray19());
    painter.fillRect(QRect(0, height() - dividerThickness, width(), dividerThickness),
                     WindowPalette::gray28());
}

} // namespace postlark
