// MessageModeBar.hpp - the row under the header: view mode, preview width, Save menu.
#pragma once

#include "inbox/HTMLViewportMode.hpp"
#include "inbox/MessageViewMode.hpp"
#include "model/EmailMessage.hpp"

#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QToolButton;

namespace postlark {

class HTMLViewportPicker;
class InboxViewModel;
class ModeBarLayout;
class SaveMenuButton;

/// The segmented mode picker (five checkable buttons in an exclusive group, bound both ways to
/// `InboxViewModel::viewMode`), the width picker (only in HTML mode; its choice goes to
/// `viewportChosen`, the owner stores it) and the Save menu, arranged by `ModeBarLayout`.
///
/// Threading: main thread. Ownership: a QObject child of its parent. Errors: none.
class MessageModeBar : public QWidget {
    Q_OBJECT

public:
    explicit MessageModeBar(InboxViewModel& model, QWidget* parent = nullptr);

    void setMessage(const MessagePtr& message);
    void setViewport(HTMLViewportMode mode);

    QToolButton* modeButton(MessageViewMode mode) const;
    HTMLViewportPicker* viewportPicker() const { return viewport_; }
    SaveMenuButton* saveMenu() const { return save_; }
    ModeBarLayout* barLayout() const { return layout_; }

signals:
    void viewportChosen(HTMLViewportMode mode);

private:
    void showMode();

    QPointer<InboxViewModel> model_;
    QWidget* picker_ = nullptr;
    QButtonGroup* modes_ = nullptr;
    HTMLViewportPicker* viewport_ = nullptr;
    SaveMenuButton* save_ = nullptr;
    ModeBarLayout* layout_ = nullptr;
};

} // namespace postlark
