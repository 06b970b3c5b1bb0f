// The first press of the hotkey 3.5 s after a fresh launch, on a machine loaded to twice its cores and more: the
// program is still starting (its home window comes up and activates itself, its media windows load), and the press
// must read the selection of the window that had the focus when the key went down, never the program's own.
//   TOBREL_FIRST_PRESS_ROUNDS  how many launches and presses (3 unless set)

#include "Journey.h"

#include <QElapsedTimer>
#include <QThread>

#include <iostream>

using namespace Journeys;

namespace {

class FirstPressJourney : public Journey {};

} // namespace

// A terminal holds the focus and a selected path when the key goes down; the content panel opens on it, every time.
TEST_F(FirstPressJourney, TheFirstPressAfterALaunchReadsTheWindowThatHadTheFocus)
{
    const MachineLoad load(16);
    const int rounds = qMax(1, qEnvironmentVariableIsSet("TOBREL_FIRST_PRESS_ROUNDS")
                                   ? qEnvironmentVariableIntValue("TOBREL_FIRST_PRESS_ROUNDS")
                                   : 3);
    const QString plan = writeFile(QStringLiteral("Documents/plan.txt"), "first draft\n");
    pressWhileStarting();
    int late = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer sinceLaunch;
        sinceLaunch.start();
        const int launchMark = logMark();
        launch();
        const int mark = logMark();
        selectInXterm(plan);
        // The press comes 3.5 s after the launch began, with the terminal focused (selectInXterm waits for that).
        const qint64 wait = 3500 - sinceLaunch.elapsed();
        if (wait > 0)
            QThread::msleep(static_cast<unsigned long>(wait));
        else
            ++late;
        const qint64 pressedAt = sinceLaunch.elapsed();
        // Where the user pressed, as the window manager says.
        const bool terminalActive = activeWindow() == xtermWindow();
        pressHotkey();
        const std::optional<Window> panel
            = waitForWindow([](const Window &window) { return window.frame.width() == 720; }, 60000);
        const std::string what = "round " + std::to_string(round) + " (pressed " + std::to_string(pressedAt)
            + " ms after the launch)";
        EXPECT_TRUE(terminalActive) << what << ": a window of the program took the focus from the terminal"
                                    << describeWindows();
        EXPECT_TRUE(panel.has_value()) << what << describeWindows() << logTail();
        EXPECT_LT(log().indexOf(QStringLiteral("not held by the active window"), mark), 0) << what << logTail();
        if (panel)
            EXPECT_TRUE(waitForText(QStringLiteral("first draft"), panel->frame, 60000).has_value()) << what;
        // The way in is there all the same, behind the terminal (when the launch came to it before the press: a
        // press that came first has its own window).
        if (log().indexOf(QStringLiteral("showing the home window"), launchMark) >= 0)
            EXPECT_TRUE(waitForWindow([](const Window &window) { return window.frame.size() == QSize(1080, 720); }))
                << what << describeWindows();
        if (HasFailure())
            screenshot(QStringLiteral("round-%1").arg(round));
        EXPECT_EQ(terminate(), 0) << what << logTail();
        if (HasFailure())
            return;
    }
    std::cout << "first press journey: " << rounds << " presses opened the panel; " << late
              << " came later than 3.5 s after the launch (the terminal took that long to select)" << std::endl;
}
