#include "UI/FocusSweepLoadingView.h"
#include "UI/LayerAnimation.h"

#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "UiTestSupport.h"

using UiTestSupport::ReduceMotion;
using UiTestSupport::numbers;

using Part = FocusSweepLoadingView::Part;

TEST(FocusSweepLoadingView, StartsAndStopsOnlyOnChangesOfTheLoadingState)
{
    QWidget host;
    auto *view = new FocusSweepLoadingView(&host);
    host.show();
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(view->size(), QSize(160, 173));

    view->setLoading(false);
    EXPECT_FALSE(view->layer(Part::Glyph).hasAnimations());

    view->setLoading(true);
    EXPECT_TRUE(view->isVisible());
    const auto started = view->layer(Part::Beam).animation(QStringLiteral("focusSweep.opacity"));
    ASSERT_TRUE(started);
    // A second start restarts nothing: the same animations stay.
    const QStringList keys = view->layer(Part::Beam).animationKeys();
    view->setLoading(true);
    EXPECT_EQ(view->layer(Part::Beam).animationKeys(), keys);

    view->setLoading(false);
    EXPECT_FALSE(view->isVisible());
    for (int part = 0; part <= int(Part::Caption); ++part)
        EXPECT_FALSE(view->layer(Part(part)).hasAnimations()) << part;
    EXPECT_DOUBLE_EQ(view->layer(Part::Glyph).opacity, 0.28);
    EXPECT_DOUBLE_EQ(view->layer(Part::Glyph).scale.x(), 0.94);
    EXPECT_DOUBLE_EQ(view->layer(Part::Beam).opacity, 0);
    EXPECT_DOUBLE_EQ(view->layer(Part::CornerTopLeft).opacity, 0.55);
}

TEST(FocusSweepLoadingView, LoopsTheSweepKeyframesOver204Seconds)
{
    QWidget host;
    auto *view = new FocusSweepLoadingView(&host);
    host.show();
    view->setLoading(true);

    const auto beam = view->layer(Part::Beam).animation(QStringLiteral("focusSweep.transform.translation.y"));
    ASSERT_TRUE(beam);
    EXPECT_DOUBLE_EQ(beam->duration, 2.04);
    EXPECT_TRUE(beam->repeatForever);
    EXPECT_FALSE(beam->removedOnCompletion);
    // Travelling down is +y here: the band moves 72 points, 8 more while fading, then jumps back.
    EXPECT_EQ(numbers(beam->values), (QList<double>{0, 0, 72, 80, 80, 0}));
    ASSERT_EQ(beam->keyTimes.size(), 6);
    EXPECT_DOUBLE_EQ(beam->keyTimes[2], 1.58 / 2.04);
    EXPECT_DOUBLE_EQ(beam->keyTimes[4], 2.039 / 2.04);
    EXPECT_EQ(beam->timingFunctions, QList<TimingFunction>(5, TimingFunction::EaseInEaseOut));

    const auto line = view->layer(Part::ScanLine).animation(QStringLiteral("focusSweep.opacity"));
    EXPECT_EQ(numbers(line->values), (QList<double>{0, 0.82, 0.82, 0, 0}));
    const auto glyph = view->layer(Part::Glyph).animation(QStringLiteral("focusSweep.transform.scale"));
    EXPECT_EQ(numbers(glyph->values), (QList<double>{0.94, 1.02, 0.94}));
    const auto caption = view->layer(Part::Caption).animation(QStringLiteral("focusSweep.opacity"));
    EXPECT_EQ(numbers(caption->values), (QList<double>{0.55, 0.88, 0.55}));

    // Each corner overshoots 4.4 points towards the centre, settles at 4 and returns.
    struct Corner {
        Part part;
        QPointF towardsCentre;
    };
    for (const Corner &corner : {Corner{Part::CornerTopLeft, {4, 4}}, Corner{Part::CornerTopRight, {-4, 4}},
                                 Corner{Part::CornerBottomLeft, {4, -4}}, Corner{Part::CornerBottomRight, {-4, -4}}}) {
        const auto move = view->layer(corner.part).animation(QStringLiteral("focusSweep.position"));
        ASSERT_TRUE(move);
        const QPointF p = view->frame(corner.part).center();
        EXPECT_EQ(move->values[0].toPointF(), p);
        EXPECT_EQ(move->values[1].toPointF(), p + 1.1 * corner.towardsCentre);
        EXPECT_EQ(move->values[2].toPointF(), p + corner.towardsCentre);
        EXPECT_EQ(move->values[4].toPointF(), p);
    }
    // The presented values follow the keyframes: half way through the travel the band is lower.
    EXPECT_NEAR(beam->valueAt(0.18).toDouble(), 0, 1e-9);
    EXPECT_NEAR(beam->valueAt(1.58).toDouble(), 72, 1e-6);
    EXPECT_GT(beam->valueAt(0.88).toDouble(), 20);
    EXPECT_NEAR(beam->valueAt(2.04 + 1.58).toDouble(), 72, 1e-6) << "the loop repeats";
}

TEST(FocusSweepLoadingView, ShowsAStillLookUnderReducedMotion)
{
    QWidget host;
    auto *view = new FocusSweepLoadingView(&host);
    host.show();
    {
        ReduceMotion on(true);
        view->setLoading(true);
    }
    EXPECT_FALSE(view->layer(Part::Beam).hasAnimations());
    EXPECT_DOUBLE_EQ(view->layer(Part::Glyph).opacity, 0.92);
    EXPECT_DOUBLE_EQ(view->layer(Part::Glyph).scale.x(), 1.0);
    EXPECT_DOUBLE_EQ(view->layer(Part::CornerBottomRight).opacity, 0.9);
    EXPECT_DOUBLE_EQ(view->layer(Part::Caption).opacity, 0.88);
    EXPECT_DOUBLE_EQ(view->layer(Part::Beam).opacity, 0);
    // The setting is read at each start.
    view->setLoading(false);
    view->setLoading(true);
    EXPECT_TRUE(view->layer(Part::Beam).hasAnimations());
}

TEST(FocusSweepLoadingView, LetsClicksThroughAndHidesOnlyTheCaption)
{
    QWidget host;
    host.resize(300, 300);
    auto *view = new FocusSweepLoadingView(&host);
    host.show();
    view->setLoading(true);
    EXPECT_EQ(host.childAt(view->geometry().center()), nullptr);
    view->setShowsCaption(false);
    EXPECT_FALSE(view->showsCaption());
    EXPECT_TRUE(view->isVisible());
}

TEST(LoadFailedAnimationView, PlaysTheFailureAnimation)
{
    LoadFailedAnimationView view;
    EXPECT_TRUE(view.hasImage());
    EXPECT_FALSE(view.accessibleName().isEmpty());
}
