#include "VideoClips.h"
#include "IgnoredVideoActions.h"

#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Support/FrameHandOverHold.h"
#include "Support/TestEnvironment.h"
#include "Support/TrickleHttpServer.h"
#include "UI/PanelButton.h"
#include "Video/FFmpegTools.h"
#include "Video/StepBound.h"
#include "VideoCompare/VideoCompareWindow.h"
#include "VideoCompare/VideoInspectViewport.h"
#include "VideoCompare/VideoPlaybackBar.h"
#include "VideoCompare/VideoTransport.h"
#include "Video/PassthroughVideoOverlay.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <optional>

#include <signal.h>

namespace {

constexpr double frame = 1.0 / 30;

// A silent 30 fps H.264 clip with a key frame every 2 s, so seeks between key frames show the landing rule.
QString clip(const QString &name, double seconds)
{
    const QString file = TestEnvironment::makeFolder(QStringLiteral("lockstep")) + QLatin1Char('/') + name;
    if (QFileInfo::exists(file))
        return file;
    const bool ok = VideoClips::make({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                         QStringLiteral("testsrc=size=320x180:rate=30:duration=%1").arg(seconds),
                                         QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                                         QStringLiteral("60"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")},
        file);
    return ok ? file : QString();
}

MediaInfo item(const QString &path)
{
    return MediaInfo(QUrl::fromLocalFile(path), true, MediaInfo::Kind::video);
}

VideoInspectViewport *pane(const VideoCompareWindow &window, int slot)
{
    return static_cast<VideoInspectViewport *>(window.viewports().value(slot));
}

// The median distance between the frames both panes show, sampled while they play.
double medianFrameGap(const VideoCompareWindow &window, int samples)
{
    QList<double> gaps;
    for (int i = 0; i < samples; ++i) {
        TestEnvironment::waitFor([] { return false; }, 100);
        const std::optional<double> left = pane(window, 0)->shownFrameTime();
        const std::optional<double> right = pane(window, 1)->shownFrameTime();
        if (left && right)
            gaps << std::abs(*left - *right);
    }
    if (gaps.isEmpty())
        return 1e9;
    std::sort(gaps.begin(), gaps.end());
    return gaps[gaps.size() / 2];
}

std::unique_ptr<VideoCompareWindow> compareWindow(const QString &left, const QString &right)
{
    auto window = VideoCompareWindow::create({item(left), item(right)}, 0, true, ignoredVideoActions());
    window->show();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return pane(*window, 0)->hasPaintedFrame()
                                                  && pane(*window, 1)->hasPaintedFrame(); },
        10000));
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        return std::all_of(window->durations().cbegin(), window->durations().cend(), [](double d) { return d > 0; });
    }, 10000));
    return window;
}

} // namespace

// The frame number the pane's picture shows at its centre.
static int shownIndex(VideoInspectViewport *pane)
{
    // Read without the inactive pane's 10 % black.
    const bool dimmed = pane->isDimmed();
    pane->setDimmed(false);
    const QImage picture = pane->grab().toImage();
    pane->setDimmed(dimmed);
    return VideoClips::frameIndexAt(picture, picture.rect().center());
}

TEST(VideoCompareDesktopTest, APausedScrubBetweenKeyFramesShowsTheAskedFrameInBothPanes)
{
    const QString a = VideoClips::frameIndexed(QStringLiteral("indexed-a"));
    const QString b = VideoClips::frameIndexed(QStringLiteral("indexed-b"));
    ASSERT_FALSE(a.isEmpty());
    auto window = compareWindow(a, b);
    // Paused outright: on a busy machine the clips may have played to their end by now, and a tap of play would
    // start them again from the beginning.
    window->transport()->pausePlayback();
    ASSERT_FALSE(window->transport()->isPlaying());
    for (const double seconds : {1.5, 0.7, 2.52}) {
        const int frameNumber = int(std::floor(seconds * 30 + 1e-6));
        window->transport()->seek(seconds);
        EXPECT_TRUE(TestEnvironment::waitFor(
            [&] { return shownIndex(pane(*window, 0)) == frameNumber && shownIndex(pane(*window, 1)) == frameNumber; },
            10000))
            << seconds << " s shows frames " << shownIndex(pane(*window, 0)) << " and " << shownIndex(pane(*window, 1));
        for (int slot = 0; slot < 2; ++slot) {
            ASSERT_TRUE(pane(*window, slot)->shownFrameTime());
            // Within the asked frame's time (a frame clipped to the seek is stamped with the target itself).
            EXPECT_GE(*pane(*window, slot)->shownFrameTime(), frameNumber * frame - 2e-3) << seconds;
            // Stamps carry the container's millisecond rounding on either side.
            EXPECT_LT(*pane(*window, slot)->shownFrameTime(), (frameNumber + 1) * frame + 2e-3) << seconds;
        }
    }
}

TEST(VideoCompareDesktopTest, ATurnedRecordingStandsAsFfmpegShowsIt)
{
    const QString turned = VideoClips::halvesTurned(90);
    ASSERT_FALSE(turned.isEmpty());
    auto window = VideoCompareWindow::create({item(turned)}, 0, false, ignoredVideoActions());
    window->show();
    VideoInspectViewport *shown = pane(*window, 0);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return shown->hasPaintedFrame() && shown->naturalSize(); }, 10000));
    // The probe's turn may arrive after the first frame.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return shown->naturalSize()->height() > shown->naturalSize()->width(); }));
    EXPECT_EQ(*shown->naturalSize(), QSizeF(108, 192));
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        const QImage picture = shown->grab().toImage();
        const QPoint centre = picture.rect().center();
        const QRgb top = picture.pixel(centre.x(), centre.y() - picture.height() / 4);
        const QRgb bottom = picture.pixel(centre.x(), centre.y() + picture.height() / 4);
        return qBlue(top) > 200 && qRed(top) < 60 && qRed(bottom) > 200 && qBlue(bottom) < 60;
    })) << "blue on top, red below";
}

TEST(VideoCompareDesktopTest, BothPanesShowOneFrameAfterAScrubAndPlay)
{
    const QString a = clip(QStringLiteral("a.mp4"), 6);
    const QString b = clip(QStringLiteral("b.mp4"), 6);
    ASSERT_FALSE(a.isEmpty());
    auto window = compareWindow(a, b);
    // Both started together at 0 once both were ready.
    EXPECT_LE(medianFrameGap(*window, 5), 1.5 * frame);
    window->playTapped(); // pause
    ASSERT_FALSE(window->transport()->isPlaying());
    window->transport()->seek(3.1); // between key frames
    window->playTapped();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->transport()->isPlaying(); }, 5000));
    TestEnvironment::waitFor([] { return false; }, 300);
    EXPECT_LE(medianFrameGap(*window, 8), 1.5 * frame);
    EXPECT_GE(window->transport()->currentTime(), 3.0);
}

TEST(VideoCompareDesktopTest, TheShorterVideosEndStopsBoth)
{
    const QString longer = clip(QStringLiteral("long.mp4"), 3);
    const QString shorter = clip(QStringLiteral("short.mp4"), 1);
    ASSERT_FALSE(shorter.isEmpty());
    auto window = compareWindow(longer, shorter);
    // However late a busy machine lets the end come: the shorter video stands on its last frame, the longer one
    // stands still where the end stopped it, and the window no longer plays. How far the longer one got before the
    // stop reached it is the machine's load, not the window's doing.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->transport()->playbackEnded(); }, 30000));
    EXPECT_FALSE(window->transport()->isPlaying());
    EXPECT_TRUE(pane(*window, 1)->standsAtEnd()) << "the shorter pane stands at " << pane(*window, 1)->time();
    EXPECT_NEAR(pane(*window, 1)->time(), 1.0 - frame, frame / 2) << "on its last frame";
    // A paused player may still show the one frame it had ready when the pause reached it, as late as a busy
    // machine hands it over; a pane that played on would have moved some thirty frames in a second.
    const double stopped = pane(*window, 0)->time();
    const std::optional<double> shown = pane(*window, 0)->shownFrameTime();
    ASSERT_TRUE(shown.has_value());
    TestEnvironment::waitFor([] { return false; }, 1000);
    EXPECT_NEAR(pane(*window, 0)->time(), stopped, 1.5 * frame) << "the longer pane stays paused";
    const std::optional<double> later = pane(*window, 0)->shownFrameTime();
    ASSERT_TRUE(later.has_value());
    EXPECT_NEAR(*later, *shown, 1.5 * frame) << "and its picture with it";
}

// Qt's player fails the whole pipeline when the main thread is slow to take a frame (a busy machine): the pane loads
// its clip again and plays on from where it stood, showing no failure. The test holds the main thread inside one
// frame hand-over, which is what a loaded machine does now and then.
TEST(VideoCompareDesktopTest, APaneWhosePlayerFailsMidwayPlaysOnFromWhereItStood)
{
    const QString a = clip(QStringLiteral("eight.mp4"), 8);
    ASSERT_FALSE(a.isEmpty());
    auto window = VideoCompareWindow::create({item(a)}, 0, true, ignoredVideoActions());
    window->show();
    VideoInspectViewport *shown = pane(*window, 0);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return shown->time() > 1.0; }, 15000));
    auto *overlay = shown->findChild<PassthroughVideoOverlay *>();
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(TestEnvironment::holdInsideNextFrameHandOver(overlay->videoSink()));
    const double stoodAt = shown->time();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return shown->time() > stoodAt + 1.5; }, 15000))
        << "stood at " << stoodAt << ", now " << shown->time();
    EXPECT_FALSE(shown->isShowingFailure());
    EXPECT_TRUE(window->transport()->isPlaying());
    Logger::shared().flush();
    QFile log(Logger::shared().logFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("loading the clip again"))
        << "the player did not fail: the hold no longer provokes it";
}

namespace {

void saveScreenshot(QWidget &window, const QString &name)
{
    const QString folder = QStringLiteral(TOBREL_BINARY_DIR) + QStringLiteral("/gallery");
    QDir().mkpath(folder);
    window.grab().toImage().save(folder + QLatin1Char('/') + name);
}

} // namespace

// A video whose file declares a length far beyond what it holds: the declared length is shown whole, and once the
// video has played to its real end the window shows the length it has.
TEST(VideoCompareDesktopTest, ALyingLengthIsShownWholeThenCorrectedWhenTheVideoEnds)
{
    const QString liar = VideoClips::lyingMatroska();
    ASSERT_FALSE(liar.isEmpty()) << "the Matroska duration could not be rewritten";
    auto window = VideoCompareWindow::create({item(liar)}, 0, false, ignoredVideoActions());
    window->show();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->durations().value(0) > 1e6; }, 15000))
        << window->durations().value(0);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return pane(*window, 0)->hasPaintedFrame(); }, 15000));
    EXPECT_EQ(window->durationLabel()->text(), QStringLiteral("35791:23"));
    EXPECT_GE(window->durationLabel()->width(), VideoTimeLabel::textWidth(window->durationLabel()->text()));
    saveScreenshot(*window, QStringLiteral("VideoLyingDuration-playing.png"));

    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->transport()->playbackEnded(); }, 20000));
    EXPECT_NEAR(window->durations().value(0), 2.0, 2 * frame);
    EXPECT_EQ(window->durationLabel()->text(), QStringLiteral("00:02"));
    EXPECT_EQ(window->currentLabel()->text(), QStringLiteral("00:01"))
        << "length " << window->durations().value(0) << ", clock " << window->transport()->currentTime()
        << ", pane " << pane(*window, 0)->time();
    EXPECT_LE(window->transport()->currentTime(), 2.0);
    saveScreenshot(*window, QStringLiteral("VideoLyingDuration-ended.png"));
}

// An MP4 whose movie header claims 2,147,483 s though its track holds 5 s: GStreamer takes the track for a preview and
// finds nothing to play, while ffmpeg reads every frame. The pane plays a copy whose container ffmpeg wrote from the
// streams, and the window's length becomes what the video holds.
//
// GStreamer's decoding bin drops the demuxer's error when the demuxer gives up while the bin is still bringing it
// up, as it does now and then (more often on a busy machine): the player then neither prerolls nor errs, and the
// pane finds the demuxer standing. Each open of a few plays.
TEST(VideoCompareDesktopTest, AnMP4ClaimingFarMoreThanItHoldsPlaysWithItsRealLength)
{
    const QString liar = VideoClips::lyingMP4();
    ASSERT_FALSE(liar.isEmpty()) << "the movie header could not be rewritten";
    for (int open = 1; open < 4; ++open) {
        SCOPED_TRACE(open);
        auto window = VideoCompareWindow::create({item(liar)}, 0, true, ignoredVideoActions());
        window->show();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return pane(*window, 0)->hasPaintedFrame(); }, 30000))
            << "failure shown: " << pane(*window, 0)->failureReason().toStdString();
        EXPECT_FALSE(pane(*window, 0)->isShowingFailure());
    }
    auto window = VideoCompareWindow::create({item(liar)}, 0, true, ignoredVideoActions());
    window->show();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return pane(*window, 0)->hasPaintedFrame(); }, 30000))
        << "failure shown: " << pane(*window, 0)->failureReason().toStdString();
    EXPECT_FALSE(pane(*window, 0)->isShowingFailure());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return std::abs(window->durations().value(0) - 5.0) < 0.1; }, 10000))
        << window->durations().value(0);
    EXPECT_EQ(window->durationLabel()->text(), QStringLiteral("00:05"));
    // It plays on: the clock moves past the first second.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return window->transport()->currentTime() > 1.0; }, 15000))
        << window->transport()->currentTime();
    EXPECT_FALSE(pane(*window, 0)->isShowingFailure());
    saveScreenshot(*window, QStringLiteral("VideoLyingMP4-playing.png"));
}

namespace {

// Puts a stand-in for ffmpeg in the tools' way that, while `hold` exists, stops itself before a container rewrite
// (its pid written to `held`) and otherwise runs the real one. Gone with the scope.
struct HeldRewrites {
    HeldRewrites()
    {
        const QString folder = TestEnvironment::makeFolder(QStringLiteral("held-ffmpeg"));
        hold = folder + QStringLiteral("/hold");
        held = folder + QStringLiteral("/held");
        const std::optional<QString> real = FFmpegTools::ffmpegPath();
        if (!real)
            return;
        const QString script = QStringLiteral("#!/bin/sh\n"
                                              "case \" $* \" in *\" +faststart \"*)\n"
                                              "  if [ -e '%1' ]; then echo $$ > '%2'; kill -STOP $$; fi ;;\n"
                                              "esac\n"
                                              "exec '%3' \"$@\"\n")
                                   .arg(hold, held, *real);
        const QString stand = TestEnvironment::writeFile(folder + QStringLiteral("/ffmpeg"), script.toUtf8());
        QFile::setPermissions(stand, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        TestEnvironment::writeFile(hold, {});
        FFmpegTools::setFFmpegLocator([stand] { return std::optional<QString>(stand); });
        ready = true;
    }
    ~HeldRewrites()
    {
        FFmpegTools::setFFmpegLocator({});
        letGo();
    }
    // No rewrite is held from now on, and the one held goes on (if it is still there).
    void letGo()
    {
        QFile::remove(hold);
        QFile pid(held);
        if (pid.open(QIODevice::ReadOnly))
            ::kill(pid_t(pid.readAll().trimmed().toLongLong()), SIGCONT);
    }
    QString hold;
    QString held;
    bool ready = false;
};

} // namespace

// The rewrite of a lying MP4 stands still (its ffmpeg stopped): once ffmpeg has gained no processor time for the
// bound, the pane shows the failure mark with the reason and Retry, and Retry plays the video once ffmpeg runs.
TEST(VideoCompareDesktopTest, AStoppedRewriteShowsWhyAndRetryPlaysTheVideo)
{
    const QString liar = VideoClips::lyingMP4();
    ASSERT_FALSE(liar.isEmpty());
    HeldRewrites rewrites;
    ASSERT_TRUE(rewrites.ready);
    auto window = VideoCompareWindow::create({item(liar)}, 0, true, ignoredVideoActions());
    window->show();
    VideoInspectViewport *shown = pane(*window, 0);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return QFileInfo::exists(rewrites.held); }, 30000))
        << "no rewrite started; failure shown: " << shown->failureReason().toStdString();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return shown->isShowingFailure(); },
                                         int(VideoInspectViewport::rewriteQuietMs * StepBound::loadAllowance) + 10000));
    EXPECT_FALSE(shown->hasPaintedFrame());
    EXPECT_EQ(shown->failureReason(),
              LanguageService::tr("ffmpeg stopped working on a copy of the file the player can read."));
    PanelButton *retry = nullptr;
    for (PanelButton *button : shown->findChildren<PanelButton *>())
        if (button->accessibleName() == LanguageService::tr("Retry"))
            retry = button;
    ASSERT_TRUE(retry);
    EXPECT_TRUE(retry->isVisible());
    saveScreenshot(*window, QStringLiteral("VideoRewriteStopped.png"));

    rewrites.letGo();
    retry->click();
    EXPECT_FALSE(shown->isShowingFailure());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return shown->hasPaintedFrame(); }, 30000))
        << "failure shown: " << shown->failureReason().toStdString();
    EXPECT_FALSE(shown->isShowingFailure());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return std::abs(window->durations().value(0) - 5.0) < 0.1; }, 10000))
        << window->durations().value(0);
    saveScreenshot(*window, QStringLiteral("VideoRewriteRetried.png"));
}

// A remote video whose first frame takes longer to come than the player's quiet bound, however far a busy machine
// stretches it, is loading, not failed: its first bytes trickle in, and the bytes its source reads and its buffer's
// fill are the start's work. Its frame comes. A stream that stands still after its first bytes is told failed, with
// its reason and Retry.
TEST(VideoCompareDesktopTest, ARemoteVideoTricklingInPlaysAndOneStandingStillFails)
{
    const QString path = TestEnvironment::makeFolder(QStringLiteral("remote")) + QStringLiteral("/trickle.mp4");
    ASSERT_TRUE(VideoClips::make({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                  QStringLiteral("testsrc=size=320x180:rate=30:duration=2"), QStringLiteral("-c:v"),
                                  QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                                  QStringLiteral("-movflags"), QStringLiteral("+faststart")},
                                 path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray body = file.readAll();
    // Where the first frame's bytes end: the player cannot show it before they are in.
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                            QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                            QStringLiteral("packet=pos,size"), QStringLiteral("-of"),
                                            QStringLiteral("csv=p=0"), QStringLiteral("-read_intervals"),
                                            QStringLiteral("%+#1"), path});
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QList<QByteArray> first = probe.readAllStandardOutput().trimmed().split('\n').value(0).split(',');
    ASSERT_EQ(first.size(), 2);
    const qint64 frameEnd = first[0].toLongLong() + first[1].toLongLong();
    ASSERT_GT(frameEnd, 0);
    const int slowMs = int(VideoInspectViewport::playerQuietMs * StepBound::loadAllowance) + 5000;

    const TrickleHttpServer trickle(body, frameEnd + 512, slowMs);
    auto window = VideoCompareWindow::create(
        {MediaInfo(trickle.url(QStringLiteral("/trickle.mp4")), false, MediaInfo::Kind::video)}, 0, true,
        ignoredVideoActions());
    window->show();
    VideoInspectViewport *shown = pane(*window, 0);
    QString failure;
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        if (shown->isShowingFailure() && failure.isEmpty())
            failure = shown->failureReason();
        return shown->hasPaintedFrame() || !failure.isEmpty();
    }, slowMs + 60000));
    EXPECT_TRUE(failure.isEmpty()) << "told failed while its bytes still came: " << failure.toStdString() << " ("
                                   << trickle.sent() << " of " << frameEnd << " bytes in)";
    EXPECT_TRUE(shown->hasPaintedFrame());
    EXPECT_GE(trickle.sent(), frameEnd);
    saveScreenshot(*window, QStringLiteral("VideoRemoteTrickled.png"));
    window.reset();

    const TrickleHttpServer still(body, body.size(), 10000, 1024);
    window = VideoCompareWindow::create(
        {MediaInfo(still.url(QStringLiteral("/still.mp4")), false, MediaInfo::Kind::video)}, 0, true,
        ignoredVideoActions());
    window->show();
    shown = pane(*window, 0);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return shown->isShowingFailure(); }, slowMs + 60000));
    EXPECT_FALSE(shown->hasPaintedFrame());
    EXPECT_FALSE(shown->failureReason().isEmpty());
    saveScreenshot(*window, QStringLiteral("VideoRemoteStoodStill.png"));
}
