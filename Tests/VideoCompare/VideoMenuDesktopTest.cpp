#include "VideoClips.h"
#include "IgnoredVideoActions.h"

#include "Capture/CaptureEditorView.h"
#include "Capture/CaptureOutput.h"
#include "Support/TestEnvironment.h"
#include "UI/ActionMenuPanel.h"
#include "VideoCompare/VideoCompareWindow.h"
#include "VideoCompare/VideoInspectViewport.h"
#include "VideoCompare/VideoPlaybackBar.h"
#include "VideoCompare/VideoTransport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <cmath>

namespace {

constexpr double frameDuration = 0.1;

// Ten frames a second; frame n is a flat grey of luma 16 + 7·n, so a captured picture tells which frame it is.
QString indexedClip(const QString &name)
{
    const QString file = TestEnvironment::makeFolder(QStringLiteral("menu-") + name) + QLatin1Char('/') + name;
    const bool ok = VideoClips::make({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                         QStringLiteral("nullsrc=s=160x90:r=10:d=3,geq=lum='16+7*N':cb=128:cr=128"),
                                         QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                                         QStringLiteral("30"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")},
        file);
    return ok ? file : QString();
}

double frameIndexAt(const QImage &image, const QPoint &point)
{
    const double luma = qGray(image.pixel(point)) * 219.0 / 255 + 16;
    return (luma - 16) / 7;
}

MediaInfo item(const QString &path)
{
    return MediaInfo(QUrl::fromLocalFile(path), true, MediaInfo::Kind::video);
}

VideoInspectViewport *pane(const VideoCompareWindow &window, int slot)
{
    return static_cast<VideoInspectViewport *>(window.viewports().value(slot));
}

} // namespace

TEST(VideoMenuDesktopTest, CaptureOfAPlayingPairFreezesTheShownFrameAndSavesTheCrop)
{
    const QString left = indexedClip(QStringLiteral("left.mp4"));
    const QString right = indexedClip(QStringLiteral("right.mp4"));
    ASSERT_FALSE(left.isEmpty());
    QList<QUrl> captured;
    auto window = VideoCompareWindow::create({item(left), item(right)}, 0, true,
        VideoCompareWindow::Actions([&captured](const QUrl &url) { captured << url; }, [](const MediaInfo &) {}));
    window->show();
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] { return pane(*window, 0)->hasPaintedFrame() && pane(*window, 1)->hasPaintedFrame(); }, 10000));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->transport()->isPlaying(); }, 5000));
    // Both panes know their frame rate (before that a grab takes 30 frames a second for the one shown).
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            const auto &metadata = window->videoMetadata();
            return metadata.size() == 2 && metadata[0] && metadata[0]->fps && metadata[1] && metadata[1]->fps;
        },
        10000));
    TestEnvironment::waitFor([] { return false; }, 600);

    window->captureTapped();
    EXPECT_FALSE(window->transport()->isPlaying());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->captureEditor() != nullptr; }, 10000));
    const double time = window->transport()->currentTime();
    const QImage frozen = window->captureEditor()->frozen();
    ASSERT_EQ(frozen.size(), QSize(160 * 2 + 2, 90));
    const double expected = std::floor(time / frameDuration + 1e-6);
    EXPECT_NEAR(frameIndexAt(frozen, QPoint(80, 45)), expected, 0.4) << "left at " << time << " s";
    EXPECT_NEAR(frameIndexAt(frozen, QPoint(242, 45)), expected, 0.4) << "right at " << time << " s";
    EXPECT_EQ(frozen.pixelColor(160, 45), QColor(Qt::black)) << "the gap";

    window->captureEditor()->onCapture(frozen.copy(0, 0, 100, 50));
    EXPECT_FALSE(window->captureEditor());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !captured.isEmpty(); }, 5000));
    // The active pane of a new pair is the right one.
    EXPECT_EQ(QFileInfo(captured.first().toLocalFile()).fileName(), QStringLiteral("right-capture-100x50.png"));
    EXPECT_EQ(QFileInfo(captured.first().toLocalFile()).path(), CaptureOutput::directory());
    EXPECT_EQ(QImage(captured.first().toLocalFile()).size(), QSize(100, 50));
}

TEST(VideoMenuDesktopTest, TheMoreMenuHangsUnderTheToolbarAndTheContextMenuAtThePointer)
{
    const QString left = indexedClip(QStringLiteral("menu.mp4"));
    ASSERT_FALSE(left.isEmpty());
    auto window = VideoCompareWindow::create({item(left)}, 0, false, ignoredVideoActions());
    window->show();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return pane(*window, 0)->hasPaintedFrame(); }, 10000));

    window->moreTapped();
    ActionMenuPanel *more = window->actionsPanel();
    ASSERT_TRUE(more);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return more->isVisible(); }, 3000));
    const QRect toolbar(window->toolbar()->mapToGlobal(QPoint()), window->toolbar()->size());
    EXPECT_NEAR(more->geometry().right() + 1, toolbar.right() + 1, 2);
    EXPECT_NEAR(more->geometry().top(), toolbar.bottom() + 1 + 8, 2);

    const QPoint point = window->mapToGlobal(QPoint(200, 300));
    pane(*window, 0)->onActionMenu(point);
    ActionMenuPanel *context = window->actionsPanel();
    ASSERT_TRUE(context && context != more);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return context->isVisible(); }, 3000));
    EXPECT_EQ(context->style(), ActionMenuPanel::Style::Context);
    EXPECT_NEAR(context->geometry().left(), point.x(), 2);
    EXPECT_NEAR(context->geometry().top(), point.y(), 2);
    window->close();
    EXPECT_TRUE(TestEnvironment::waitFor(
        [&] { return !window->actionsPanel() || !window->actionsPanel()->isVisible(); }, 3000));
}
