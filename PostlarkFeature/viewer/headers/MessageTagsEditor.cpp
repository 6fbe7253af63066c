// MessageTagsEditor.cpp - the header's tag row: chips, the add button and its popover.
#include "viewer/headers/MessageTagsEditor.hpp"

#include "inbox/InboxViewModel.hpp"
#include "inbox/ListScope.hpp"
#include "inbox/MessageOperations.hpp"
#include "model/MessageTags.hpp"
#include "viewer/headers/AddTagPopover.hpp"
#include "widgets/FlowLayout.hpp"
#include "widgets/PlainText.hpp"
#include "widgets/RemovableTagChip.hpp"
#include "widgets/SymbolIcon.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WindowPalette.hpp"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace postlark {

namespace {

/// The editor as a screen reader walks it: its own widgets, then the open add-tag popover. Qt
/// leaves a popup window out of both its owner's children and the application's windows, so its
/// field, hint and suggestions could not be reached otherwise; the popover's parent is the editor.
class AccessibleTagsEditor final : public QAccessibleWidget {
public:
    // The interface wraps the editor it was created for; `widget()` returns that editor.
    explicit AccessibleTagsEditor(MessageTagsEditor* editor) : QAccessibleWidget(editor) {}

    // While the popover is visible the editor reports one more child than its widgets.
    int childCount() const override { return QAccessibleWidget::childCount() + (openPopover() ? 1 : 0); }

    // The visible popover takes the index just past the widget children, so for example with four
    // widget children it is child 4.
    QAccessibleInterface* child(int index) const override {
        if (QWidget* popover = openPopover(); popover && index == QAccessibleWidget::childCount())
            return QAccessible::queryAccessibleInterface(popover);
        return QAccessibleWidget::child(index);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        // This is the reverse of `child()`. A null child, or any child other than the popover, is
        // left to the base class.
        if (QWidget* popover = openPopover(); popover && child && child->object() == popover)
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    QWidget* openPopover() const {
        QWidget* popover = static_cast<MessageTagsEditor*>(widget())->popover();
        // A hidden popover counts as absent, so it adds no child and has no index.
        return popover && popover->isVisible() ? popover : nullptr;
    }
};

QAccessibleInterface* accessibleTagsEditor(const QString& className, QObject* object) {
    // The factory only handles this exact class name. For anything else it returns null, so Qt
    // uses its other factories.
    if (className == QLatin1String(MessageTagsEditor::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new AccessibleTagsEditor(static_cast<MessageTagsEditor*>(object));
    return nullptr;
}

} // namespace

MessageTagsEditor::MessageTagsEditor(InboxViewModel& model, int labelWidth, QWidget* parent)
    : QWidget(parent), model_(&model) {
    // The static local is initialized only once per process, so the factory is installed by the
    // first editor constructed and never again.
    static const bool installed = (QAccessible::installFactory(&accessibleTagsEditor), true);
    (void)installed;
    const QColor secondary = WindowPalette::secondaryLabel(palette());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    label_ = new QLabel(tr("tags:"), this);
    label_->setFont(TextStyles::font(TextStyles::Style::caption));
    label_->setStyleSheet(QStringLiteral("color: %1").arg(secondary.name(QColor::HexArgb)));
    label_->setFixedWidth(labelWidth);
    label_->setContentsMargins(0, 4, 0, 0);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(label_, 0, Qt::AlignTop);

    flowHost_ = new QWidget(this);
    flow_ = new FlowLayout(flowHost_, 6, 6);
    flow_->setContentsMargins(0, 0, 0, 0);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Height-for-width lets the host grow taller when the chips wrap onto more lines.
    policy.setHeightForWidth(true);
    flowHost_->setSizePolicy(policy);
    row->addWidget(flowHost_, 1);

    // The add button is a child of the flow host and is kept as the last item of the flow.
    add_ = new QToolButton(flowHost_);
    add_->setText(tr("Add tag"));
    add_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add_->setFont(TextStyles::font(TextStyles::Style::caption));
    add_->setIconSize(QSize(9, 9));
    SymbolIcon::apply(add_, QStringLiteral("plus"), secondary, secondary);
    add_->setToolTip(tr("Add a tag to this message"));
    add_->setAccessibleName(tr("Add a tag"));
    add_->setCursor(Qt::PointingHandCursor);
    add_->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: 1px solid %2; border-radius: 10px;"
                       " padding: 3px 8px; background: transparent; }")
            .arg(secondary.name(QColor::HexArgb), WindowPalette::separator(palette()).name(QColor::HexArgb)));
    flow_->addWidget(add_);
    connect(add_, &QToolButton::clicked, this, [this] { openPopover(); });

    // Suggestions are computed on demand from the draft text. With no model or no message the list
    // is empty.
    auto suggestions = [this](const std::string& draft) {
        std::vector<AddTagPopover::Suggestion> found;
        if (!model_ || !message_)
            return found;
        for (std::string& tag : model_->scope().tagSuggestions(draft, message_->tags())) {
            const auto count = model_->tagCounts().find(tag);
            // A tag missing from `tagCounts()` is shown with a count of 0.
            found.push_back({std::move(tag), count == model_->tagCounts().end() ? 0 : count->second});
            // Suggestions are added one at a time, so the list stops exactly at `suggestionLimit`.
            if (found.size() == AddTagPopover::suggestionLimit)
                break;
        }
        return found;
    };
    // The popover's parent is the editor, which is what `AccessibleTagsEditor::openPopover`
    // depends on.
    popover_ = new AddTagPopover(
        std::move(suggestions), [this](const QString& text) { commitTag(text); }, this);
}

void MessageTagsEditor::setMessage(const MessagePtr& message) {
    // `message_` is updated on every call, even when the chips are not rebuilt, so the remove,
    // suggest and add actions always work on the latest message.
    message_ = message;
    std::vector<std::string> tags = message ? message->tags() : std::vector<std::string>{};
    // `built_` makes the first call build the chips even when the message has no tags and
    // `shownTags_` is still empty.
    if (built_ && tags == shownTags_)
        return;
    shownTags_ = std::move(tags);
    built_ = true;
    rebuildChips();
}

void MessageTagsEditor::rebuildChips() {
    // All items except the last are deleted; that last item is taken to be the add button, which
    // is then removed and added back after the chips.
    while (flow_->count() > 1) {
        QLayoutItem* item = flow_->takeAt(0);
        delete item->widget();
        delete item;
    }
    // The add button stays last: chips go in front of it, in stored order.
    flow_->removeWidget(add_);
    for (const std::string& tag : shownTags_) {
        // Both lambdas capture the tag by value, because `shownTags_` is replaced on a later
        // rebuild.
        auto select = [this, tag] {
            if (model_)
                model_->scope().selectTag(tag);
        };
        auto remove = [this, tag] {
            if (model_ && message_)
                model_->operations().removeTag(tag, message_);
        };
        flow_->addWidget(new RemovableTagChip(QString::fromStdString(tag), select, remove, flowHost_));
    }
    flow_->addWidget(add_);
    // `updateGeometry` lets the parent layout pick up the new height once the chips have changed.
    flowHost_->updateGeometry();
}

QStringList MessageTagsEditor::chipTexts() const {
    QStringList texts;
    // Only chips are counted; the add button fails the cast and is skipped.
    for (int i = 0; i < flow_->count(); ++i)
        if (auto* chip = qobject_cast<RemovableTagChip*>(flow_->itemAt(i)->widget()))
            texts.append(chip->text());
    return texts;
}

bool MessageTagsEditor::isAdding() const {
    return popover_->isVisible();
}

void MessageTagsEditor::openPopover() {
    // The popover opens at the screen point just under the add button's left edge.
    const QPoint below = add_->mapToGlobal(QPoint(0, add_->height()));
    popover_->open(below);
}

void MessageTagsEditor::commitTag(const QString& text) {
    const std::string tag = text.toStdString();
    // Text that `normalizeTag` rejects leaves the popover open with its draft intact.
    if (!MessageTags::normalizeTag(tag))
        return;
    // The popover is closed and its draft cleared before the tag is added, so the next open starts
    // empty.
    popover_->close();
    popover_->setDraft({});
    if (model_ && message_)
        model_->operations().addTag(tag, message_);
}

} // namespace postlark
