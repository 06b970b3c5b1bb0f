#include "VideoClips.h"

#include "Support/TestEnvironment.h"
#include "VideoCompare/VideoCompareWindow.h"
#include "VideoCompare/VideoInspectViewport.h"
#include "VideoCompare/VideoTransport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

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
    auto window = VideoCompareWindow::create({item(left), item(right)}, 0, true);
    window->show();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return pane(*window, 0)->hasPaintedFrame()
                                                  && pane(*window, 1)->hasPaintedFrame(); },
        10000));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return window->transport()->longestDuration() > 0; }, 10000));
    return window;
}

} // namespace

TEST(VideoCompareDesktopTest, BothPanesShowOneFrameAfterAScrubAndPlay)
{
    const QString a = clip(QStringLiteral("a.mp4"), 6);
    const QString b = clip(QStringLiteral("b.mp4"), 6);
    ASSERT_FALSE(a.isEmpty());
    auto window = compareWindow(a, b);
    // The players get ready one after the other; the pair starts again together once both are.
    TestEnvironment::waitFor([] { return false; }, 1500);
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
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->transport()->playbackEnded(); }, 6000));
    EXPECT_FALSE(window->transport()->isPlaying());
    const double stopped = pane(*window, 0)->time();
    EXPECT_LT(stopped, 2.0);
    TestEnvironment::waitFor([] { return false; }, 300);
    EXPECT_NEAR(pane(*window, 0)->time(), stopped, 0.05) << "the longer pane stays paused";
}
