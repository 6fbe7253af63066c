// RemovableTagChip.hpp - a tag chip with two click targets: the text selects, the cross removes.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace postlark {

/// The viewer's tag editor shows one per tag of the message. Two flat buttons side by side on one
/// capsule: the text (caption style, at most 220 logical pixels, then cut with an ellipsis) runs
/// `onSelect`; the cross runs `onRemove` and turns from the secondary label colour to the window
/// text colour while the pointer is over it. The hairline between them belongs to neither button.
/// The whole tag text stays in the tooltips (escaped) and the accessible names.
///
/// Threading: main thread. Ownership: a QObject child of its parent; it owns its two buttons and
/// copies of the actions. Errors: none.
class RemovableTagChip : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool hovering READ isHovering NOTIFY hoveringChanged)

public:
    RemovableTagChip(const QString& text, std::function<void()> onSelect, std::function<void()> onRemove,
                     QWidget* parent = nullptr);

    QString text() const { return text_; }
    /// Whether the pointer is over the cross.
    bool isHovering() const { return hovering_; }

    QAbstractButton* selectButton() const { return select_; }
    QAbstractButton* removeButton() const { return remove_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void hoveringChanged(bool hovering);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHovering(bool hovering);
    void placeButtons();

    QString text_;
    std::function<void()> onSelect_;
    std::function<void()> onRemove_;
    QAbstractButton* select_ = nullptr;
    QAbstractButton* remove_ = nullptr;
    bool hovering_ = false;
};

} // namespace postlark
