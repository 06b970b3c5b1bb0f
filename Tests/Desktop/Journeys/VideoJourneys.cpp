// The video window as a user drives it: a clip played to its end and captured there, a WebM, two clips in
// lockstep through a start, a scrub and a seek, a remote clip's filmstrip tile and a picture dropped on the window.
// The frames are read off the screen from the numbers the fixture clips carry.

#include "Journey.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <iostream>

#include <sys/stat.h>

using namespace Journeys;

namespace {

const QString kTitle = QStringLiteral("Video Inspect");
// The fixture clips are 320 × 240 with their number squares 40 pixels wide.
constexpr QSize clipSize(320, 240);
constexpr int clipSquare = 40;

// The video window's chrome and panes, from its client rectangle alone: the window lays itself out the same way.
struct VideoChrome {
    explicit VideoChrome(const QRect &client)
        : origin(client.topLeft())
        , w(client.width())
        , h(client.height())
    {
        s = std::clamp(std::min(w / 1554, h / 1012), 0.62, 1.25);
        p = std::min(w - 48, 1306.0);
    }
    QRect window() const { return QRect(origin, QSize(int(w), int(h))); }
    // The point of the timeline that stands for `fraction` of the longest video.
    QPoint timeline(double fraction) const
    {
        const double track = p - 212 - 14;
        return (origin + QPointF((w - p) / 2 + 70 + 7 + fraction * track, h - 88 + 20 + 12)).toPoint();
    }
    // Tile `i` of a filmstrip of `n` tiles.
    QRect tile(int i, int n) const
    {
        const double t = 61.44 * s, g = 8 * s;
        const double f = std::min(std::max(w - 48, 1.0), n * t + (n - 1) * g);
        return QRectF(origin + QPointF((w - f) / 2 + i * (t + g), h - 108 - t), QSizeF(t, t)).toRect();
    }
    // Where a pane shows the centre of its video, and the shown width of the number squares: one pane filling the
    // window, or two halves meeting at the middle.
    QPoint centre(int slot, int panes) const
    {
        if (panes == 1)
            return (origin + QPointF(w / 2, h / 2)).toPoint();
        const double shown = clipSize.width() * scale(panes);
        const double x = slot == 0 ? w / 2 - 1 - shown / 2 : w / 2 + 1 + shown / 2;
        return (origin + QPointF(x, h / 2)).toPoint();
    }
    int square(int panes) const { return int(clipSquare * scale(panes)); }
    double scale(int panes) const
    {
        const double width = panes == 1 ? w : std::max((w - 2) * 0.5, 1.0);
        return std::min(width / clipSize.width(), h / clipSize.height());
    }

    QPoint origin;
    double w = 0;
    double h = 0;
    double s = 1;
    double p = 0;
};

class VideoJourney : public Journey {
protected:
    void TearDown() override
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(3000))
                m_server.kill();
            m_server.waitForFinished(3000);
        }
        Journey::TearDown();
    }

    Window openVideos(const QStringList &items)
    {
        launch();
        selectInXterm(items.join(QLatin1Char(' ')));
        pressHotkey();
        const std::optional<Window> window = waitForTitle(kTitle, 60000);
        EXPECT_TRUE(window.has_value()) << describeWindows() << logTail();
        return window.value_or(Window());
    }

    // The video window as it stands now.
    Window current() const { return waitForTitle(kTitle).value_or(Window()); }

    // The screen, without saving a step.
    QImage grab() const
    {
        const QString file = home() + QStringLiteral("/screen.png");
        run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file}, 20000);
        return QImage(file);
    }

    // The frame numbers the panes show now, read from one picture of the screen. Of a compare pair the left pane
    // is the inactive one until clicked, under a 10 % black dimmer: its greys are brought back first.
    QList<int> shownFrames(const VideoChrome &chrome, int panes) const
    {
        const QImage screen = grab();
        QList<int> frames;
        for (int slot = 0; slot < panes; ++slot) {
            const QPoint centre = chrome.centre(slot, panes);
            const int square = chrome.square(panes);
            if (panes == 1 || slot == 1) {
                frames << frameNumberAt(screen, centre, square);
                continue;
            }
            const QRect area(centre - QPoint(2 * square, square), QSize(4 * square, 2 * square));
            QImage undimmed = screen.copy(area).convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < undimmed.height(); ++y) {
                for (int x = 0; x < undimmed.width(); ++x) {
                    const int grey = std::min(255, int(std::lround(qGray(undimmed.pixel(x, y)) / 0.9)));
                    undimmed.setPixel(x, y, qRgb(grey, grey, grey));
                }
            }
            frames << frameNumberAt(undimmed, centre - area.topLeft(), square);
        }
        return frames;
    }

    // Waits until every pane shows a readable frame that `accept` takes; the last frames read.
    QList<int> waitForFrames(const VideoChrome &chrome, int panes, const std::function<bool(const QList<int> &)> &accept,
                             int timeoutMs = 30000)
    {
        QList<int> frames;
        waitUntil(
            [&] {
                frames = shownFrames(chrome, panes);
                return std::all_of(frames.cbegin(), frames.cend(), [](int frame) { return frame >= 0; }) &&
                       accept(frames);
            },
            timeoutMs);
        return frames;
    }

    // The frame one pane stands on once its clip has stopped at its end: the play button offers "Play" again and
    // two reads in a row agree. -1 when it never does within a minute.
    int frameWhereTheClipStops(const VideoChrome &chrome) const
    {
        if (!waitForAccessible(QStringLiteral("Play"), {}, chrome.window(), 60000))
            return -1;
        int last = -1;
        waitUntil(
            [&] {
                const int before = last;
                last = shownFrames(chrome, 1).value(0);
                return last >= Fixture::counterFrames - 30 && last == before;
            },
            60000);
        return last;
    }

    // Watches the window for `periodMs` from its first map; false when it moved or changed size meanwhile. The clip
    // plays meanwhile: the period is the clip's, not scaled to the program's speed.
    bool staysAt(const QRect &mapped, int periodMs)
    {
        bool moved = false;
        watch(
            [&] {
                const std::optional<Window> now = waitForTitle(kTitle, 2000);
                moved = !now || now->frame != mapped;
                if (moved && now)
                    std::cerr << "mapped at " << mapped.width() << "x" << mapped.height() << "+" << mapped.x() << "+"
                              << mapped.y() << ", later " << now->frame.width() << "x" << now->frame.height() << "+"
                              << now->frame.x() << "+" << now->frame.y() << "\n";
                return moved;
            },
            periodMs);
        return !moved;
    }

    // Serves the journey's Videos folder over http on 127.0.0.1; the port.
    int serveVideos()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const int port = probe.serverPort();
        probe.close();
        m_server.setProgram(QStringLiteral("python3"));
        m_server.setArguments({QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(port),
                               QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                               path(QStringLiteral("Videos"))});
        m_server.start();
        EXPECT_TRUE(waitUntil(
            [&] {
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, quint16(port));
                return socket.waitForConnected(200);
            },
            10000));
        return port;
    }

    // Carries a file from a drag source window to `target`, as a file manager's drag does; whether the target took
    // it.
    bool dropFile(const QString &file, const QPoint &target) { return drop({file}, target) == DropAnswer::taken; }

private:
    QProcess m_server;
};

// The mean difference of grey between two equally sized pictures.
double difference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return sum / (a.width() * a.height());
}

} // namespace

// An 8 s clip maps fitted and stays put, plays to its end and stands on its last frame; a capture there saves that
// frame.
TEST_F(VideoJourney, AClipPlayedToItsEndStandsOnItsLastFrameAndACaptureSavesIt)
{
    const Window window = openVideos({path(Fixture::counterMp4)});
    screenshot(QStringLiteral("mapped"));
    EXPECT_EQ(double(window.frame.width()) / window.frame.height(), 1120.0 / 700) << "mapped at its fitted size";
    EXPECT_TRUE(staysAt(window.frame, 3000)) << describeWindows();
    const VideoChrome chrome(current().frame);

    const int last = frameWhereTheClipStops(chrome);
    screenshot(QStringLiteral("ended"));
    EXPECT_EQ(last, Fixture::counterFrames - 1) << "the pane shows the clip's last frame at its end";
    EXPECT_FALSE(watch([&] { return shownFrames(chrome, 1).value(0) != Fixture::counterFrames - 1; }, 1000))
        << "and stays there";

    const QString folder = path(QStringLiteral("Pictures/Tobrel"));
    ASSERT_TRUE(press(QStringLiteral("Capture frame"), QStringLiteral("push button"), chrome.window()))
        << describeAccessibles();
    // The crop editor opens over the frozen frame with its Capture button; Return saves the whole frame.
    ASSERT_TRUE(waitForAccessible(QStringLiteral("Capture"), {}, chrome.window())) << describeAccessibles();
    screenshot(QStringLiteral("crop-editor"));
    key(QStringLiteral("Return"));
    QString saved;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.png")}, QDir::Files);
            saved = files.isEmpty() ? QString() : files.first().absoluteFilePath();
            return !saved.isEmpty() && QImage(saved).width() > 0;
        },
        20000))
        << logTail();
    const QImage capture(saved);
    EXPECT_EQ(frameNumberAt(capture, capture.rect().center(), clipSquare * capture.width() / clipSize.width()),
              Fixture::counterFrames - 1)
        << "the capture holds the frame the window stood on";
    screenshot(QStringLiteral("captured"));
}

// A WebM maps fitted, stays put and plays.
TEST_F(VideoJourney, AWebMMapsFittedAndPlays)
{
    const Window window = openVideos({path(Fixture::counterWebm)});
    screenshot(QStringLiteral("mapped"));
    EXPECT_TRUE(staysAt(window.frame, 3000)) << describeWindows();
    const VideoChrome chrome(current().frame);
    const QList<int> first = waitForFrames(chrome, 1, [](const QList<int> &frames) { return frames[0] >= 0; });
    ASSERT_GE(first.value(0), 0) << logTail();
    const QList<int> later = waitForFrames(chrome, 1, [&](const QList<int> &frames) { return frames[0] > first[0] + 15; });
    EXPECT_GT(later.value(0), first[0] + 15) << "the WebM plays" << logTail();
    screenshot(QStringLiteral("playing"));

    // Never back: at its end the pane stands on its last frame (a loaded machine may drop the last few, which come
    // late, but never goes back to the start).
    const int last = frameWhereTheClipStops(chrome);
    screenshot(QStringLiteral("ended"));
    EXPECT_GE(last, Fixture::counterFrames - 10) << "the pane stands at the clip's end";
}

// Two clips in compare: after the start, a scrub while playing and a seek while paused, both panes show the same
// frame (one frame apart at most after a start, two while running).
TEST_F(VideoJourney, TwoClipsStayInLockstepThroughStartScrubAndSeek)
{
    // Two 8 s clips (the counter and a copy of it), so a loaded machine has time to look at every step.
    const QString copy = path(QStringLiteral("Videos/counter-copy.mp4"));
    ASSERT_TRUE(QFile::copy(path(Fixture::counterMp4), copy));
    const Window window = openVideos({path(Fixture::counterMp4), copy});
    EXPECT_TRUE(staysAt(window.frame, 1000)) << describeWindows();
    const VideoChrome chrome(current().frame);

    const QList<int> started = waitForFrames(chrome, 2, [](const QList<int> &frames) { return frames[0] >= 5; });
    screenshot(QStringLiteral("started"));
    EXPECT_LE(std::abs(started.value(0) - started.value(1)), 1) << started.value(0) << " / " << started.value(1);

    // A scrub to 2 s while playing: both jump and play on together.
    click(chrome.timeline(0.25));
    QList<int> scrubbed = waitForFrames(chrome, 2, [](const QList<int> &frames) {
        return frames[0] >= 58 && frames[0] < 200 && frames[1] >= 58;
    });
    // Two running panes are read from one picture of the screen, and each pane is drawn on its own: a slow
    // (sanitized) build may show one a frame later than the other. The pair is read a few more times and the closest
    // read kept; panes that drifted apart are apart in every read.
    for (int look = 0; look < 4 && std::abs(scrubbed.value(0) - scrubbed.value(1)) > 2; ++look) {
        const QList<int> again = shownFrames(chrome, 2);
        if (again.size() == 2 && again[0] >= 0 && again[1] >= 0
            && std::abs(again[0] - again[1]) < std::abs(scrubbed.value(0) - scrubbed.value(1)))
            scrubbed = again;
    }
    screenshot(QStringLiteral("scrubbed"));
    EXPECT_LE(std::abs(scrubbed.value(0) - scrubbed.value(1)), 2) << scrubbed.value(0) << " / " << scrubbed.value(1);

    // Paused, a seek to 3 s puts both on the frame at 3 s. The play button's name follows the state: "Pause" while
    // the clips play, "Play" once they stand.
    ASSERT_TRUE(press(QStringLiteral("Pause"), QStringLiteral("push button"), chrome.window())) << describeAccessibles();
    ASSERT_TRUE(waitForAccessible(QStringLiteral("Play"), QStringLiteral("push button"), chrome.window()))
        << describeAccessibles();
    click(chrome.timeline(0.375));
    const QList<int> sought = waitForFrames(chrome, 2, [](const QList<int> &frames) {
        return std::abs(frames[0] - 90) <= 1 && std::abs(frames[1] - 90) <= 1;
    });
    screenshot(QStringLiteral("sought"));
    EXPECT_LE(std::abs(sought.value(0) - 90), 1) << sought.value(0);
    EXPECT_EQ(sought.value(0), sought.value(1));

    // Play again: both start from there together.
    ASSERT_TRUE(press(QStringLiteral("Play"), QStringLiteral("push button"), chrome.window())) << describeAccessibles();
    ASSERT_TRUE(waitForAccessible(QStringLiteral("Pause"), QStringLiteral("push button"), chrome.window()))
        << describeAccessibles();
    const QList<int> restarted = waitForFrames(chrome, 2, [](const QList<int> &frames) { return frames[0] >= 95; });
    screenshot(QStringLiteral("restarted"));
    EXPECT_LE(std::abs(restarted.value(0) - restarted.value(1)), 1)
        << restarted.value(0) << " / " << restarted.value(1);
}

// A remote clip beside a local one: its filmstrip tile shows the clip's first frame once the window has downloaded
// it, like the local clip's tile.
TEST_F(VideoJourney, ARemoteClipsFilmstripTileFillsOnceItsCopyIsIn)
{
    const int port = serveVideos();
    const QString remote = QStringLiteral("http://127.0.0.1:%1/counter.mp4").arg(port);
    openVideos({remote, path(Fixture::secondMp4)});
    const std::optional<Window> settled = waitForTitle(kTitle);
    ASSERT_TRUE(settled.has_value());
    const VideoChrome chrome(settled->frame);
    const QRect remoteTile = chrome.tile(0, 2).adjusted(4, 4, -4, -4);
    const QRect localTile = chrome.tile(1, 2).adjusted(4, 4, -4, -4);
    double apart = 255;
    const bool filled = waitUntil(
        [&] {
            const QImage screen = grab();
            apart = difference(screen.copy(remoteTile), screen.copy(localTile));
            return apart < 8;
        },
        60000);
    screenshot(QStringLiteral("tiles"));
    EXPECT_TRUE(filled) << "the remote tile differs from the local one by " << apart << logTail();
}

// A clip whose header claims 596 hours over 5 s of frames plays for its 5 s, and its History card, opened after it,
// reads the length the player measured, not the header's claim.
TEST_F(VideoJourney, ALyingClipsHistoryCardReadsTheLengthItPlayed)
{
    // The fixture clip's first 5 s, then "mvhd"'s duration (version 0, ffmpeg's time scale of 1000) rewritten to
    // 2,147,483 s; the track's own tables keep the truth.
    const QString liar = path(QStringLiteral("Videos/liar.mp4"));
    ASSERT_TRUE(run(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y"), QStringLiteral("-i"), path(Fixture::counterMp4), QStringLiteral("-t"),
                     QStringLiteral("5"), QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-movflags"),
                     QStringLiteral("+faststart"), liar},
                    60000));
    {
        QFile mp4(liar);
        ASSERT_TRUE(mp4.open(QIODevice::ReadWrite));
        QByteArray bytes = mp4.readAll();
        const qsizetype at = bytes.indexOf("mvhd");
        ASSERT_TRUE(at >= 0 && at + 24 <= bytes.size() && bytes[at + 4] == 0);
        const quint32 claimed = 2147483000u;
        for (int i = 0; i < 4; ++i)
            bytes[at + 20 + i] = char(claimed >> (8 * (3 - i)));
        mp4.seek(0);
        ASSERT_EQ(mp4.write(bytes), bytes.size());
    }
    startTray();
    launch();
    const int mark = logMark();
    selectInXterm(liar);
    pressHotkey();
    ASSERT_TRUE(waitForTitle(kTitle, 60000).has_value()) << describeWindows() << logTail();
    ASSERT_TRUE(waitForLog(QStringLiteral("the rewritten copy holds 5"), mark, 60000)) << logTail();
    screenshot(QStringLiteral("lying-clip-playing"));

    ASSERT_TRUE(pressInTrayPopover(QStringLiteral("Preview History"))) << describeAccessibles() << logTail();
    const std::optional<Window> history = waitForTitle(QStringLiteral("Preview History"));
    ASSERT_TRUE(history.has_value()) << describeWindows() << logTail();
    const std::optional<Accessible> card = waitForAccessible(
        [](const Accessible &object) {
            return object.role == QLatin1String("list item") && object.name == QLatin1String("liar.mp4")
                && !object.description.isEmpty();
        },
        30000);
    screenshot(QStringLiteral("lying-clip-history"), history->frame);
    ASSERT_TRUE(card) << describeAccessibles();
    EXPECT_EQ(card->description, QStringLiteral("0:05")) << "the card reads the header's claim";
}

// A HEIC picture dropped on the video window opens in the image inspector.
TEST_F(VideoJourney, AHeicPictureDroppedOnTheWindowOpensInTheInspector)
{
    const QString heic = path(QStringLiteral("Pictures/forest.heic"));
    ASSERT_TRUE(run(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("60"), path(Fixture::forest),
                                                 QStringLiteral("-o"), heic},
                    60000)
                    .has_value());
    const Window window = openVideos({path(Fixture::counterMp4)});
    const int mark = logMark();
    ASSERT_TRUE(dropFile(heic, window.frame.center())) << describeWindows();
    const std::optional<Window> inspector = waitForTitle(QStringLiteral("Image Inspect"), 30000);
    screenshot(QStringLiteral("dropped"));
    ASSERT_TRUE(inspector.has_value()) << describeWindows() << logTail();
    EXPECT_GE(log().indexOf(QStringLiteral("ImageInspectWindow: opened 1 item(s)"), mark), 0) << logTail();
}

// A FIFO named as a clip, dropped on the video window beside a clip that plays: the player would have opened it on the
// main thread and waited for a writer for ever. Its pane says it is no regular file, the program answers the next
// launch at once, and SIGTERM ends it in time with exit 0.
TEST_F(VideoJourney, AFifoDroppedOnTheWindowIsToldAndNeverHoldsTheProgram)
{
    const QString fifo = path(QStringLiteral("Videos/pipe.mp4"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const Window window = openVideos({path(Fixture::counterMp4)});
    ASSERT_TRUE(dropFile(fifo, window.frame.center())) << describeWindows();
    const std::optional<Accessible> reason = waitForAccessible(
        [&](const Accessible &object) {
            return object.name.startsWith(QStringLiteral("This is not a regular file"))
                && window.frame.intersects(object.extents);
        },
        30000);
    screenshot(QStringLiteral("fifo-dropped"), window.frame);
    ASSERT_TRUE(reason.has_value()) << describeAccessibles() << logTail();
    EXPECT_TRUE(waitForAccessible(QStringLiteral("Retry"), QStringLiteral("push button"), window.frame).has_value());

    const LaunchBeside next = launchBeside({});
    EXPECT_EQ(next.code, 0);
    EXPECT_LE(next.ms, 1000 * slowdown) << "the next launch";
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(terminate(), 0) << logTail();
    EXPECT_LE(clock.elapsed(), 5000 * slowdown);
}
