// RoundedPanel.hpp - a container drawn as a filled rounded rectangle with an inner hairline border.
#pragma once

#include <QColor>
#include <QWidget>

namespace postlark {

/// The boxes of the onboarding card: a rectangle with corners of radius 10, filled with one colour
/// and stroked by a 1-pixel line drawn inside its edge, so the border does not grow the box. Children
/// are laid out by whatever layout the owner sets.
///
/// Threading: main thread. Ownership: a QObject child of its parent. Errors: none.
class RoundedPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal cornerRadius = 10;

    /// The card's neutral box: gray25 at half opacity, stroked with gray28.
    static RoundedPanel* box(QWidget* parent = nullptr);
    /// The card's warning box: the system orange at opacities 0.12 (fill) and 0.4 (stroke).
    static RoundedPanel* warning(QWidget* parent = nullptr);

    RoundedPanel(QColor fill, QColor stroke, QWidget* parent = nullptr);

    QColor fill() const { return fill_; }
    QColor stroke() const { return stroke_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor stroke_;
};

} // namespace postlark
