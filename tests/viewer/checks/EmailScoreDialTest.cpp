// EmailScoreDialTest.cpp - the score dial's arc length, its colours on screen and its animation.
#include "viewer/checks/EmailScoreDial.hpp"

#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace postlark {
namespace {

TEST(EmailScoreDial, ArcSpanFollowsTheClampedScoreButTheNumberDoesNot) {
    const std::tuple<int, double> rows[] = {{0, 0}, {50, 150}, {100, 300}, {120, 300}, {-5, 0}};
    for (const auto& [score, span] : rows) {
        SCOPED_TRACE(score);
        EmailScoreDial dial;
        dial.setScore(score);
        EXPECT_DOUBLE_EQ(EmailScoreDial::arcSpan(score), span);
        EXPECT_DOUBLE_EQ(dial.drawnSpan(), span);
        EXPECT_EQ(dial.score(), score);
        EXPECT_EQ(dial.accessibleName(), QStringLiteral("Score %1 out of 100").arg(score));
    }
}

/// The pixel on the circle at `degrees` clockwise from 3 o'clock, in the middle of the stroke.
QColor pixelAt(const QImage& image, double degrees) {
    const double radians = degrees * std::numbers::pi / 180;
    const double centre = image.width() / 2.0;
    const double radius = EmailScoreDial::diameter / 2.0;
    return image.pixelColor(static_cast<int>(std::lround(centre + radius * std::cos(radians))),
                            static_cast<int>(std::lround(centre + radius * std::sin(radians))));
}

double distance(const QColor& a, const QColor& b) {
    return std::max(
        {std::abs(a.redF() - b.redF()), std::abs(a.greenF() - b.greenF()), std::abs(a.blueF() - b.blueF())});
}

const QColor red = QColor::fromRgbF(0.92f, 0.22f, 0.21f);
const QColor yellow = QColor::fromRgbF(0.99f, 0.78f, 0.18f);
const QColor green = QColor::fromRgbF(0.18f, 0.72f, 0.32f);

QImage grabbed(int score) {
    EmailScoreDial dial;
    dial.setScore(score);
    return dial.grab().toImage();
}

TEST(EmailScoreDial, FullArcRunsFromRedAtItsStartToGreenAtItsEnd) {
    const QImage image = grabbed(100);
    ASSERT_EQ(image.size(), QSize(176, 176));
    EXPECT_LT(distance(pixelAt(image, 122), red), 0.06) << pixelAt(image, 122).name().toStdString();
    EXPECT_LT(distance(pixelAt(image, 58), green), 0.06) << pixelAt(image, 58).name().toStdString();
    // The round caps keep their end's colour where they reach into the gap.
    EXPECT_LT(distance(pixelAt(image, 117), red), 0.06);
    EXPECT_LT(distance(pixelAt(image, 63), green), 0.06);
    // The middle of the gap stays empty.
    EXPECT_EQ(pixelAt(image, 90), image.pixelColor(0, 0));
}

TEST(EmailScoreDial, HalfArcEndsYellowAtTheTopAndLeavesTheRestOfTheTrack) {
    const QImage image = grabbed(50);
    EXPECT_LT(distance(pixelAt(image, 122), red), 0.06);
    EXPECT_LT(distance(pixelAt(image, 268), yellow), 0.06) << pixelAt(image, 268).name().toStdString();
    EXPECT_GT(distance(pixelAt(image, 290), yellow), 0.3);
    EXPECT_GT(distance(pixelAt(image, 58), green), 0.3);
}

TEST(EmailScoreDial, NoArcBelowZero) {
    for (int score : {0, -5}) {
        const QImage image = grabbed(score);
        EXPECT_GT(distance(pixelAt(image, 122), red), 0.3) << score;
    }
}

TEST(EmailScoreDial, ArcAnimatesOnScreenWhileTheNumberChangesAtOnce) {
    EmailScoreDial dial;
    dial.setScore(20);
    dial.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dial));
    QElapsedTimer elapsed;
    elapsed.start();
    dial.setScore(90);
    EXPECT_EQ(dial.score(), 90);
    EXPECT_DOUBLE_EQ(dial.drawnSpan(), 60);
    // The arc can only arrive once the animation's duration has passed, however loaded the machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dial.drawnSpan() == 270; }, 5000));
    EXPECT_GE(elapsed.elapsed(), 590);
}

} // namespace
} // namespace postlark
