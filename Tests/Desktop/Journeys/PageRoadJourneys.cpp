// The road from the hotkey to a document's page, watched on the screen: the first page a fresh program shows comes
// up once and stays, with no moment where its text is gone again; the web engine is made ready once the program is
// idle after its start, without a window, and the first page by the hotkey then finds it so; a press while it is being
// made ready, and an end before any page, go as well.

#include "Journey.h"
#include "WindowsJourneySupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSet>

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

    // A short note, whose heading is read off the screen.
    QString writeNote()
    {
        return writeFile(QStringLiteral("Documents/lighthouse.md"),
                         "# Lighthouse\n\nThe lamp is lit at dusk and put out at dawn.\n\n- oil\n- wicks\n");
    }

    // The content panel (720 wide for a document) once `word` is read off its page on the screen.
    std::optional<Window> waitForPageShowing(const QString &word, int timeoutMs)
    {
        std::optional<Window> panel;
        const bool shown = waitUntil(
            [&] {
                panel = waitForWindow([](const Window &window) { return window.frame.width() == 720; }, 1000);
                return panel && Windows::findText(screenshot(QStringLiteral("page"), panel->frame), word);
            },
            timeoutMs);
        return shown ? panel : std::nullopt;
    }

    static constexpr const char *engineReady = "WebViewFactory: web engine made ready";
    static constexpr const char *engineStarted = "WebViewFactory: web engine started";
    static constexpr const char *panelViewReady = "ContentPanel: web view made ahead of the first page";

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

// After a fresh start the program makes the web engine ready by itself once it is idle, drawing its first page where
// no one sees it (no window of the program comes up for it), and hands that page to the content panel's web view,
// made ahead and hidden. The first markdown page by the hotkey then shows its text on the screen, and neither the
// engine nor a web view is made on the press's road.
TEST_F(PageRoadJourney, TheFirstPageOfAStartFindsTheWebEngineReady)
{
    const QString document = writeNote();
    launch();
    setHomeAside();
    QSet<QString> shownAtLaunch;
    for (const Window &window : windows())
        shownAtLaunch.insert(window.id);
    QStringList cameUp;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const Window &window : windows())
                if (!shownAtLaunch.contains(window.id))
                    cameUp.append(QStringLiteral("%1 %2x%3")
                                      .arg(window.title)
                                      .arg(window.frame.width())
                                      .arg(window.frame.height()));
            return log().contains(QLatin1String(panelViewReady));
        },
        60000))
        << "the web engine was not made ready after the start\n" << logTail();
    EXPECT_TRUE(cameUp.isEmpty()) << "windows came up while the engine was made ready: "
                                  << cameUp.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("its first page drawn"))) << logTail();

    const int mark = logMark();
    selectInXterm(document);
    pressHotkey();
    const std::optional<Window> panel = waitForPageShowing(QStringLiteral("Lighthouse"), 60000);
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    screenshot(QStringLiteral("first-page"), panel->frame);
    const QString road = log().mid(mark);
    EXPECT_FALSE(road.contains(QLatin1String(engineStarted))) << "the engine was started on the press's road\n"
                                                              << logTail();
    EXPECT_FALSE(road.contains(QStringLiteral("WebViewFactory: view made"))) << "a web view was made on the press's "
                                                                                 "road\n"
                                                                              << logTail();
    EXPECT_EQ(terminate(), 0) << logTail();
}

// A press that comes while the engine is being made ready (its first page still drawn off screen, or the engine just
// started) takes the page as it is and shows its own document.
TEST_F(PageRoadJourney, APressWhileTheEngineIsMadeReadyShowsItsPage)
{
    const QString document = writeNote();
    launch();
    setHomeAside();
    selectInXterm(document);
    ASSERT_TRUE(waitForLog(QLatin1String(engineStarted), 0, 60000)) << logTail();
    pressHotkey();
    const std::optional<Window> panel = waitForPageShowing(QStringLiteral("Lighthouse"), 60000);
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    screenshot(QStringLiteral("page"), panel->frame);
    // Which moment the press met, for whoever reads the results: the page taken while drawn, or after.
    RecordProperty("taken_while_drawn", log().contains(QStringLiteral("taken while its first page was drawn")) ? 1 : 0);
    EXPECT_EQ(log().count(QLatin1String(engineStarted)), 1) << logTail();
    EXPECT_EQ(terminate(), 0) << logTail();
}

// A program that made the engine ready and never showed a page ends at once and says nothing: the page made ready
// goes before the engine's profile.
TEST_F(PageRoadJourney, AStartThatNeverShowsAPageEndsQuietly)
{
    keepStandardError();
    launch();
    ASSERT_TRUE(waitForLog(QLatin1String(engineReady), 0, 60000)) << logTail();
    // What the engine said as it started is its own (the sandbox off as root); from the end on, nothing is said.
    standardError();
    EXPECT_EQ(terminate(), 0) << logTail();
    QStringList said = standardError().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    said.removeIf([](const QString &line) { return line.startsWith(QLatin1String("js: ")); });
    EXPECT_EQ(said.join(QLatin1Char('\n')).toStdString(), std::string()) << "said on standard error while ending";
}
