// The request road as a user takes it: a line selected in a terminal, the hotkey, and the window that answers.
// Every journey ends the program as a session logout does and expects it to go quietly.

#include "Journey.h"
#include "WindowsJourneySupport.h"

#include <QFile>
#include <QUrl>

using namespace Journeys;

namespace {

class RoadJourney : public Journey {
protected:
    // SIGTERM, as a logout sends: the program quits cleanly whatever it has shown, and what it recorded of the
    // journey's files is on disk.
    void expectCleanQuit(const QStringList &recorded = {})
    {
        EXPECT_EQ(terminate(), 0) << logTail();
        QFile history(path(QStringLiteral(".local/share/Tobrel/history.json")));
        const QString saved = history.open(QIODevice::ReadOnly) ? QString::fromUtf8(history.readAll()) : QString();
        for (const QString &file : recorded)
            EXPECT_TRUE(saved.contains(QUrl::fromLocalFile(path(file)).toString())) << file.toStdString();
    }
};

} // namespace

TEST_F(RoadJourney, OneImageOpensTheInspectorAboveTheTerminal)
{
    launch();
    selectInXterm(path(Fixture::harbor));
    const int mark = logMark();
    pressHotkey();
    const std::optional<Window> inspector = waitForWindow([](const Window &window) {
        return window.title == QStringLiteral("Image Inspect");
    });
    ASSERT_TRUE(inspector.has_value()) << describeWindows() << logTail();
    screenshot(QStringLiteral("inspector"));
    EXPECT_TRUE(isAbove(inspector->id, xtermWindow()));
    EXPECT_TRUE(screen().contains(inspector->outerFrame)) << inspector->outerFrame.x() << "," << inspector->outerFrame.y();
    EXPECT_GE(log().indexOf(QStringLiteral("ImageInspectWindow: opened 1 item(s)"), mark), 0);
    expectCleanQuit({Fixture::harbor});
}

// Several images go to the inspector together, in the order they were selected.
TEST_F(RoadJourney, SeveralImagesOpenTheInspectorTogether)
{
    launch();
    selectInXterm(QStringList{path(Fixture::harbor), path(Fixture::forest), path(Fixture::meadow)}.join(QLatin1Char(' ')));
    const int mark = logMark();
    pressHotkey();
    const std::optional<Window> inspector = waitForTitle(QStringLiteral("Image Inspect"));
    ASSERT_TRUE(inspector.has_value()) << describeWindows() << logTail();
    screenshot(QStringLiteral("inspector"));
    EXPECT_TRUE(waitUntil([&] { return isAbove(inspector->id, xtermWindow()); }));
    EXPECT_TRUE(screen().contains(inspector->outerFrame));
    EXPECT_TRUE(waitForLog(QStringLiteral("ImageInspectWindow: opened 3 item(s)"), mark)) << logTail();
    expectCleanQuit({Fixture::harbor, Fixture::forest, Fixture::meadow});
}

// Videos go to the video window: one MP4, one WebM, or two side by side; each on screen, above the terminal.
TEST_F(RoadJourney, VideosOpenTheVideoWindow)
{
    struct Case {
        const char *name;
        QStringList files;
    };
    const Case cases[] = {
        {"mp4", {Fixture::counterMp4}},
        {"webm", {Fixture::counterWebm}},
        {"two-videos", {Fixture::counterMp4, Fixture::secondMp4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        launch();
        QStringList paths;
        for (const QString &file : c.files)
            paths.append(path(file));
        selectInXterm(paths.join(QLatin1Char(' ')));
        pressHotkey();
        const std::optional<Window> video = waitForTitle(QStringLiteral("Video Inspect"), 60000);
        ASSERT_TRUE(video.has_value()) << describeWindows() << logTail();
        EXPECT_TRUE(waitUntil([&] { return isAbove(video->id, xtermWindow()); }));
        EXPECT_TRUE(screen().contains(video->outerFrame))
            << video->outerFrame.x() << "," << video->outerFrame.y() << " " << video->outerFrame.width() << "x"
            << video->outerFrame.height();
        // The picture is the video window's own business; the step's screenshot is taken once a frame shows
        // (the clips' grey background fills the middle), or after a minute.
        const QRect middle(video->frame.center() - QPoint(100, 100), QSize(200, 200));
        waitUntil(
            [&] {
                const QString file = QStringLiteral("%1/middle.png").arg(home());
                run(QStringLiteral("import"),
                    {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                     QStringLiteral("200x200+%1+%2").arg(middle.x()).arg(middle.y()), QStringLiteral("+repage"), file},
                    20000);
                const QImage shot(file);
                if (shot.isNull())
                    return false;
                int grey = 0;
                for (int y = 0; y < shot.height(); y += 4)
                    for (int x = 0; x < shot.width(); x += 4)
                        grey += qGray(shot.pixel(x, y)) >= 50 && qGray(shot.pixel(x, y)) <= 130;
                return grey * 16 > shot.width() * shot.height() / 3;
            },
            60000);
        screenshot(QString::fromLatin1(c.name));
        expectCleanQuit(c.files);
    }
}

// A press while a preview is shown reads the selection again: a new selection replaces the preview, the same one
// closes it.
TEST_F(RoadJourney, ASecondPressOverAShownPreviewReplacesOrClosesIt)
{
    launch();
    selectInXterm(path(Fixture::receipts));
    pressHotkey();
    const auto folderPanel = [](const Window &window) { return window.frame.size() == QSize(652, 800); };
    const std::optional<Window> first = waitForWindow(folderPanel);
    ASSERT_TRUE(first.has_value()) << describeWindows() << logTail();
    screenshot(QStringLiteral("folder"));

    selectInXterm(Fixture::budgetName);
    pressHotkey();
    // Two rows, the pane at its useful height: its toolbar over a 360-point body under the 52-point bar.
    const auto splitPanel = [](const Window &window) { return window.frame.size() == QSize(652, 52 + 52 + 360); };
    const std::optional<Window> second = waitForWindow(splitPanel);
    ASSERT_TRUE(second.has_value()) << describeWindows() << logTail();
    EXPECT_TRUE(waitForNoWindow(folderPanel)) << describeWindows();
    // The same panel, now titled for the two files found.
    const QRect bar(second->frame.topLeft(), QSize(second->frame.width(), 52));
    EXPECT_TRUE(waitForText(QStringLiteral("2 files"), bar, 60000)) << describeAccessibles();
    screenshot(QStringLiteral("replaced"));

    pressHotkey();
    EXPECT_TRUE(waitForNoWindow(splitPanel)) << describeWindows() << logTail();
    screenshot(QStringLiteral("closed"));
    expectCleanQuit();
}

// A press over our own window reads nothing there and falls back to the last text the user saw previewed: here the
// photo the quick check previewed, never the words of the press before it.
TEST_F(RoadJourney, APressOverTheInspectorFallsBackToTheTextLastPreviewed)
{
    launch();
    selectInXterm(QStringLiteral("just some words about nowhere_notes_1999.md"));
    int mark = logMark();
    pressHotkey();
    ASSERT_TRUE(waitForLog(QStringLiteral("no file found for the"), mark, 60000)) << logTail();
    screenshot(QStringLiteral("no-file"));
    key(QStringLiteral("Escape"));

    // The preview still shows: this press checks the selection quickly and previews the photo it finds.
    selectInXterm(path(Fixture::harbor));
    mark = logMark();
    pressHotkey();
    const std::optional<Window> inspector = waitForTitle(QStringLiteral("Image Inspect"));
    ASSERT_TRUE(inspector.has_value()) << describeWindows() << logTail();
    EXPECT_TRUE(waitForLog(QStringLiteral("Preview mode activated (debug)"), mark)) << logTail();
    screenshot(QStringLiteral("inspector"));

    mark = logMark();
    pressHotkey();
    ASSERT_TRUE(waitForLog(QStringLiteral("AppDelegate: detected"), mark)) << logTail();
    const QString pressed = log().mid(mark);
    // The photo again, not the missing name of the first press.
    EXPECT_TRUE(pressed.contains(QStringLiteral("detected 1 resolved + 0 unresolved"))) << logTail();
    screenshot(QStringLiteral("pressed-again"));
    expectCleanQuit({Fixture::harbor});
}

// The fixture clips carry their frame numbers where `frameNumberAt` reads them, also scaled as a window shows them.
TEST(JourneyFixture, VideoFramesCarryTheirNumbers)
{
    for (const QString &clip : {Fixture::counterMp4, Fixture::counterWebm}) {
        for (const int frame : {0, 77, 239}) {
            const QString file = QStringLiteral(TOBREL_BINARY_DIR "/journeys/fixture-frame.png");
            ASSERT_TRUE(Journey::run(QStringLiteral("ffmpeg"),
                                     {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                      QStringLiteral("-y"), QStringLiteral("-i"),
                                      QStringLiteral(TOBREL_BINARY_DIR "/journeys/fixture-home/") + clip,
                                      QStringLiteral("-vf"),
                                      QStringLiteral("select=eq(n\\,%1),scale=800:600").arg(frame),
                                      QStringLiteral("-frames:v"), QStringLiteral("1"), file},
                                     60000));
            EXPECT_EQ(Journey::frameNumberAt(QImage(file), QPoint(400, 300), 100), frame) << clip.toStdString();
        }
    }
}
