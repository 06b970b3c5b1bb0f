#include "WindowsTestSupport.h"

#include "Support/TestEnvironment.h"
#include "UI/PanelButton.h"
#include "Windows/OnboardingWindow.h"

#include <QGraphicsOpacityEffect>
#include <QTest>
#include <QThread>

#include <atomic>
#include <gtest/gtest.h>

using namespace WindowsTestSupport;

namespace {

struct FakeDesktop {
    bool display = true;
    bool input = true;
    std::atomic<bool> fullDisk {true};
    std::atomic<int> fullDiskDelayMs {0};
    QStringList opened;

    OnboardingWindow::Checks checks()
    {
        OnboardingWindow::Checks result;
        result.accessibility = [this] { return display; };
        result.inputMonitoring = [this] { return input; };
        result.fullDiskAccess = [this] {
            QThread::msleep(fullDiskDelayMs.load());
            return fullDisk.load();
        };
        result.openAccessibilitySettings = [this] { opened << QStringLiteral("accessibility"); };
        result.openInputMonitoringSettings = [this] { opened << QStringLiteral("input"); };
        result.openFullDiskAccessSettings = [this] { opened << QStringLiteral("files"); };
        return result;
    }
};

qreal opacity(QWidget *view)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

} // namespace

TEST(OnboardingWindow, AllAllowedOnAWorkingXSession)
{
    FakeDesktop desktop;
    OnboardingWindow window(desktop.checks());
    EXPECT_TRUE(window.accessibilityRow()->granted());
    EXPECT_TRUE(window.inputMonitoringRow()->granted());
    EXPECT_EQ(window.accessibilityRow()->statusButton()->text(), QStringLiteral("Allowed"));
    EXPECT_TRUE(window.continueButton()->isEnabled());
    EXPECT_EQ(opacity(window.continueButton()), 1.0);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window.fullDiskAccessRow()->granted(); }));
    // "Allowed" does nothing when clicked.
    QTest::mouseClick(window.accessibilityRow()->statusButton(), Qt::LeftButton);
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST(OnboardingWindow, MissingInputOffersSettingsAndHoldsContinue)
{
    FakeDesktop desktop;
    desktop.input = false;
    OnboardingWindow window(desktop.checks());
    EXPECT_EQ(window.inputMonitoringRow()->statusButton()->text(), QStringLiteral("Open Settings"));
    EXPECT_EQ(window.inputMonitoringRow()->statusButton()->toolTip(), QStringLiteral("Open Settings"));
    EXPECT_FALSE(window.continueButton()->isEnabled());
    EXPECT_DOUBLE_EQ(opacity(window.continueButton()), 0.45);
    QTest::mouseClick(window.inputMonitoringRow()->statusButton(), Qt::LeftButton);
    EXPECT_EQ(desktop.opened, QStringList {QStringLiteral("input")});

    // Coming back with the input granted updates the rows on the next check.
    desktop.input = true;
    window.updatePermissionStatus();
    EXPECT_TRUE(window.continueButton()->isEnabled());

    PermissionStatusView optionalRow(QStringLiteral("F"), QStringLiteral("Full Disk Access"), QString(), true);
    EXPECT_EQ(optionalRow.statusButton()->text(), QStringLiteral("Optional"));
}

TEST(OnboardingWindow, ClosingDropsALateCheckAndPostsOnce)
{
    FakeDesktop desktop;
    desktop.fullDisk = false;
    OnboardingWindow window(desktop.checks());
    QTest::qWait(100);
    EXPECT_FALSE(window.fullDiskAccessRow()->granted());

    desktop.fullDisk = true;
    desktop.fullDiskDelayMs = 300;
    window.show();
    window.updatePermissionStatus();
    NotificationCounter closed(OnboardingWindow::didClose);
    QTest::mouseClick(window.continueButton(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(closed.count, 1);
    QTest::qWait(600);
    EXPECT_FALSE(window.fullDiskAccessRow()->granted());
}

TEST(OnboardingWindow, ScalesAsOnePictureWithLinesOfAtLeastOnePoint)
{
    FakeDesktop desktop;
    OnboardingWindow window(desktop.checks());
    window.show();
    window.resize(522, 585);
    EXPECT_EQ(window.continueButton()->geometry(), QRectF(76 * 0.9, 512 * 0.9, 428 * 0.9, 38 * 0.9).toRect());
    EXPECT_EQ(window.accessibilityRow()->height(), 63);
    // Corners of 16 points at 0.9: the corner pixel is cut, a point 14 in along the diagonal is not.
    const QRegion shape = window.mask();
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(521, 584)));
    EXPECT_FALSE(shape.contains(QPoint(3, 3)));
    EXPECT_TRUE(shape.contains(QPoint(5, 5)));
    EXPECT_TRUE(shape.contains(QPoint(261, 0)));
}
