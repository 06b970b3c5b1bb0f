#include "VideoClips.h"
#include "IgnoredVideoActions.h"

#include "Support/TestEnvironment.h"
#include "VideoCompare/VideoCompareWindow.h"
#include "VideoCompare/VideoFilmstripItem.h"
#include "VideoCompare/VideoFilmstripView.h"
#include "VideoCompare/VideoInformationView.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

MediaInfo item(const QString &path)
{
    return MediaInfo(QUrl::fromLocalFile(path), true, MediaInfo::Kind::video);
}

// The real window on real clips: the strip fills with first frames, the panel with what ffprobe reads, and a
// click on a tile moves both to another video.
TEST(VideoStripDesktop, StripAndPanelFollowTheShownVideo)
{
    const QString one = VideoClips::landscape(QStringLiteral("strip-one"), 1.0);
    const QString two = VideoClips::landscape(QStringLiteral("strip-two"), 2.0);
    ASSERT_FALSE(one.isEmpty());
    ASSERT_FALSE(two.isEmpty());
    auto window = VideoCompareWindow::create({item(one), item(two), item(one)}, 0, false, ignoredVideoActions());
    window->filmstrip()->setTaskLookups({});
    window->resize(1000, 700);
    window->show();
    window->infoTapped();

    VideoInformationView *panel = window->infoPanel();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return panel->values().value(2) != QStringLiteral("\u2014"); }, 20000));
    EXPECT_EQ(panel->values().mid(0, 5).join(QLatin1Char('|')).toStdString(), "192 × 108|0:01|H.264 / AVC|30 fps|AAC");
    EXPECT_TRUE(panel->values().value(5).endsWith(QStringLiteral("kbps")));

    VideoFilmstripView *strip = window->filmstrip();
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] {
            const auto &tiles = strip->items();
            return std::all_of(tiles.begin(), tiles.end(), [](auto *tile) { return !tile->thumbnail().isNull(); });
        },
        20000));
    // Tiles read at their own pixel size, never as full frames.
    EXPECT_LE(strip->items()[0]->thumbnail().width(), 2 * strip->height() * strip->devicePixelRatioF() + 1);

    QTest::mouseClick(strip->items()[1], Qt::LeftButton);
    EXPECT_EQ(window->selection().focusedIndex, 1);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return panel->values().value(1) == QStringLiteral("0:02"); }, 20000));
    EXPECT_TRUE(window->filmstrip()->items()[1]->isEmphasized());
    window->close();
}

} // namespace
