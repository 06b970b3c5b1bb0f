#include "Video/WebMVideoView.h"

#include "Core/Logger.h"
#include "Media/DecodeLimiter.h"
#include "Media/VideoProbe.h"
#include "Support/FrameHandOverHold.h"
#include "Support/TestEnvironment.h"
#include "Video/FFmpegTools.h"
#include "Video/PassthroughVideoOverlay.h"
#include "Video/VideoWorkFolders.h"
#include "VideoTestSupport.h"
#include "Web/WebTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWebEngineView>

#include <atomic>

using VideoTestSupport::FakeTools;

namespace {

// Serves one file over HTTP on 127.0.0.1, with byte ranges (the page player's element seeks with them).
class ClipServer {
public:
    explicit ClipServer(const QString &path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        m_bytes = file.readAll();
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/clip.webm").arg(m_server.serverPort())); }

private:
    void answer(QTcpSocket *socket)
    {
        const QByteArray request = socket->readAll();
        qint64 from = 0;
        const int range = request.indexOf("Range: bytes=");
        if (range >= 0)
            from = request.mid(range + 13, request.indexOf('-', range + 13) - range - 13).toLongLong();
        const QByteArray part = m_bytes.mid(from);
        QByteArray head = range >= 0 ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(from)
                + "-" + QByteArray::number(m_bytes.size() - 1) + "/" + QByteArray::number(m_bytes.size()) + "\r\n"
                                     : QByteArray("HTTP/1.1 200 OK\r\n");
        head += "Content-Type: video/webm\r\nAccept-Ranges: bytes\r\nAccess-Control-Allow-Origin: *\r\nContent-Length: "
            + QByteArray::number(part.size()) + "\r\nConnection: close\r\n\r\n";
        socket->write(head + part);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QByteArray m_bytes;
};

struct Events {
    QList<QPair<double, QSizeF>> ready;
    int frames = 0;
    int failures = 0;
    int ended = 0;

    void watch(WebMVideoView &view)
    {
        view.onReady = [this](double duration, QSizeF size) { ready.append({duration, size}); };
        view.onFrameReady = [this] { ++frames; };
        view.onFailure = [this] { ++failures; };
        view.onEnded = [this] { ++ended; };
    }
};

QString logText()
{
    Logger::shared().flush();
    QFile file(Logger::shared().logFilePath());
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// The view's own lines of the log, the last few thousand characters.
QString webMLog()
{
    const QStringList lines = logText().split(QLatin1Char('\n')).filter(QStringLiteral("WebMVideoView"));
    return lines.join(QLatin1Char('\n')).right(3000);
}

QStringList workFolders(const char *prefix)
{
    const QString root = QFileInfo(VideoWorkFolders::newFolderPath(prefix)).path();
    return QDir(root).entryList({QString::fromLatin1(prefix) + QLatin1Char('*')}, QDir::Dirs);
}

void saveScreenshot(const QImage &image, const QString &name)
{
    const QString folder = QStringLiteral(TOBREL_BINARY_DIR) + QStringLiteral("/gallery");
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name);
}

// Whether an image shows more than black: a frame was painted.
bool showsPicture(const QImage &image)
{
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (qGray(image.pixel(x, y)) > 40)
                return true;
    return false;
}

// Mean grey-level difference of two pictures at a common small size.
double difference(const QImage &first, const QImage &second)
{
    const QImage a = first.convertToFormat(QImage::Format_RGB32).scaled(160, 120);
    const QImage b = second.convertToFormat(QImage::Format_RGB32).scaled(160, 120);
    double sum = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return sum / (160 * 120);
}

QVariant pageValue(WebMVideoView &view, const QString &script)
{
    auto *web = view.findChild<QWebEngineView *>();
    return web ? WebTest::run(web->page(), script) : QVariant();
}

// Holds both probe slots until released, so a test can let the stream attach before its probe ends.
class ProbeGate {
public:
    ProbeGate()
    {
        for (int i = 0; i < VideoProbe::maxConcurrentProbes; ++i)
            VideoProbe::probeLimiter()->submit([open = m_open] {
                while (!open->load())
                    QThread::msleep(10);
            });
    }
    ~ProbeGate() { release(); }
    void release() { m_open->store(true); }

private:
    std::shared_ptr<std::atomic<bool>> m_open = std::make_shared<std::atomic<bool>>(false);
};

} // namespace

TEST(WebMVideoViewDesktopTest, StreamingPlaysFromAnEarlySeekAndKeepsThePositionOnReplace)
{
    const QString clip = VideoTestSupport::webmClip(QSize(320, 240), 6.0);
    auto gate = std::make_unique<ProbeGate>();
    WebMVideoView view(QUrl::fromLocalFile(clip));
    Events events;
    events.watch(view);
    view.resize(320, 240);
    view.show();
    view.play();
    bool seeked = false;
    view.seek(1.0, [&seeked] { seeked = true; });

    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view.isStreaming(); }, 15000));
    EXPECT_TRUE(logText().contains(QStringLiteral("native player attached; autoplay=true")));
    gate->release();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return events.ready.size() == 2 && events.frames == 1 && seeked; }, 10000));
    EXPECT_EQ(events.ready[0], qMakePair(0.0, QSizeF())) << "attached before the probe ended";
    EXPECT_NEAR(events.ready[1].first, 6.0, 0.1);
    EXPECT_EQ(events.ready[1].second, QSizeF(320, 240));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view.videoTime() > 1.5; }, 8000)) << view.videoTime();
    EXPECT_LT(view.videoTime(), 4.0) << "started from the seek, not near the live edge";
    EXPECT_FALSE(view.hasPagePlayer()) << "streaming never starts the web engine";
    const QImage shown = view.grab().toImage();
    EXPECT_TRUE(showsPicture(shown));
    saveScreenshot(shown, QStringLiteral("WebMVideoView-streaming.png"));

    // The capture is shot from the source at the reported time: it must be the picture on screen, so the
    // stream's clock has to be the source's, and the time reported after a pause the paused position, however
    // long ago the main thread last looked (here it was busy for 0.6 s while the stream played on).
    QThread::msleep(600);
    view.pause();
    // A busy machine delivers the last frames and the paused position late: wait until both have settled.
    TestEnvironment::waitFor([] { return false; }, 300);
    for (double last = view.videoTime(), tries = 0; tries < 15; ++tries) {
        TestEnvironment::waitFor([] { return false; }, 200);
        const double now = view.videoTime();
        if (now == last)
            break;
        last = now;
    }
    TestEnvironment::waitFor([] { return false; }, 300);
    const QImage onScreen = view.findChild<PassthroughVideoOverlay *>()->currentImage();
    std::optional<std::optional<QImage>> captured;
    view.captureFrame([&captured](std::optional<QImage> image) { captured = image; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return captured.has_value(); }, 10000));
    ASSERT_TRUE(captured->has_value());
    EXPECT_EQ((*captured)->size(), QSize(320, 240));
    EXPECT_LT(difference(onScreen, **captured), 2.0);
    saveScreenshot(**captured, QStringLiteral("WebMVideoView-captured-frame.png"));
    view.play();

    const double before = view.videoTime();
    view.replaceSource(QUrl::fromLocalFile(VideoTestSupport::webmClip(QSize(320, 240), 4.0)));
    EXPECT_FALSE(view.isStreaming());
    // The new stream's overlay is watched from its making, before its first frame can arrive: every frame it
    // shows is from where the old source stood, none from its own start first.
    QList<double> shownTimes;
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            if (!view.isStreaming())
                return false;
            auto *overlay = view.findChild<PassthroughVideoOverlay *>();
            QObject::connect(overlay, &PassthroughVideoOverlay::framePresented, overlay,
                [&shownTimes, overlay](qint64 startTime) {
                    if (overlay->isVisible())
                        shownTimes << double(startTime) / 1e6;
                });
            return true;
        },
        15000));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return events.frames == 2; }, 15000));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view.videoTime() >= before; }, 5000))
        << view.videoTime() << " after " << before << "\n"
        << webMLog().toStdString();
    EXPECT_LT(view.videoTime(), before + 2.5) << "went on from where the old source was";
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !shownTimes.isEmpty(); }, 5000));
    EXPECT_GE(*std::min_element(shownTimes.cbegin(), shownTimes.cend()), before - 0.5)
        << "the replaced source showed a frame from before where the old one stood";
    EXPECT_TRUE(view.wantsPlay());
    EXPECT_EQ(events.failures, 0) << webMLog().toStdString();
}

// The window pauses every pane when the first one ends: a stream paused at its end keeps its last frame on screen.
TEST(WebMVideoViewDesktopTest, AStreamPausedAtItsEndKeepsItsLastFrame)
{
    WebMVideoView view(QUrl::fromLocalFile(VideoTestSupport::webmClip(QSize(320, 240), 2.0)));
    Events events;
    events.watch(view);
    view.resize(320, 240);
    view.show();
    view.play();
    QList<double> shownTimes;
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            auto *overlay = view.findChild<PassthroughVideoOverlay *>();
            if (overlay)
                QObject::connect(overlay, &PassthroughVideoOverlay::framePresented, overlay,
                    [&shownTimes](qint64 startTime) { shownTimes << double(startTime) / 1e6; });
            return overlay != nullptr;
        },
        30000));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return events.ended == 1; }, 30000));
    view.pause();
    const qsizetype atEnd = shownTimes.size();
    TestEnvironment::waitFor([] { return false; }, 1500);
    ASSERT_FALSE(shownTimes.isEmpty());
    EXPECT_GT(shownTimes.constLast(), 1.5) << "the view went back from the end";
    for (qsizetype i = atEnd; i < shownTimes.size(); ++i)
        EXPECT_GT(shownTimes[i], 1.5) << "a frame from the start was shown after the end";
    EXPECT_GT(view.videoTime(), 1.5);
}

// The player hands each frame over on the main thread and gives up with an error when that takes too long (a busy
// machine): the view loads the stream again and plays on from where it stood, instead of freezing there. The test
// holds the main thread inside one hand-over, which is what a loaded machine does now and then.
TEST(WebMVideoViewDesktopTest, AStreamWhosePlayerFailsMidwayPlaysOnFromWhereItStood)
{
    WebMVideoView view(QUrl::fromLocalFile(VideoTestSupport::webmClip(QSize(320, 240), 6.0)));
    Events events;
    events.watch(view);
    view.resize(320, 240);
    view.show();
    view.play();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view.videoTime() > 1.0; }, 30000)) << webMLog().toStdString();
    auto *overlay = view.findChild<PassthroughVideoOverlay *>();
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(TestEnvironment::holdInsideNextFrameHandOver(overlay->videoSink()));
    const double stoodAt = view.videoTime();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return view.videoTime() > stoodAt + 1.5 || events.ended > 0; }, 30000))
        << view.videoTime() << "\n" << webMLog().toStdString();
    EXPECT_TRUE(logText().contains(QStringLiteral("starting the stream player again")))
        << "the player did not fail: the hold no longer provokes it";
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return events.ended == 1; }, 30000)) << webMLog().toStdString();
    EXPECT_GT(view.videoTime(), 5.0);
    EXPECT_EQ(events.failures, 0);
    EXPECT_EQ(events.frames, 1) << "the first frame is reported once";
}

TEST(WebMVideoViewDesktopTest, PagePlayerPausesOnItsFirstFrameAndSeeksByTheRules)
{
    FFmpegTools::setFFmpegLocator([] { return std::nullopt; });
    ClipServer server(VideoTestSupport::webmClip(QSize(320, 240), 4.0));
    WebMVideoView view(server.url());
    Events events;
    events.watch(view);
    view.resize(320, 240);
    view.show();
    bool firstDone = false;
    bool secondDone = false;
    view.seek(0.5, [&firstDone] { firstDone = true; });
    view.seek(1.0, [&secondDone] { secondDone = true; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return events.frames == 1 && secondDone; }, 20000))
        << "failures " << events.failures;
    EXPECT_FALSE(firstDone) << "a replaced pending seek never completes";
    EXPECT_FALSE(view.isStreaming());
    EXPECT_EQ(pageValue(view, QStringLiteral("document.querySelector('video').paused")), QVariant(true))
        << "the first frame pauses unless play was asked";
    EXPECT_NEAR(view.videoTime(), 1.0, 0.05);
    ASSERT_EQ(events.ready.size(), 1);
    EXPECT_EQ(events.ready[0].second, QSizeF(320, 240));

    // Within 0.01 s of where it is: "seeked" at once, without moving.
    bool nearDone = false;
    view.seek(view.videoTime() + 0.004, [&nearDone] { nearDone = true; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return nearDone; }, 3000));
    EXPECT_NEAR(view.videoTime(), 1.0, 0.05);
    TestEnvironment::waitFor([] { return false; }, 300);
    saveScreenshot(view.grab().toImage(), QStringLiteral("WebMVideoView-page-player.png"));
    FFmpegTools::setFFmpegLocator({});
}

TEST(WebMVideoViewDesktopTest, AFailedStreamIsConvertedAndPlayedAsVideoMp4)
{
    const QString clip = VideoTestSupport::webmClip(QSize(320, 240), 4.0);
    FakeTools tools;
    tools.add(QStringLiteral("ffmpeg"),
        "case \"$*\" in *\" hls \"*) exit 1 ;; esac\nexec /usr/bin/ffmpeg \"$@\"\n");
    WebMVideoView view(QUrl::fromLocalFile(clip));
    Events events;
    events.watch(view);
    view.resize(320, 240);
    view.show();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return events.frames == 1; }, 30000)) << "failures " << events.failures;
    EXPECT_TRUE(pageValue(view, QStringLiteral("document.querySelector('video').src")).toString().endsWith(
        QStringLiteral("/video.mp4")));
    EXPECT_EQ(events.failures, 0);
}

TEST(WebMVideoViewDesktopTest, ReleasingTheViewMidConversionLeavesNoProcessOrFolder)
{
    const QString clip = VideoTestSupport::webmClip(QSize(320, 240), 4.0);
    FakeTools tools;
    tools.add(QStringLiteral("ffmpeg"), "case \"$*\" in *\" hls \"*) exit 1 ;; esac\nexec sleep 30\n");
    auto view = std::make_unique<WebMVideoView>(QUrl::fromLocalFile(clip));
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] { return VideoTestSupport::childProcesses(QStringLiteral("sleep")) == 1; }, 10000));
    EXPECT_EQ(workFolders(VideoWorkFolders::conversionPrefix).size(), 1);
    view.reset();
    EXPECT_TRUE(TestEnvironment::waitFor([] {
        return VideoTestSupport::childProcesses(QStringLiteral("sleep")) == 0
            && VideoTestSupport::childProcesses(QStringLiteral("ffmpeg")) == 0
            && workFolders(VideoWorkFolders::conversionPrefix).isEmpty()
            && workFolders(VideoWorkFolders::streamPrefix).isEmpty();
    }, 5000));
}
