#include "UI/HistoryStyle.h"
#include "UI/PanelStyle.h"
#include "UI/PeekerMotion.h"
#include "UI/PeekerView.h"
#include "UI/TaskRunningChip.h"

#include <QWidget>

#include <gtest/gtest.h>

#include "UiTestSupport.h"

using UiTestSupport::ReduceMotion;
using UiTestSupport::numbers;

using Part = PeekerView::Part;

TEST(PeekerMotion, ClosesTheLoopAndScalesTheValues)
{
    const KeyframeAnimation eyes =
        PeekerMotion::animation(QStringLiteral("transform.translation.x"), {-0.9, 0, 0.9, 0.9, 0, -0.9}, 2);
    EXPECT_EQ(numbers(eyes.values), (QList<double>{-1.8, 0, 1.8, 1.8, 0, -1.8, -1.8}));
    EXPECT_EQ(eyes.keyTimes.size(), 7);
    EXPECT_DOUBLE_EQ(eyes.keyTimes[3], 0.5);
    EXPECT_EQ(eyes.timingFunctions, QList<TimingFunction>(6, TimingFunction::EaseInEaseOut));
    EXPECT_DOUBLE_EQ(eyes.duration, 2.1);
    EXPECT_TRUE(eyes.repeatForever);
    EXPECT_FLOAT_EQ(PeekerMotion::sparks()[2][2].opacity, 1.0f);
    EXPECT_DOUBLE_EQ(PeekerMotion::dots()[3][0], 0.25);
}

TEST(PeekerView, RunsItsLoopsOnlyWhenShownAndSized)
{
    QWidget window;
    auto *peeker = new PeekerView(&window);
    peeker->setGeometry(0, 0, 0, 0);
    window.show();
    EXPECT_EQ(peeker->side(), 0);
    EXPECT_FALSE(peeker->layer(Part::Body).hasAnimations()) << "zero size lays out nothing";

    peeker->setGeometry(0, 0, 36, 36);
    const auto eyes = peeker->layer(Part::LeftEye).animation(QStringLiteral("tobrel"));
    ASSERT_TRUE(eyes);
    EXPECT_DOUBLE_EQ(eyes->values[2].toDouble(), 0.9 * 2) << "scaled by side / 18";
    EXPECT_TRUE(peeker->layer(Part::LeftEye).animation(QStringLiteral("blink")));
    EXPECT_TRUE(peeker->layer(Part::RightHand).animation(QStringLiteral("lift")));
    EXPECT_TRUE(peeker->layer(Part::Body).animation(QStringLiteral("bob")));
    // Without sparks they stay hidden and transparent.
    EXPECT_FALSE(peeker->layer(Part::Spark0).hasAnimations());
    EXPECT_DOUBLE_EQ(peeker->layer(Part::Spark0).opacity, 0);
    peeker->setShowsSparks(true);
    EXPECT_TRUE(peeker->layer(Part::Spark1).animation(QStringLiteral("twinkle")));

    peeker->hide();
    EXPECT_FALSE(peeker->layer(Part::Body).hasAnimations());
    peeker->show();
    EXPECT_TRUE(peeker->layer(Part::Body).hasAnimations());

    // Frames follow the 18-point design: the head's box at 3.5, 2.5 scaled by 2.
    EXPECT_EQ(peeker->frame(Part::Head), QRectF(7, 5, 22, 22));
}

TEST(PeekerView, StandsStillUnderReducedMotionAndCheersWhenDone)
{
    QWidget window;
    auto *peeker = new PeekerView(&window);
    peeker->setShowsSparks(true);
    peeker->setGeometry(0, 0, 18, 18);
    window.show();
    {
        ReduceMotion still(true);
        peeker->restartAnimations(false);
    }
    EXPECT_FALSE(peeker->layer(Part::Body).hasAnimations());
    EXPECT_DOUBLE_EQ(peeker->layer(Part::LeftEye).translation.x(), -0.9);
    EXPECT_FLOAT_EQ(float(peeker->layer(Part::Spark0).opacity), 1.0f);
    EXPECT_DOUBLE_EQ(peeker->layer(Part::Spark1).scale.x(), 0.4);

    peeker->setDone(true);
    peeker->restartAnimations(true);
    EXPECT_NEAR(peeker->layer(Part::LeftEye).scale.x(), 12.0 / 11.0, 1e-9);
    EXPECT_DOUBLE_EQ(peeker->layer(Part::LeftEye).scale.y(), 0.5);
    EXPECT_DOUBLE_EQ(peeker->layer(Part::LeftHand).translation.y(), -1.6) << "raised (up is negative)";
    EXPECT_DOUBLE_EQ(peeker->layer(Part::Body).translation.y(), -0.6);
    EXPECT_DOUBLE_EQ(peeker->layer(Part::Spark2).opacity, 1);
    EXPECT_FALSE(peeker->layer(Part::Body).animation(QStringLiteral("bob"))) << "no loop when done";
    const auto change = peeker->layer(Part::Body).animation(QStringLiteral("done.transform.translation.y"));
    ASSERT_TRUE(change);
    EXPECT_DOUBLE_EQ(change->duration, 0.4);
}

TEST(TaskRunningChip, CountsRunsAndTurnsDoneOnce)
{
    using ChipPart = TaskRunningChip::Part;
    QWidget window;
    auto *chip = new TaskRunningChip(&window);
    chip->setGeometry(0, 0, 360, 80);
    window.show();
    chip->showRunning(QStringLiteral("Queued"));
    EXPECT_FALSE(chip->isDone());
    EXPECT_TRUE(chip->layer(ChipPart::Dot1).animation(QStringLiteral("count")));
    const auto sweep = chip->layer(ChipPart::Shimmer).animation(QStringLiteral("sweep"));
    ASSERT_TRUE(sweep);
    EXPECT_EQ(numbers(sweep->values), (QList<double>{0, 90, 180, 255, 330, 410, 0}));
    const qreal title = HistoryStyle::width(QStringLiteral("Generating"), 14, QFont::DemiBold);
    EXPECT_EQ(chip->frame(ChipPart::Dot2), QRectF(84 + title + 6 + 16, 26, 4, 4));

    chip->showDone(QStringLiteral("Saved"));
    EXPECT_TRUE(chip->isDone());
    EXPECT_TRUE(chip->peeker()->isDone());
    const auto fill = chip->layer(ChipPart::BarFill).animation(QStringLiteral("done.opacity"));
    ASSERT_TRUE(fill);
    EXPECT_DOUBLE_EQ(chip->layer(ChipPart::BarFill).opacity, 1);
    // A second done only changes the detail: the transition is not restarted.
    const QStringList keys = chip->layer(ChipPart::BarFill).animationKeys();
    chip->showDone(QStringLiteral("Saved again"));
    EXPECT_EQ(chip->detail(), QStringLiteral("Saved again"));
    EXPECT_EQ(chip->layer(ChipPart::BarFill).animationKeys(), keys);

    chip->showRunning(QStringLiteral("Again"));
    EXPECT_FALSE(chip->peeker()->isDone());
    EXPECT_DOUBLE_EQ(chip->layer(ChipPart::BarFill).opacity, 0);
}

TEST(TaskRunningChip, ScalesWithItsWidthAndKeepsCountingUnderReducedMotion)
{
    using ChipPart = TaskRunningChip::Part;
    ReduceMotion still(true);
    QWidget window;
    auto *chip = new TaskRunningChip(&window);
    chip->setGeometry(0, 0, 180, 40);
    window.show();
    chip->showRunning(QString());
    EXPECT_DOUBLE_EQ(chip->scale(), 0.5);
    EXPECT_EQ(chip->trackFrame(), QRectF(42, 30, 126, 2));
    EXPECT_EQ(chip->peekerFrame(), QRectF(8, 8, 22, 22));
    EXPECT_TRUE(chip->layer(ChipPart::Dot0).animation(QStringLiteral("count")));
    EXPECT_FALSE(chip->layer(ChipPart::Shimmer).hasAnimations());
    EXPECT_FALSE(chip->peeker()->layer(PeekerView::Part::Body).hasAnimations());
    EXPECT_TRUE(chip->testAttribute(Qt::WA_TransparentForMouseEvents));
}
