// EmailScoreDial.hpp - the quality score drawn as a gauge with an animated, gradient-coloured arc.
#pragma once

#include <QWidget>

class QVariantAnimation;

namespace postlark {

/// A 160-pixel gauge: a faint track with a gap at the bottom, an arc along it as long as the score
/// (0 to 100, clamped for the arc only) coloured by a gradient fixed to the track, red at its start
/// to green at its end, and the score number with "out of 100" in the middle. A change of score on
/// screen animates the arc over 600 ms (ease in and out); the number changes at once and is shown
/// unclamped. The widget is 176 pixels square, as the 16-pixel stroke reaches 8 pixels beyond the
/// 160-pixel circle. GUI thread only; owned by its parent; nothing fails.
class EmailScoreDial final : public QWidget {
    Q_OBJECT

public:
    /// Angles in degrees from 3 o'clock, growing clockwise on screen.
    static constexpr double defaultStartAngle = 120;
    static constexpr double defaultSweepAngle = 300;
    static constexpr int diameter = 160;
    static constexpr int lineWidth = 16;

    explicit EmailScoreDial(QWidget* parent = nullptr, double startAngle = defaultStartAngle,
                            double sweepAngle = defaultSweepAngle);

    int score() const { return score_; }
    /// Shows `score`: the number at once, the arc animated when the dial is visible.
    void setScore(int score);

    /// The arc's angular length for `score`: the sweep times the score's fraction of 100, kept
    /// within 0 and the sweep.
    static double arcSpan(int score, double sweepAngle = defaultSweepAngle);
    /// The arc length drawn now, in degrees (mid-animation, between the old and the new span).
    double drawnSpan() const { return progress_ * sweepAngle_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static double progressFor(int score);

    double startAngle_;
    double sweepAngle_;
    int score_ = 0;
    double progress_ = 0; // the arc's drawn fraction of the track
    QVariantAnimation* animation_;
};

} // namespace postlark
