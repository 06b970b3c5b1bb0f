// The road from the hotkey to a document's page, watched on the screen: the first page a fresh program shows comes
// up once and stays, with no moment where its text is gone again.

#include "Journey.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

using namespace Journeys;

namespace {

// The content panel's toolbar, above its page.
constexpr int kToolbarHeight = 52;

class PageRoadJourney : public Journey {
protected:
    // A page whose first screen is full of links: the pages draw links in their accent colour, which nothing else on
    // the test desktop shows, so the page's own text is told apart from the xterm's or the home window's. Long
    // enough that its load event comes well after its first screen.
    static QByteArray linkPage()
    {
        QByteArray text = "# The road to a page\n\n";
        for (int i = 0; text.size() < 400 * 1000; ++i)
            text += "- [Station " + QByteArray::number(i) + " on the road](https://example.com/station/"
                + QByteArray::number(i) + ") and a few plain words after it\n";
        return text;
    }

    // The home window out of the way, as a user working in another window has it.
    void setHomeAside()
    {
        const std::optional<Window> home =
            waitForWindow([](const Window &window) { return window.frame.size() == QSize(1080, 720); });
        ASSERT_TRUE(home.has_value());
        run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), home->id});
    }

    // Where a window is now; empty once it is gone.
    QRect frameOf(const QString &id) const
    {
        for (const Window &shown : windows()) {
            if (shown.id == id)
                return shown.frame;
        }
        return {};
    }

    // Saves a picture among the journey's screenshots (build/journeys/<suite>.<journey>/).
    static void keep(const QImage &picture, const QString &name)
    {
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString folder = QStringLiteral(TOBREL_BINARY_DIR "/journeys/%1.%2")
                                   .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()));
        QDir().mkpath(folder);
        picture.save(folder + QLatin1Char('/') + name);
    }
};

} // namespace

// The first markdown page of a process: once its text is on the screen it stays there, read every 100 ms for 6 s
// after it first showed. (It used to show, vanish for seconds and come back at the page's load event.)
TEST_F(PageRoadJourney, TheFirstPageOfAStartStaysOnTheScreenOnceItShows)
{
    const QString document = writeFile(QStringLiteral("Documents/road.md"), linkPage());
    launch();
    setHomeAside();
    selectInXterm(document);
    pressHotkey();
    QElapsedTimer sincePress;
    sincePress.start();
    const std::optional<Window> panel =
        waitForWindow([](const Window &window) { return window.frame.width() == 720; }, 60000);
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();

    struct Sample {
        qint64 ms = 0;
        bool text = false;
        QImage picture;
    };
    QList<Sample> samples;
    qint64 firstShown = -1;
    QRect frame = panel->frame;
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    while (firstShown < 0 ? sincePress.elapsed() < 90000 * slowdown : sincePress.elapsed() - firstShown < 6000) {
        const qint64 at = sincePress.elapsed();
        const QImage shown = screen->grabWindow(0).toImage();
        // The page's top part, away from the loading indicator in the middle.
        const QRect page = QRect(frame.x(), frame.y() + kToolbarHeight, frame.width(), 260).intersected(this->screen());
        Sample sample{at, accentTextIn(shown.copy(page)).has_value(), shown.copy(frame.intersected(this->screen()))};
        if (sample.text && firstShown < 0)
            firstShown = at;
        samples.append(sample);
        // The window may be placed again after it maps.
        if (samples.size() % 10 == 0) {
            if (const QRect now = frameOf(panel->id); !now.isEmpty())
                frame = now;
        }
        waitUntil([&] { return sincePress.elapsed() >= at + 100; }, 1000);
    }
    QString timeline;
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const Sample &sample = samples[i];
        timeline += sample.text ? QLatin1Char('#') : QLatin1Char('.');
        keep(sample.picture, QStringLiteral("%1-%2ms-%3.png")
                                 .arg(i + 1, 3, 10, QLatin1Char('0'))
                                 .arg(sample.ms, 5, 10, QLatin1Char('0'))
                                 .arg(sample.text ? QStringLiteral("text") : QStringLiteral("none")));
    }
    ASSERT_GE(firstShown, 0) << "the page's text never showed\n" << logTail();
    const qsizetype first = timeline.indexOf(QLatin1Char('#'));
    EXPECT_EQ(timeline.indexOf(QLatin1Char('.'), first), -1)
        << "the text went away after it showed (# text, . none, one mark per 100 ms): " << timeline.toStdString();
    EXPECT_EQ(terminate(), 0) << logTail();
}
