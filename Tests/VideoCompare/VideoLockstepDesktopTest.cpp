#include "VideoClips.h"
#include "IgnoredVideoActions.h"

#include "Support/TestEnvironment.h"
#include "VideoCompare/VideoCompareWindow.h"
#include "VideoCompare/VideoInspectViewport.h"
#include "VideoCompare/VideoTransport.h"

#include <gtest/gtest.h>

#include <QMediaPlayer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

MediaInfo item(const QString &path)
{
    return MediaInfo(QUrl::fromLocalFile(path), true, MediaInfo::Kind::video);
}

VideoInspectViewport *pane(const VideoCompareWindow &window, int slot)
{
    return static_cast<VideoInspectViewport *>(window.viewports().value(slot));
}

// The frame number the pane paints, read from the grey at its centre (without the inactive pane's dimmer).
int paintedIndex(VideoInspectViewport *shown)
{
    const bool dimmed = shown->isDimmed();
    shown->setDimmed(false);
    const QImage picture = shown->grab().toImage();
    shown->setDimmed(dimmed);
    return VideoClips::frameIndexAt(picture, picture.rect().center());
}

int reportedIndex(VideoInspectViewport *shown)
{
    return shown->shownFrameTime() ? int(std::lround(*shown->shownFrameTime() * 30)) : -1;
}

} // namespace

// A busy main thread takes the first frames late while the players' clocks already run. The frame times the panes
// report (which the seeks' landings and the start's stagger are made of) must still be those of the frames they
// paint, and the panes must stay on one frame, from the start and after a scrub and Play.
TEST(VideoLockstepDesktopTest, FrameTimesStayTrueWhenTheFirstFramesArriveLate)
{
    const QString a = VideoClips::frameIndexed(QStringLiteral("late-a"));
    const QString b = VideoClips::frameIndexed(QStringLiteral("late-b"));
    ASSERT_FALSE(a.isEmpty());
    auto window = VideoCompareWindow::create({item(a), item(b)}, 0, true, ignoredVideoActions());
    bool stalled = false;
    // Once both players run (the right one starts last), the main thread stops for 250 ms: the players' frame
    // hand-over waits for it meanwhile, so the first frames arrive that late.
    QObject::connect(pane(*window, 1)->player(), &QMediaPlayer::playbackStateChanged, window.get(),
        [&stalled](QMediaPlayer::PlaybackState state) {
            if (state != QMediaPlayer::PlayingState || stalled)
                return;
            stalled = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        });
    window->show();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return stalled && pane(*window, 0)->hasPaintedFrame()
                                                      && pane(*window, 1)->hasPaintedFrame(); },
        10000));
    TestEnvironment::waitFor([] { return false; }, 300);

    // While playing: the frame time a pane reports and the picture it paints change together in one turn, so
    // reading both panes within a turn sees what the screen shows.
    const auto expectPanesTrue = [&](const char *when) {
        for (int sample = 0; sample < 4; ++sample) {
            TestEnvironment::waitFor([] { return false; }, 100);
            const int left = paintedIndex(pane(*window, 0));
            const int right = paintedIndex(pane(*window, 1));
            EXPECT_EQ(reportedIndex(pane(*window, 0)), left) << when;
            EXPECT_EQ(reportedIndex(pane(*window, 1)), right) << when;
            // A pane's newest frame may reach the screen a turn after the other's.
            EXPECT_NEAR(left, right, 2) << when;
        }
    };
    ASSERT_TRUE(window->transport()->isPlaying());
    expectPanesTrue("after the start");

    // Seeks clamp to the durations: without them a pane would go to 0.
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        return std::all_of(window->durations().cbegin(), window->durations().cend(), [](double d) { return d > 0; });
    }, 10000));

    window->playTapped(); // pause
    ASSERT_FALSE(window->transport()->isPlaying());
    window->transport()->seek(0.5);
    window->playTapped();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->transport()->isPlaying(); }, 5000));
    TestEnvironment::waitFor([] { return false; }, 300);
    expectPanesTrue("after a scrub and Play");
}
