#include "FakeVideoPane.h"
#include "IgnoredVideoActions.h"

#include "Support/TestEnvironment.h"
#include "VideoCompare/VideoCompareWindow.h"
#include "VideoCompare/VideoFilmstripItem.h"
#include "VideoCompare/VideoFilmstripView.h"
#include "VideoCompare/VideoInformationView.h"
#include "VideoCompare/VideoMetadataLoader.h"
#include "VideoCompare/VideoPlaybackBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

namespace {

MediaInfo video(const QString &name)
{
    return MediaInfo(QUrl::fromLocalFile(QStringLiteral("/videos/") + name), true, MediaInfo::Kind::video);
}

QList<MediaInfo> videos(int count)
{
    QList<MediaInfo> infos;
    for (int i = 0; i < count; ++i)
        infos << video(QStringLiteral("%1.mp4").arg(i));
    return infos;
}

// Each made-up video answers the probe with a size of its own: 100 × 10 for 0.mp4, 101 × 11 for 1.mp4, …
std::unique_ptr<VideoCompareWindow> makeWindow(const QList<MediaInfo> &items, int focused = 0, bool compare = false,
    QSize size = QSize(1554, 1012))
{
    VideoMetadataLoader::setDefaultProbe([](const QUrl &url) {
        const int n = url.fileName().section(QLatin1Char('.'), 0, 0).toInt();
        VideoProbe::Result result;
        result.size = QSizeF(100 + n, 10 + n);
        result.duration = 60 + n;
        return result;
    });
    auto window = VideoCompareWindow::create(items, focused, compare, ignoredVideoActions(), fakePaneFactory());
    window->setMinimumSize(QSize(100, 100));
    window->resize(size);
    window->show();
    // The first show waits for the probed sizes and maps fitted to them; these checks lay out a given size.
    TestEnvironment::waitFor([&window] { return window->isVisible(); }, 3000);
    window->resize(size);
    window->layoutContent();
    return window;
}

QString shownDimensions(const VideoCompareWindow &window)
{
    return window.infoPanel()->values().value(0);
}

// The tiles' first-frame reads (an ffmpeg each) wait while the panes start: until they have played a moment after
// their first frames, or at most the limit for panes that never paint.
TEST(VideoCompareStrip, ThumbnailReadsWaitWhileThePanesStart)
{
    // Each window's hold runs from its making, so each is timed from its own: a busy machine may take seconds to
    // make a window, and the first one's limit must not run out while the second is made.
    QElapsedTimer paintingClock;
    paintingClock.start();
    auto painting = makeWindow(videos(2), 0, true);
    EXPECT_TRUE(painting->filmstrip()->thumbnailLoadsHeld());
    auto *left = static_cast<FakeVideoPane *>(painting->viewports()[0]);
    auto *right = static_cast<FakeVideoPane *>(painting->viewports()[1]);
    left->painted = true;
    Q_EMIT left->firstFramePainted();
    TestEnvironment::waitFor([] { return false; }, 200);
    if (paintingClock.elapsed() < VideoCompareWindow::thumbnailHoldLimitMs - 500)
        EXPECT_TRUE(painting->filmstrip()->thumbnailLoadsHeld()) << "one pane has not painted yet";
    right->painted = true;
    Q_EMIT right->firstFramePainted();
    QElapsedTimer sinceBothPainted;
    sinceBothPainted.start();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !painting->filmstrip()->thumbnailLoadsHeld(); }, 5000));
    if (paintingClock.elapsed() < VideoCompareWindow::thumbnailHoldLimitMs - 50)
        EXPECT_GE(sinceBothPainted.elapsed(), VideoCompareWindow::thumbnailSettleMs - 50);

    QElapsedTimer silentClock;
    silentClock.start();
    auto silent = makeWindow(videos(2), 0, true);
    if (silentClock.elapsed() < VideoCompareWindow::thumbnailHoldLimitMs - 300)
        EXPECT_TRUE(silent->filmstrip()->thumbnailLoadsHeld());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !silent->filmstrip()->thumbnailLoadsHeld(); }, 20000));
    EXPECT_GE(silentClock.elapsed(), VideoCompareWindow::thumbnailHoldLimitMs - 300);
}

TEST(VideoCompareStrip, InfoPanelTakesTheRightOfTheContent)
{
    EXPECT_EQ(VideoCompareWindow::infoPanelWidth(700), 380);
    EXPECT_EQ(VideoCompareWindow::infoPanelWidth(1000), 434);
    EXPECT_EQ(VideoCompareWindow::infoPanelWidth(300), 0);

    auto window = makeWindow(videos(2), 0, false, QSize(1000, 700));
    ASSERT_EQ(window->width(), 1000);
    EXPECT_FALSE(window->isInfoVisible());
    EXPECT_TRUE(window->infoPanel()->isHidden());
    window->infoTapped();
    EXPECT_TRUE(window->infoPanel()->isVisible());
    EXPECT_EQ(window->infoPanel()->geometry(), QRect(566, 0, 434, 700));
    // The panes and chrome share what is left.
    EXPECT_EQ(window->viewports().first()->geometry().width(), 566);
    EXPECT_EQ(window->toolbar()->geometry().left(), (566 - 274) / 2);
    window->infoTapped();
    EXPECT_TRUE(window->infoPanel()->isHidden());
    EXPECT_EQ(window->viewports().first()->geometry().width(), 1000);
}

TEST(VideoCompareStrip, InfoPanelDescribesTheActivePane)
{
    auto window = makeWindow(videos(3), 2, true);
    // Probes run two at a time in no set order: wait for every item's, the compared pair's included.
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        return window->durations().value(0) > 0 && window->durations().value(1) > 0 && window->durations().value(2) > 0;
    }));
    // Shown before the probe finishes nothing; shown now, the active (right) pane's item.
    window->infoTapped();
    const std::pair<int, int> pair = *window->selection().compareIndices;
    EXPECT_EQ(shownDimensions(*window), QStringLiteral("%1 × %2").arg(100 + pair.second).arg(10 + pair.second));
    EXPECT_EQ(window->infoPanel()->values().value(1), QStringLiteral("1:%1").arg(pair.second, 2, 10, QLatin1Char('0')));

    window->viewports().first()->onActivate();
    EXPECT_EQ(shownDimensions(*window), QStringLiteral("%1 × %2").arg(100 + pair.first).arg(10 + pair.first));
    window->viewports().last()->onActivate();
    EXPECT_EQ(shownDimensions(*window), QStringLiteral("%1 × %2").arg(100 + pair.second).arg(10 + pair.second));

    // Hidden, the panel keeps its texts; shown again, it refreshes at once.
    window->infoTapped();
    window->viewports().first()->onActivate();
    EXPECT_EQ(shownDimensions(*window), QStringLiteral("%1 × %2").arg(100 + pair.second).arg(10 + pair.second));
    window->infoTapped();
    EXPECT_EQ(shownDimensions(*window), QStringLiteral("%1 × %2").arg(100 + pair.first).arg(10 + pair.first));
}

TEST(VideoCompareStrip, FilmstripShowsFromTwoVideosAndSelects)
{
    auto single = makeWindow(videos(1));
    EXPECT_TRUE(single->filmstrip()->isHidden());
    EXPECT_EQ(single->filmstrip()->items().size(), 1);

    auto window = makeWindow(videos(3));
    VideoFilmstripView *strip = window->filmstrip();
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->geometry(), QRect(677, 843, 200, 61));
    ASSERT_EQ(strip->items().size(), 3);
    EXPECT_TRUE(strip->items()[0]->isEmphasized());

    strip->items()[2]->press();
    EXPECT_EQ(window->selection().focusedIndex, 2);
    EXPECT_TRUE(window->filmstrip()->items()[2]->isEmphasized());
    EXPECT_FALSE(window->filmstrip()->items()[0]->isEmphasized());

    window->compareTapped();
    const std::pair<int, int> pair = *window->selection().compareIndices;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(strip->items()[i]->isEmphasized(), i == pair.first || i == pair.second) << i;
}

TEST(VideoCompareStrip, GesturesOverTheStripStayThere)
{
    auto window = makeWindow(videos(12));
    VideoFilmstripView *strip = window->filmstrip();
    ASSERT_TRUE(strip->isVisible());
    const qreal before = strip->scrollOffset();
    VideoFilmstripItem *tile = strip->items()[1];
    const QPointF inside(tile->width() / 2.0, tile->height() / 2.0);
    QWheelEvent wheel(inside, tile->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QApplication::sendEvent(tile, &wheel);
    EXPECT_EQ(strip->scrollOffset(), before + 20);

    // The same wheel over a pane is the pane's.
    QWidget *pane = window->viewports().first();
    const QPointF middle(10, 10);
    QWheelEvent paneWheel(middle, pane->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    paneWheel.setAccepted(false);
    QApplication::sendEvent(pane, &paneWheel);
    EXPECT_EQ(strip->scrollOffset(), before + 20);

    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, inside,
        inside, tile->mapToGlobal(inside), 0.5, QPointF(), 0);
    EXPECT_TRUE(QApplication::sendEvent(tile, &pinch));
}

} // namespace
