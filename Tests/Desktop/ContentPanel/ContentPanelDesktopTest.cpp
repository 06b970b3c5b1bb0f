#include "App/KeyboardMonitor.h"
#include "Support/WindowTestActions.h"
#include "Core/Preferences.h"
#include "DesktopTools.h"
#include "Media/MediaInfo.h"
#include "Platform/NotificationCenter.h"
#include "Preview/ContentPanel.h"
#include "Support/TestEnvironment.h"

#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <signal.h>

using DesktopTools::run;
using TestEnvironment::waitFor;

namespace {

class ContentPanelDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
        Preferences::shared().resetToDefaults();
        auto &center = NotificationCenter::defaultCenter();
        center.addObserver(ContentPanel::didCloseNotification, &observer, [this](const Notification &) { ++closes; });
        // What the controller does with the tap's report.
        center.addObserver(KeyboardMonitor::escapeKeyDidPress, &observer, [](const Notification &) {
            if (ContentPanel *panel = ContentPanel::existing())
                panel->cancelOperation();
        });
        ASSERT_TRUE(monitor.startMonitoring());
        const QString text = TestEnvironment::writeFile(
            TestEnvironment::makeFolder(QStringLiteral("escape")) + QStringLiteral("/note.txt"), "note\n");
        ContentPanel &panel = ContentPanel::make(WindowTestActions::documents());
        QSignalSpy shown(&panel, &ContentPanel::textShown);
        panel.load(MediaInfo(QUrl::fromLocalFile(text), true, MediaInfo::Kind::text));
        ASSERT_TRUE(shown.count() > 0 || shown.wait(5000));
    }

    void TearDown() override
    {
        monitor.stopMonitoring();
        if (terminal.state() != QProcess::NotRunning) {
            ::kill(pid_t(terminal.processId()), SIGTERM);
            terminal.waitForFinished(3000);
        }
    }

    QObject observer;
    KeyboardMonitor monitor;
    QProcess terminal;
    int closes = 0;
};

} // namespace

TEST_F(ContentPanelDesktopTest, EscapeInAnotherApplicationDismissesOnce)
{
    ContentPanel &panel = ContentPanel::make(WindowTestActions::documents());
    panel.show();
    ASSERT_TRUE(waitFor([&] { return panel.isVisible(); }, 3000));
    terminal.start(QStringLiteral("xterm"), {QStringLiteral("-title"), QStringLiteral("escape-target")});
    ASSERT_TRUE(terminal.waitForStarted(5000));
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                                QStringLiteral("--name"), QStringLiteral("escape-target"),
                                                QStringLiteral("windowactivate"), QStringLiteral("--sync")},
                    10000));
    EXPECT_TRUE(panel.isVisible());
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitFor([&] { return !panel.isVisible(); }, 3000));
    waitFor([] { return false; }, 300);
    EXPECT_EQ(closes, 1);
}

TEST_F(ContentPanelDesktopTest, EscapeInAnotherOfOurWindowsDismissesOnceAndTheCoreDismissalPostsNothing)
{
    ContentPanel &panel = ContentPanel::make(WindowTestActions::documents());
    QLineEdit other;
    other.setWindowTitle(QStringLiteral("other window"));
    other.resize(300, 200);
    ASSERT_TRUE(DesktopTools::showActive(other));
    panel.setAttribute(Qt::WA_ShowWithoutActivating, true);
    panel.show();
    panel.setAttribute(Qt::WA_ShowWithoutActivating, false);
    ASSERT_TRUE(waitFor([&] { return panel.isVisible(); }, 3000));
    // Showing the panel may take the focus: give it back to the other window.
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(other.winId())});
    ASSERT_TRUE(waitFor([&] { return other.isActiveWindow(); }, 3000));
    // Both our event filter and the keyboard tap see this press.
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitFor([&] { return !panel.isVisible(); }, 3000));
    waitFor([] { return false; }, 300);
    EXPECT_EQ(closes, 1);

    panel.show();
    ASSERT_TRUE(waitFor([&] { return panel.isVisible(); }, 3000));
    panel.dismiss();
    waitFor([] { return false; }, 300);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(closes, 1);
}

TEST_F(ContentPanelDesktopTest, AMoveThePanelDidNotMakeCountsAsTheUsers)
{
    ContentPanel &panel = ContentPanel::make(WindowTestActions::documents());
    panel.show();
    ASSERT_TRUE(waitFor([&] { return panel.isVisible(); }, 3000));
    waitFor([] { return false; }, 300);
    panel.setHasBeenManuallyMoved(false);
    // Placing an image is the panel's own move.
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = TestEnvironment::makeFolder(QStringLiteral("move")) + QStringLiteral("/picture.png");
    ASSERT_TRUE(image.save(path));
    QSignalSpy loaded(&panel, &ContentPanel::contentLoaded);
    panel.load(MediaInfo(QUrl::fromLocalFile(path), true, MediaInfo::Kind::image));
    ASSERT_TRUE(loaded.wait(5000));
    waitFor([] { return false; }, 500);
    EXPECT_FALSE(panel.hasBeenManuallyMoved());
    // As a title-bar drag: the window manager moves the frame, the panel only hears of it.
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QString::number(panel.winId()),
                                                QStringLiteral("40"), QStringLiteral("30")}));
    EXPECT_TRUE(waitFor([&] { return panel.hasBeenManuallyMoved(); }, 3000));
    panel.dismiss();
}
