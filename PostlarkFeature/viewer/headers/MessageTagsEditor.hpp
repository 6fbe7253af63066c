// MessageTagsEditor.hpp - the header's tag row: chips, the add button and its popover.
#pragma once

#include "model/EmailMessage.hpp"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QToolButton;

namespace postlark {

class AddTagPopover;
class FlowLayout;
class InboxViewModel;

/// "tags:" and, in a flow (6 px between items and lines), one removable chip per stored tag and the
/// "Add tag" button. A chip's text selects the tag filter; its cross removes the tag; the button
/// opens `AddTagPopover`, whose Return or suggestion adds a tag when it normalises to something.
/// Changes go through the view model as detached tasks; the chips change only when the owner hands
/// in the refreshed message.
///
/// Threading: main thread. Ownership: a QObject child of its parent; holds the view model through a
/// QPointer, so a task started after it went does nothing. Errors: none shown here (the view
/// model's status line reports them).
class MessageTagsEditor : public QWidget {
    Q_OBJECT

public:
    MessageTagsEditor(InboxViewModel& model, int labelWidth, QWidget* parent = nullptr);

    /// Shows `message`'s stored tags; chips are rebuilt only when the tags differ.
    void setMessage(const MessagePtr& message);

    QToolButton* addButton() const { return add_; }
    AddTagPopover* popover() const { return popover_; }
    bool isAdding() const;
    /// The shown chips' texts, in order.
    QStringList chipTexts() const;

    /// Adds `text` when it normalises to something: closes the popover, clears the draft.
    void commitTag(const QString& text);

private:
    void openPopover();
    void rebuildChips();

    QPointer<InboxViewModel> model_;
    MessagePtr message_;
    std::vector<std::string> shownTags_;
    bool built_ = false;
    QLabel* label_ = nullptr;
    QWidget* flowHost_ = nullptr;
    FlowLayout* flow_ = nullptr;
    QToolButton* add_ = nullptr;
    AddTagPopover* popover_ = nullptr;
};

} // namespace postlark
