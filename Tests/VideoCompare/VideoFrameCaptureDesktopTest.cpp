#include "VideoClips.h"
#include "IgnoredVideoActions.h"

#include "Capture/CaptureEditorView.h"
#include "Support/TestEnvironment.h"
#include "VideoCompare/VideoCompareWindow.h"
#include "VideoCompare/VideoTransport.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(VideoFrameCaptureDesktopTest, PressesWhilePlayingFreezeTheFrameAtTheCaptureTime)
{
    // Thirty frames a second with B-frames, long enough to play through three presses.
    constexpr double frameDuration = 1.0 / 30;
    QList<MediaInfo> items;
    for (const QString &name : {QStringLiteral("capture-left"), QStringLiteral("capture-right")}) {
        const QString clip = VideoClips::frameIndexed(name, 8);
        ASSERT_FALSE(clip.isEmpty());
        items << MediaInfo(QUrl::fromLocalFile(clip), true, MediaInfo::Kind::video);
    }
    auto window = VideoCompareWindow::create(items, 0, true, ignoredVideoActions());
    window->show();
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            const auto &metadata = window->videoMetadata();
            return window->transport()->isPlaying() && metadata.size() == 2 && metadata[0] && metadata[0]->fps
                && metadata[1] && metadata[1]->fps;
        },
        10000));
    for (int press = 0; press < 3; ++press) {
        TestEnvironment::waitFor([] { return false; }, 300);
        window->captureTapped();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->captureEditor() != nullptr; }, 10000));
        const double time = window->transport()->currentTime();
        const QImage frozen = window->captureEditor()->frozen();
        ASSERT_EQ(frozen.size(), QSize(320 * 2 + 2, 180));
        const int expected = int(std::floor(time / frameDuration + 1e-6)) % 100;
        EXPECT_EQ(VideoClips::frameIndexAt(frozen, QPoint(160, 90)), expected) << "left at " << time << " s";
        EXPECT_EQ(VideoClips::frameIndexAt(frozen, QPoint(482, 90)), expected) << "right at " << time << " s";
        window->captureEditor()->onCancel();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->transport()->isPlaying(); }, 5000));
    }
}
