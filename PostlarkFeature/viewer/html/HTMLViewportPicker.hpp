// HTMLViewportPicker.hpp - three buttons that choose the HTML preview's width.
#pragma once

#include "inbox/HTMLViewportMode.hpp"

#include <QWidget>

class QButtonGroup;
class QToolButton;

namespace postlark {

/// Phone, tablet and full width as three 32 × 24 symbol buttons (the chosen one on a light fill)
/// on a rounded plate. Clicking writes the selection (also when it is already chosen, so the
/// owner stores it again); `setSelection` shows a value set elsewhere without emitting.
///
/// Threading: main thread. Ownership: a QObject child of its parent. Errors: none.
class HTMLViewportPicker : public QWidget {
    Q_OBJECT

public:
    explicit HTMLViewportPicker(QWidget* parent = nullptr);

    HTMLViewportMode selection() const { return selection_; }
    void setSelection(HTMLViewportMode mode);
    QToolButton* button(HTMLViewportMode mode) const;

signals:
    void selectionChosen(HTMLViewportMode mode);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    HTMLViewportMode selection_ = HTMLViewportMode::desktop;
    QButtonGroup* group_ = nullptr;
};

} // namespace postlark
