// AddTagPopover.cpp - the small window in which a tag is typed, with its hint and suggestions.
#include "viewer/headers/AddTagPopover.hpp"

#include "model/MessageTags.hpp"
#include "widgets/PlainText.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WindowPalette.hpp"
#include "widgets/WrappingLabel.hpp"
#include "window/DisabledWhileHidden.hpp"

#include <QAccessibleWidget>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace postlark {

namespace {

// Taller suggestion lists stop at this height and scroll, since the scroll bar is shown as needed.
constexpr int listMaximumHeight = 132;

/// The popover as a screen reader sees it: a dialog whose parent is the tag editor that lists it
/// among its children while it is open. Qt would name the application as the parent of a popup,
/// which does not list popups, so the way up from the field would end nowhere.
class AccessiblePopover final : public QAccessibleWidget {
public:
    explicit AccessiblePopover(QWidget* popover) : QAccessibleWidget(popover, QAccessible::Dialog) {}

    // Reports the popover's parent widget as its accessible parent when it has one, and otherwise
    // falls back to the default.
    QAccessibleInterface* parent() const override {
        if (QWidget* owner = widget()->parentWidget())
            return QAccessible::queryAccessibleInterface(owner);
        return QAccessibleWidget::parent();
    }
};

// Answers only for objects whose class name is exactly AddTagPopover's and which are widgets;
// nullptr leaves every other object to the other factories and the default interfaces.
QAccessibleInterface* accessiblePopover(const QString& className, QObject* object) {
    if (className == QLatin1String(AddTagPopover::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new AccessiblePopover(static_cast<QWidget*>(object));
    return nullptr;
}

/// Spaces and tabs only (no line breaks), as the hint trims them.
QString trimmedSpacesAndTabs(const QString& text) {
    // Narrows from both ends. A blank is a tab or a Unicode space separator, so line breaks are
    // kept: " \tfoo \n" gives "foo \n", because the trailing LF stops the trim from the end.
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

QString AddTagPopover::normalizationHint(const QString& draft) {
    const QString trimmed = trimmedSpacesAndTabs(draft);
    // A draft that is empty or blank gets no hint.
    if (trimmed.isEmpty())
        return {};
    const std::string text = trimmed.toStdString();
    const std::optional<std::string> normalized = MessageTags::normalizeTag(text);
    // An empty optional from normalizeTag gets the "no characters" message; otherwise the hint
    // shows the normalised form, unless it equals the trimmed draft.
    if (!normalized)
        return tr("That has no characters a tag can keep.");
    if (*normalized == text)
        return {};
    return tr("Saved as %1").arg(QString::fromStdString(*normalized));
}

AddTagPopover::AddTagPopover(SuggestionSource suggestions, std::function<void(const QString&)> onCommit,
                             QWidget* parent)
    : QFrame(parent, Qt::Popup), suggestions_(std::move(suggestions)), onCommit_(std::move(onCommit)) {
    // A function-local static is initialised once, so the factory is installed on the first
    // construction only; the comma expression just yields true.
    static const bool installed = (QAccessible::installFactory(&accessiblePopover), true);
    (void)installed;
    setFrameShape(QFrame::StyledPanel);
    // The hint and the list are 240 − 2 × 12 = 216 px wide, so they fit within the 12 px margins.
    setFixedWidth(width);
    setAccessibleName(tr("Add tag"));
    const QColor secondary = WindowPalette::secondaryLabel(palette());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    // With SetFixedSize the frame follows the layout's size hint, so it shrinks when the hint or
    // the list is hidden and grows when they show.
    column->setSizeConstraint(QLayout::SetFixedSize);

    field_ = new QLineEdit(this);
    field_->setPlaceholderText(tr("Tag name"));
    field_->setAccessibleName(tr("New tag name"));
    column->addWidget(field_);

    hint_ = new WrappingLabel(this);
    hint_->setSelectable(false);
    hint_->setFont(TextStyles::font(TextStyles::Style::caption2));
    hint_->setTextColour(secondary);
    hint_->setFixedWidth(width - 24);
    column->addWidget(hint_);

    divider_ = new QFrame(this);
    divider_->setFrameShape(QFrame::HLine);
    column->addWidget(divider_);

    heading_ = new QLabel(tr("Existing tags"), this);
    heading_->setFont(TextStyles::font(TextStyles::Style::caption2));
    heading_->setStyleSheet(QStringLiteral("color: %1").arg(secondary.name(QColor::HexArgb)));
    column->addWidget(heading_);

    model_ = new QStandardItemModel(this);
    list_ = new QTreeView(this);
    list_->setModel(model_);
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setTextElideMode(Qt::ElideRight);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setAccessibleName(tr("Existing tags"));
    list_->setFont(TextStyles::font(TextStyles::Style::caption));
    list_->setFixedWidth(width - 24);
    // Hidden while nothing matches, and then not to be focused or pressed by a screen reader.
    DisabledWhileHidden::apply(list_);
    column->addWidget(list_);

    connect(field_, &QLineEdit::textChanged, this, [this] { refresh(); });
    // Return commits the field's raw text, not the normalised form; the popover stays open unless
    // onCommit closes it.
    connect(field_, &QLineEdit::returnPressed, this, [this] { onCommit_(field_->text()); });
    // A click on either column commits the text of column 0 in that row, which is the single-line
    // display form of the tag.
    connect(list_, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { onCommit_(model_->item(index.row(), 0)->text()); });
    // Sets the hidden or shown state for the empty field before the first show.
    refresh();
}

void AddTagPopover::open(const QPoint& globalTopLeft) {
    // clear() triggers a refresh through textChanged only when the field held text; the explicit
    // refresh also covers a field that is already empty.
    field_->clear();
    refresh();
    move(globalTopLeft);
    show();
    raise();
    activateWindow();
    // Raising and activating the popup first lets the field really take keyboard focus.
    field_->setFocus(Qt::PopupFocusReason);
}

QString AddTagPopover::draft() const {
    return field_->text();
}

void AddTagPopover::setDraft(const QString& text) {
    // setText emits textChanged only when the text differs, and that signal drives the refresh.
    field_->setText(text);
}

void AddTagPopover::keyPressEvent(QKeyEvent* event) {
    // Escape only closes the popover, so the draft survives until the next open() empties it;
    // every other key goes to QFrame.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void AddTagPopover::refresh() {
    const QString hint = normalizationHint(field_->text());
    hint_->setText(hint);
    hint_->setVisible(!hint.isEmpty());

    // The source receives the untrimmed field text, and its result is cut to suggestionLimit (8)
    // entries.
    std::vector<Suggestion> found = suggestions_(field_->text().toStdString());
    if (found.size() > suggestionLimit)
        found.resize(suggestionLimit);
    // clear() also drops the columns, so the column count is set again before rows are added.
    model_->clear();
    model_->setColumnCount(2);
    for (const Suggestion& suggestion : found) {
        const QString tag = QString::fromStdString(suggestion.tag);
        auto* name = new QStandardItem(PlainText::singleLine(tag));
        name->setData(tr("Add tag %1").arg(tag), Qt::AccessibleTextRole);
        name->setToolTip(PlainText::toolTip(tag));
        auto* count = new QStandardItem(QString::number(suggestion.count));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        count->setForeground(WindowPalette::secondaryLabel(palette()));
        count->setFont(TextStyles::font(TextStyles::Style::caption2));
        model_->appendRow({name, count});
    }
    // The name column stretches and the count column fits its contents; both modes are set again
    // after every clear.
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    const bool any = !found.empty();
    divider_->setVisible(any);
    heading_->setVisible(any);
    list_->setVisible(any);
    if (any) {
        const int rowHeight = list_->sizeHintForRow(0);
        // Uniform row heights make row 0 stand for every row. With 18 px rows, 3 matches give 56
        // px, while 8 give 146 px, which is capped at 132 and scrolls.
        list_->setFixedHeight(std::min(listMaximumHeight, rowHeight * int(found.size()) + 2));
    }
}

} // namespace postlark
