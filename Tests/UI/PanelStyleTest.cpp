#include "UI/LayerAnimation.h"
#include "UI/PanelButton.h"
#include "UI/PanelCenteredTextView.h"
#include "UI/PanelStyle.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QWidget>

#include <gtest/gtest.h>

TEST(PanelStyle, PaletteHoldsTheNamedColoursAndReplacesAlphas)
{
    struct Row {
        const char *name;
        QColor actual;
        QColor expected;
    };
    const Row rows[] = {
        {"canvas", PanelStyle::canvas(), QColor(9, 9, 11)},
        {"inspectLine", PanelStyle::inspectLine(), QColor(52, 53, 58)},
        {"textPrimary", PanelStyle::textPrimary(), QColor(243, 238, 232)},
        {"warmCue", PanelStyle::warmCue(), QColor(232, 168, 124)},
        {"failure", PanelStyle::failure(), QColor(241, 139, 134)},
        {"accent is warmCue", PanelStyle::accent(), PanelStyle::warmCue()},
        {"hairline", PanelStyle::hairline(), QColor::fromRgbF(243 / 255.f, 238 / 255.f, 232 / 255.f, 0.10f)},
        {"controlFillHi", PanelStyle::controlFillHi(), QColor::fromRgbF(243 / 255.f, 238 / 255.f, 232 / 255.f, 0.16f)},
        {"glassCard", PanelStyle::glassCard(), QColor::fromRgbF(23 / 255.f, 23 / 255.f, 28 / 255.f, 0.76f)},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(row.actual.rgb(), row.expected.rgb()) << row.name;
        EXPECT_NEAR(row.actual.alphaF(), row.expected.alphaF(), 0.002) << row.name;
    }
    // Replaced, not multiplied: a half-transparent colour at 0.5 is at 0.5.
    EXPECT_NEAR(PanelStyle::withAlpha(PanelStyle::hairline(), 0.5).alphaF(), 0.5, 0.002);
}

TEST(PanelStyle, InspectFontPicksTheInterFaceByWeight)
{
    struct Row {
        QFont::Weight weight;
        const char *face;
    };
    for (const Row &row : {Row{QFont::Bold, "Inter-SemiBold"}, Row{QFont::DemiBold, "Inter-SemiBold"},
                           Row{QFont::Weight(550), "Inter-Medium"}, Row{QFont::Medium, "Inter-Medium"},
                           Row{QFont::Normal, "Inter-Regular"}, Row{QFont::Light, "Inter-Regular"}}) {
        EXPECT_EQ(PanelStyle::inspectFaceName(row.weight), QString::fromLatin1(row.face)) << row.weight;
    }
    const QFont bold = PanelStyle::inspectFont(13, QFont::Bold);
    EXPECT_EQ(QFontInfo(bold).family(), QStringLiteral("Inter"));
    EXPECT_EQ(bold.weight(), QFont::DemiBold);
    EXPECT_NEAR(bold.pointSizeF(), PanelStyle::pointSize(13), 1e-6);

    // A face that is not installed gives the system font of the same size and weight.
    const QFont fallback = PanelStyle::fontForFace(QStringLiteral("Inter-Missing"), 12, QFont::Medium);
    EXPECT_EQ(fallback.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_EQ(fallback.weight(), QFont::Medium);
    EXPECT_NEAR(fallback.pointSizeF(), PanelStyle::pointSize(12), 1e-6);
}

TEST(PanelButton, DisabledButtonsReplaceTheirAlphasAndIgnoreHover)
{
    std::unique_ptr<PanelButton> primary(PanelStyle::makePrimaryButton(QStringLiteral("Open")));
    primary->setEnabled(false);
    primary->refresh();
    EXPECT_EQ(primary->currentBackground().rgb(), PanelStyle::accent().rgb());
    EXPECT_NEAR(primary->currentBackground().alphaF(), 0.5, 0.002);
    EXPECT_EQ(primary->currentTitleColor().rgb(), PanelStyle::accentInk().rgb());
    EXPECT_NEAR(primary->currentTitleColor().alphaF(), 0.45, 0.002);

    std::unique_ptr<PanelButton> quiet(PanelStyle::makeQuietButton(QStringLiteral("Cancel")));
    quiet->setEnabled(false);
    quiet->setHovering(true);
    // The quiet fill at 0.5 is brighter than its enabled 0.09; hovering a disabled button keeps that fill.
    EXPECT_EQ(quiet->currentBackground().rgb(), PanelStyle::textPrimary().rgb());
    EXPECT_NEAR(quiet->currentBackground().alphaF(), 0.5, 0.002);

    quiet->setEnabled(true);
    quiet->refresh();
    EXPECT_NEAR(quiet->currentBackground().alphaF(), PanelStyle::controlFillHi().alphaF(), 0.002);
    EXPECT_EQ(quiet->borderColor(), PanelStyle::hairline());
}

TEST(PanelButton, IsAtLeast32PointsHighAndWiderThanItsTitle)
{
    PanelButton button(QStringLiteral("Go"));
    button.titleFont = PanelStyle::systemFont(6, QFont::Normal);
    button.refresh();
    EXPECT_EQ(button.sizeHint().height(), 32);
    EXPECT_GT(button.sizeHint().width(), 24 + QFontMetrics(button.titleFont).horizontalAdvance(QStringLiteral("Go")));
    std::unique_ptr<PanelButton> segment(PanelStyle::makeSegmentButton(QStringLiteral("Focus")));
    EXPECT_GE(segment->minimumHeight(), 26);
    EXPECT_EQ(segment->accessibleName(), QStringLiteral("Focus"));
}

TEST(PanelCenteredTextView, CutsWideTextDrawsNothingWhenEmptyAndLetsClicksThrough)
{
    QWidget host;
    host.resize(200, 100);
    auto *view = new PanelCenteredTextView(&host);
    view->setGeometry(0, 0, 60, 20);
    EXPECT_TRUE(view->placement(view->size()).text.isEmpty());
    view->setString(QStringLiteral("A label far wider than sixty points"));
    const auto cut = view->placement(view->size());
    EXPECT_TRUE(cut.text.endsWith(QStringLiteral("…")));
    view->setString(QStringLiteral("Hi"));
    const auto centred = view->placement(QSizeF(60, 20));
    const QRectF ink = QFontMetricsF(view->font()).tightBoundingRect(QStringLiteral("Hi")).translated(centred.origin);
    EXPECT_NEAR(ink.center().x(), 30, 0.01);
    EXPECT_NEAR(ink.center().y(), 10, 0.01);
    host.show();
    EXPECT_EQ(host.childAt(10, 10), nullptr);
}

TEST(LayerAnimation, EasesKeyframesAndLoops)
{
    EXPECT_DOUBLE_EQ(evaluateTiming(TimingFunction::EaseInEaseOut, 0), 0);
    EXPECT_DOUBLE_EQ(evaluateTiming(TimingFunction::EaseInEaseOut, 1), 1);
    EXPECT_NEAR(evaluateTiming(TimingFunction::EaseInEaseOut, 0.5), 0.5, 1e-4);
    EXPECT_LT(evaluateTiming(TimingFunction::EaseIn, 0.3), 0.3);
    EXPECT_GT(evaluateTiming(TimingFunction::EaseOut, 0.3), 0.3);

    KeyframeAnimation animation;
    animation.values = {0.0, 10.0, 10.0, 0.0};
    animation.keyTimes = {0, 0.25, 0.75, 1};
    animation.duration = 2;
    animation.repeatForever = true;
    EXPECT_DOUBLE_EQ(animation.valueAt(0.25).toDouble(), 5);
    EXPECT_DOUBLE_EQ(animation.valueAt(1.0).toDouble(), 10);
    EXPECT_DOUBLE_EQ(animation.valueAt(2.25).toDouble(), 5);

    AnimationClock::setFixedTimeForTesting(10);
    AnimatedLayer layer;
    layer.opacity = 0.3;
    layer.addAnimation(QStringLiteral("fade"), KeyframeAnimation::fromTo(QStringLiteral("opacity"), 1.0, 0.0, 1.0,
                                                                           TimingFunction::Linear));
    EXPECT_DOUBLE_EQ(layer.presentedOpacity(10.5), 0.5);
    // A finished animation that is removed on completion leaves the model value.
    EXPECT_DOUBLE_EQ(layer.presentedOpacity(11.5), 0.3);
    EXPECT_FALSE(layer.pruneFinished(11.5));
    AnimationClock::setFixedTimeForTesting(std::nullopt);
}
