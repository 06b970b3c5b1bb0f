// Pictures no reader here can bound: an SVG whose 99,990 <use> elements each name the next (Qt's renderer recurses
// once per link and overflowed its stack) opened by the argument road and named by a markdown page opened by the
// hotkey. The program lives on, with the same process, and shows the picture as missing.

#include "Journey.h"
#include "WindowsJourneySupport.h"

#include "Support/HostilePictures.h"

using namespace Journeys;

namespace {

class PictureJourney : public Journey {
protected:
    // Runs `tobrel path` beside the running program, as a file manager or a shell does: the new process hands the
    // file to the running one and ends.
    bool openByArgument(const QString &file)
    {
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home() + QStringLiteral("/run"));
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(TOBREL_BINARY_DIR "/tobrel"), {file});
        return second.waitForFinished(60000 * slowdown) && second.exitStatus() == QProcess::NormalExit
            && second.exitCode() == 0;
    }

    // Waits out `periodMs` of the program's life and says whether it still runs as the same process.
    bool livesOn(qint64 pid, int periodMs)
    {
        const bool ended = watch([&] { return !isRunning() || this->pid() != pid; }, periodMs);
        return !ended && isRunning() && this->pid() == pid;
    }
};

} // namespace

TEST_F(PictureJourney, AChainOfUseThatCrashedTheRendererShowsAsMissing)
{
    const QString chart = writeFile(QStringLiteral("Pictures/chart.svg"), HostilePictures::useChainForward(99990));
    launch();
    const qint64 pid = this->pid();

    // The argument road: `tobrel chart.svg`, handed to the running program.
    int mark = logMark();
    ASSERT_TRUE(openByArgument(chart)) << logTail();
    const std::optional<Window> inspector = waitForTitle(QStringLiteral("Image Inspect"), 60000);
    ASSERT_TRUE(inspector.has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(waitForLog(QStringLiteral("Pictures: an SVG was not drawn"), mark, 60000)) << logTail();
    // A first file by this road asks whether to become the default viewer; the question is not what this is about.
    press(QStringLiteral("Not Now"), QStringLiteral("push button"), {}, 20000);
    EXPECT_TRUE(waitForAccessible(QStringLiteral("Load failed"), {}, inspector->frame, 60000).has_value())
        << "the inspector shows the picture as missing\n"
        << describeAccessibles();
    screenshot(QStringLiteral("inspector"));
    EXPECT_TRUE(livesOn(pid, 10000)) << logTail();
    EXPECT_TRUE(accessibleTree()
                    .find([](const Accessible &object) {
                        return object.name == QStringLiteral("Load failed") && object.has(Accessible::Showing);
                    })
                    .has_value())
        << describeAccessibles();
    screenshot(QStringLiteral("inspector-after-10-s"));

    // The same file, named by a markdown page opened by the hotkey.
    const QString page = writeFile(QStringLiteral("Pictures/chart.md"),
        "# Chart\n\n![the chart](chart.svg)\n\nBelow the chart.\n");
    mark = logMark();
    selectInXterm(page);
    pressHotkey();
    const std::optional<Window> panel
        = waitForWindow([](const Window &window) { return window.frame.width() == 720; }, 90000);
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(waitForLog(QStringLiteral("Pictures: an SVG was not drawn"), mark, 60000)) << logTail();
    screenshot(QStringLiteral("page"), panel->frame);
    EXPECT_TRUE(livesOn(pid, 10000)) << logTail();
    screenshot(QStringLiteral("page-after-10-s"), panel->frame);
    EXPECT_EQ(terminate(), 0);
}
