#include "UI/WidgetRunBreath.h"
#include "UI/LayerAnimation.h"
#include "UI/PanelStyle.h"

#include <gtest/gtest.h>

TEST(WidgetRunBreath, BreathesThereAndBackAndKeepsItsPhase)
{
    const KeyframeAnimation breath = KeyframeAnimation::breathing(QStringLiteral("opacity"), 0.2, 1.0, 0.5);
    EXPECT_DOUBLE_EQ(breath.valueAt(0).toDouble(), 0.2);
    EXPECT_DOUBLE_EQ(breath.valueAt(0.5).toDouble(), 1.0);
    EXPECT_NEAR(breath.valueAt(0.25).toDouble(), breath.valueAt(0.75).toDouble(), 1e-9) << "the way back mirrors";
    EXPECT_NEAR(breath.valueAt(2.25).toDouble(), breath.valueAt(0.25).toDouble(), 1e-9) << "it never ends";
    EXPECT_FALSE(breath.isFinished(1000));

    AnimationClock::setFixedTimeForTesting(50);
    AnimatedLayer border;
    WidgetRunBreath::setBorderBreathing(border, true);
    EXPECT_NEAR(border.presentedValue(QStringLiteral("borderColor")).value<QColor>().alphaF(), 0.35, 0.01);
    AnimationClock::setFixedTimeForTesting(50.75);
    WidgetRunBreath::setBorderBreathing(border, true);
    EXPECT_NEAR(border.presentedValue(QStringLiteral("borderColor")).value<QColor>().alphaF(), 0.8, 0.01)
        << "starting again restarted the breath";

    AnimatedLayer dot;
    WidgetRunBreath::setDotBreathing(dot, true);
    EXPECT_NEAR(dot.presentedOpacity(50.75), 0.55, 1e-6);
    EXPECT_NEAR(dot.presentedOpacity(51.65), 1.0, 1e-6);
    EXPECT_TRUE(dot.pruneFinished(1000)) << "the dot's breath ran out";

    WidgetRunBreath::setBorderBreathing(border, false);
    WidgetRunBreath::setDotBreathing(dot, false);
    EXPECT_FALSE(border.hasAnimations());
    EXPECT_FALSE(dot.hasAnimations());
    AnimationClock::setFixedTimeForTesting(std::nullopt);
}
