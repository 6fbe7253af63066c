// MessageModeBar.cpp - the row under the header: view mode, preview width, Save menu.
#include "viewer/detail/MessageModeBar.hpp"

#include "inbox/InboxViewModel.hpp"
#include "viewer/detail/MessageViewModeTexts.hpp"
#include "viewer/detail/ModeBarLayout.hpp"
#include "viewer/detail/SaveMenuButton.hpp"
#include "viewer/html/HTMLViewportPicker.hpp"
#include "widgets/TextStyles.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace postlark {

// The three widgets are added to `layout_` in the order picker, width picker, Save menu, which
// gives them the item indexes 0, 1 and 2 that `ModeBarLayout` reads as `modePicker`, `widthPicker`
// and `saveMenu`, so this order must not change.
MessageModeBar::MessageModeBar(InboxViewModel& model, QWidget* parent) : QWidget(parent), model_(&model) {
    layout_ = new ModeBarLayout(this);

    picker_ = new QWidget(this);
    picker_->setAccessibleName(tr("View mode"));
    auto* segments = new QHBoxLayout(picker_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    modes_ = new QButtonGroup(this);
    modes_->setExclusive(true);
    const int count = int(allMessageViewModes.size());
    // The index decides only which corners are rounded; each segment's group id is its mode, so
    // segment order follows `allMessageViewModes`.
    for (int i = 0; i < count; ++i) {
        const MessageViewMode mode = allMessageViewModes[std::size_t(i)];
        auto* button = new QToolButton(picker_);
        button->setText(title(mode));
        button->setAccessibleName(title(mode));
        button->setCheckable(true);
        button->setFont(TextStyles::font(TextStyles::Style::callout));
        // Segments share borders: only the outer corners are rounded.
        const QString corners =
            i == 0 ? QStringLiteral("border-top-left-radius: 6px; border-bottom-left-radius: 6px;")
            : i == count - 1
                ? QStringLiteral("border-top-right-radius: 6px; border-bottom-right-radius: 6px;")
                : QString();
        button->setStyleSheet(
            QStringLiteral("QToolButton { padding: 3px 10px; border: 1px solid rgba(255,255,255,40);"
                           " background: rgba(255,255,255,14); %1 }"
                           " QToolButton:checked { background: rgba(255,255,255,60); }")
                .arg(corners));
        // Using the mode's value as the id lets `idToggled` turn the id back into a mode and lets
        // `modeButton` find a segment by its mode.
        modes_->addButton(button, int(mode));
        segments->addWidget(button);
    }
    // The checked state, not the click: an assistive technology's toggle checks a segment without
    // clicking it, and the pointer and the keyboard check it too.
    connect(modes_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // Checking one segment also unchecks the previous one, and that toggle is skipped. When
        // `showMode` checks the model's own mode, the inequality stops the mode from being written
        // back to the model.
        if (checked && model_ && model_->viewMode() != MessageViewMode(id))
            model_->setViewMode(MessageViewMode(id));
    });
    layout_->addWidget(picker_);

    viewport_ = new HTMLViewportPicker(this);
    layout_->addWidget(viewport_);
    // The choice is passed straight on as `viewportChosen`; the bar does not keep it, and the
    // owner sends it back through `setViewport`.
    connect(viewport_, &HTMLViewportPicker::selectionChosen, this, &MessageModeBar::viewportChosen);

    save_ = new SaveMenuButton(model, this);
    layout_->addWidget(save_);

    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    // The height depends on the width, because a narrow bar wraps onto two rows, so layouts above
    // it can ask for the height at the width they give.
    setSizePolicy(policy);
    connect(&model, &InboxViewModel::viewModeChanged, this, [this] { showMode(); });
    // The first sync checks the model's current segment and sets the width picker's visibility
    // before any change arrives.
    showMode();
}

QToolButton* MessageModeBar::modeButton(MessageViewMode mode) const {
    return static_cast<QToolButton*>(modes_->button(int(mode)));
}

void MessageModeBar::setMessage(const MessagePtr& message) {
    save_->setMessage(message);
}

void MessageModeBar::setViewport(HTMLViewportMode mode) {
    viewport_->setSelection(mode);
}

void MessageModeBar::showMode() {
    // `model_` is a QPointer, so it is null once the view model is gone; the bar then keeps
    // showing its last state.
    if (!model_)
        return;
    const MessageViewMode mode = model_->viewMode();
    modeButton(mode)->setChecked(true);
    // Hidden controls are disabled too, so assistive technology can neither reach nor press them.
    viewport_->setVisible(mode == MessageViewMode::html);
    viewport_->setEnabled(mode == MessageViewMode::html);
    // Hiding the width picker makes its layout item empty, which removes it and its spacing from
    // the one-row width, so the cached layout and size hints must be recomputed.
    layout_->invalidate();
    updateGeometry();
}

} // namespace postlark
