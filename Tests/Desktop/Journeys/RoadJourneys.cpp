// The request road as a user takes it: a line selected in a terminal, the hotkey, and the window that answers.
// Every journey ends the program as a session logout does and expects it to go quietly.

#include "Journey.h"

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
