#include "VideoClips.h"

#include "Capture/CaptureEditorView.h"
#include "Support/TestEnvironment.h"
#include "VideoCompare/VideoCompareWindow.h"
#include "VideoCompare/VideoInspectViewport.h"
#include "VideoCompare/VideoTransport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double frameDuration = 1.0 / 30;

// Thirty frames a second with B-frames (the MP4 starts two frames in), eight seconds; frame n is a flat grey of luma
// 16 + 2·(n mod 100).
QString indexedClip(const QString &name)
{
    const QString file = TestEnvironment::makeFolder(QStringLiteral("capture-") + name) + QLatin1Char('/') + name;
    const bool ok = VideoClips::make({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                         QStringLiteral("nullsrc=s=160x90:r=30:d=8,geq=lum='16+2*mod(N,100)':cb=128:cr=128"),
                                         QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                                         QStringLiteral("90"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")},
        file);
    return ok ? file : QString();
}

double frameIndexAt(const QImage &image, const QPoint &point)
{
    const double luma = qGray(image.pixel(point)) * 219.0 / 255 + 16;
    return (luma - 16) / 2;
}

MediaInfo item(const QString &path)
{
    return MediaInfo(QUrl::fromLocalFile(path), true, MediaInfo::Kind::video);
}

} // namespace

TEST(VideoFrameCaptureDesktopTest, PressesWhilePlayingFreezeTheFrameAtTheCaptureTime)
{
    const QString left = indexedClip(QStringLiteral("left.mp4"));
    const QString right = indexedClip(QStringLiteral("right.mp4"));
    ASSERT_FALSE(left.isEmpty());
    auto window = VideoCompareWindow::create({item(left), item(right)}, 0, true);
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
        ASSERT_EQ(frozen.size(), QSize(160 * 2 + 2, 90));
        const double expected = std::fmod(std::floor(time / frameDuration + 1e-6), 100);
        EXPECT_NEAR(frameIndexAt(frozen, QPoint(80, 45)), expected, 0.4) << "left at " << time << " s";
        EXPECT_NEAR(frameIndexAt(frozen, QPoint(242, 45)), expected, 0.4) << "right at " << time << " s";
        window->captureEditor()->onCancel();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->transport()->isPlaying(); }, 5000));
    }
}
