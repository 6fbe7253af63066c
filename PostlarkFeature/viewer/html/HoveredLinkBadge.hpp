// HoveredLinkBadge.hpp - the address of the link under the pointer, in the column's corner.
#pragma once

#include <QString>
#include <QWidget>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace postlark {

class ElidedLabel;

/// A one-line badge (11 px monospaced, elided in the middle) on a grey plate whose top-trailing
/// corner is rounded, with a painted shadow (the widget's one graphics effect is the opacity that
/// fades it in and out over 120 ms). It never takes the pointer: clicks, hovering and wheel reach
/// what lies beneath. Placed by its owner over the scroll area, not inside the scrolled content.
///
/// Threading: main thread. Ownership: a QObject child of its parent. Errors: none.
class HoveredLinkBadge : public QWidget {
    Q_OBJECT

public:
    static constexpr int fadeMilliseconds = 120;

    explicit HoveredLinkBadge(QWidget* parent = nullptr);

    /// Shows `url` (fading in), or fades out for an empty one.
    void setLink(const QString& url);
    QString link() const { return link_; }
    /// Whether the badge is shown or fading in (not hidden or fading out).
    bool isShowing() const { return !link_.isEmpty(); }
    /// Places the badge at the bottom-leading corner of `area`, at most its width.
    void placeIn(const QRect& area);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString link_;
    ElidedLabel* label_ = nullptr;
    QGraphicsOpacityEffect* opacity_ = nullptr;
    QPropertyAnimation* fade_ = nullptr;
    QRect area_;
};

} // namespace postlark
