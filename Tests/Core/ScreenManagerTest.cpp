#include "Core/PeekDiagnostics.h"
#include "Core/ScreenManager.h"
#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

// Two screens side by side, y-down: a 1440 × 900 main screen with a 25-point menu bar at the top and a 70-point
// dock at the bottom, and a 1920 × 1080 screen to its right whose visible frame loses 25 points at the top.
const QList<ScreenManager::ScreenArea> kScreens = {
    {QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 805)},
    {QRectF(1440, 0, 1920, 1080), QRectF(1440, 25, 1920, 1055)},
};

} // namespace

TEST(ScreenManager, PointsBelongToTheFirstScreenHoldingThemElseTheMain)
{
    EXPECT_EQ(ScreenManager::screenIndexForPoint(kScreens, 0, QPointF(100, 100)), 0);
    EXPECT_EQ(ScreenManager::screenIndexForPoint(kScreens, 0, QPointF(1440, 100)), 1); // the shared edge
    EXPECT_EQ(ScreenManager::screenIndexForPoint(kScreens, 0, QPointF(1439.5, 100)), 0);
    EXPECT_EQ(ScreenManager::screenIndexForPoint(kScreens, 0, QPointF(-50, 2000)), 0);
    EXPECT_EQ(ScreenManager::screenIndexForPoint(kScreens, 1, QPointF(1000, 950)), 1); // below screen 0 only
}

TEST(ScreenManager, CentringShrinksToTheVisibleFrame)
{
    EXPECT_EQ(ScreenManager::centerFrame(QSizeF(400, 500), QRectF(0, 25, 1440, 805)), QRectF(520, 177.5, 400, 500));
    // The inspector's design size on a small screen: exactly the visible frame.
    EXPECT_EQ(ScreenManager::centerFrame(QSizeF(1554, 1012), QRectF(0, 25, 1440, 805)), QRectF(0, 25, 1440, 805));
    EXPECT_EQ(ScreenManager::centeredFrame(kScreens, 0, QSizeF(400, 500), QPointF(2000, 500)),
              QRectF(2200, 302.5, 400, 500));
    EXPECT_EQ(ScreenManager::centeredFrame({}, -1, QSizeF(400, 500), QPointF(10, 20)), QRectF(10, 20, 400, 500));
}

TEST(ScreenManager, ClampingMovesARectBackInside)
{
    // Half beyond the right edge of the second screen: moved left until its right edge meets the visible edge.
    EXPECT_EQ(ScreenManager::clampedToVisible(kScreens, 0, QRectF(3100, 300, 400, 300)), QRectF(2960, 300, 400, 300));
    // Above the visible top (under the menu bar): moved down.
    EXPECT_EQ(ScreenManager::clampedToVisible(kScreens, 0, QRectF(100, 0, 400, 300)), QRectF(100, 25, 400, 300));
    // Taller than the screen: shrunk and aligned with the top.
    EXPECT_EQ(ScreenManager::clampedToVisible(kScreens, 0, QRectF(100, 100, 400, 2000)), QRectF(100, 25, 400, 805));
}

TEST(ScreenManager, BesideAPointFlipsLeftNearTheRightEdgeAndStaysAboveTheBottom)
{
    const QSizeF size(300, 80);
    const QPointF offset(20, 0);
    EXPECT_EQ(ScreenManager::adjustedFrame(kScreens, 0, size, QPointF(400, 400), offset), QRectF(420, 360, 300, 80));
    // Near the right edge of the last screen: to the left of the point with the same gap.
    EXPECT_EQ(ScreenManager::adjustedFrame(kScreens, 0, size, QPointF(3300, 400), offset), QRectF(2980, 360, 300, 80));
    // Near the bottom of the visible area (above the dock): moved up.
    EXPECT_EQ(ScreenManager::adjustedFrame(kScreens, 0, size, QPointF(400, 820), offset), QRectF(420, 750, 300, 80));
    // Near the top: moved down below the menu bar.
    EXPECT_EQ(ScreenManager::adjustedFrame(kScreens, 0, size, QPointF(400, 30), offset), QRectF(420, 25, 300, 80));
    // Taller than the visible area: aligned with its top, size kept.
    EXPECT_EQ(ScreenManager::adjustedFrame(kScreens, 0, QSizeF(300, 900), QPointF(400, 400), offset),
              QRectF(420, 25, 300, 900));
    // Left of the point would leave the screen: clamped to its left edge.
    EXPECT_EQ(ScreenManager::adjustedFrame({{QRectF(0, 0, 500, 500), QRectF(0, 0, 500, 500)}}, 0, size,
                                           QPointF(250, 250), offset),
              QRectF(0, 210, 300, 80));
}

TEST(PeekDiagnostics, SuccessesAddUp)
{
    auto &defaults = PeekDiagnostics::defaults();
    const qint64 before = defaults.integer(PeekDiagnostics::successfulPreviews);
    const double latency = defaults.doubleValue(PeekDiagnostics::totalFirstFrameLatency);
    PeekDiagnostics::recordSuccess(0.5);
    PeekDiagnostics::recordSuccess(1.5);
    PeekDiagnostics::increment(PeekDiagnostics::triggers);
    EXPECT_EQ(defaults.integer(PeekDiagnostics::successfulPreviews), before + 2);
    EXPECT_DOUBLE_EQ(defaults.doubleValue(PeekDiagnostics::totalFirstFrameLatency), latency + 2.0);
    EXPECT_EQ(defaults.integer(PeekDiagnostics::triggers), 1);
}

TEST(ScreenManager, TheDesignFrameShrinksToTheScreenUnderTheMouseAndIsCentred)
{
    const QList<ScreenManager::ScreenArea> screens = {
        {QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875)},
        {QRectF(1440, 0, 2560, 1440), QRectF(1440, 25, 2560, 1415)},
    };
    // 875 / 1012 is smaller than 1440 / 1554, so the height decides; nothing is rounded.
    const QRectF small = ScreenManager::initialDesignFrame(screens, 0, QPointF(100, 100));
    EXPECT_NEAR(small.width(), 1554.0 * 875 / 1012, 1e-9);
    EXPECT_DOUBLE_EQ(small.height(), 875);
    EXPECT_NEAR(small.center().x(), 720, 1e-9);
    EXPECT_DOUBLE_EQ(small.top(), 25);
    // A large screen keeps the design size, centred in its visible frame.
    EXPECT_EQ(ScreenManager::initialDesignFrame(screens, 0, QPointF(2000, 500)),
              QRectF(1440 + (2560 - 1554) / 2.0, 25 + (1415 - 1012) / 2.0, 1554, 1012));
    // Off every screen: the main screen.
    EXPECT_DOUBLE_EQ(ScreenManager::initialDesignFrame(screens, 1, QPointF(-500, -500)).width(), 1554);
    EXPECT_EQ(ScreenManager::initialDesignFrame({}, -1, QPointF(30, 40)), QRectF(30, 40, 1554, 1012));
}
