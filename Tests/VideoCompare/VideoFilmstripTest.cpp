#include "VideoClips.h"

#include "Media/RemoteMediaDiskCache.h"
#include "Support/TestEnvironment.h"
#include "UI/PanelStyle.h"
#include "VideoCompare/VideoFilmstripItem.h"
#include "VideoCompare/VideoFilmstripView.h"

#include <gtest/gtest.h>

#include <atomic>

#include <QAccessible>
#include <QFile>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

using Phase = WidgetTaskPhase;

struct LookCase {
    const char *name;
    std::optional<Phase> phase;
    qint64 progress;
    bool isResult;
    bool emphasized;
    bool reduceMotion;
    qreal borderWidth;
    QColor borderColor;
    qreal inset;
    bool badge;
    QString badgeText;
    bool breathing;
    QString label;
};

TEST(VideoFilmstripItem, LookFollowsSelectionAndRunState)
{
    const QColor line = PanelStyle::inspectLine();
    const QColor warm = PanelStyle::warmCue();
    const QColor failure = PanelStyle::failure();
    const QList<LookCase> cases = {
        {"plain", std::nullopt, 0, false, false, false, 1, line, 3, false, "NEW", false, "a.mp4"},
        {"selected", std::nullopt, 0, false, true, false, 2, warm, 2, false, "NEW", false, "a.mp4"},
        {"running at 42 %", Phase::processing, 42, false, false, false, 2, warm, 2, true, "42%", true,
            "a.mp4, 2 Widget task running"},
        {"running under reduce motion", Phase::uploading, 42, false, false, true, 2, warm, 2, true, "42%", false,
            "a.mp4, 2 Widget task running"},
        {"running without progress shows no badge", Phase::submitting, 0, false, false, false, 2, warm, 2, false,
            "NEW", true, "a.mp4, 2 Widget task running"},
        {"progress past 99 shows 99", Phase::downloading, 150, false, true, false, 2, warm, 2, true, "99%", true,
            "a.mp4, 2 Widget task running"},
        {"result with a new run keeps NEW", Phase::processing, 50, true, false, false, 2, warm, 2, true, "NEW", true,
            "a.mp4, 2 Widget task running"},
        {"completed result", Phase::completed, 100, true, false, false, 1, line, 3, true, "NEW", false,
            "a.mp4, Widget result just completed"},
        {"failed", Phase::failed, 30, false, false, false, 1, failure, 3, false, "NEW", false,
            "a.mp4, Widget task failed"},
        {"failed and selected", Phase::failed, 30, false, true, false, 2, failure, 2, false, "NEW", false,
            "a.mp4, Widget task failed"},
        {"interrupted", Phase::interrupted, 0, false, false, false, 1, failure, 3, false, "NEW", false,
            "a.mp4, Widget task failed"},
        {"expired", Phase::expired, 0, false, false, false, 1, failure, 3, false, "NEW", false,
            "a.mp4, Widget task failed"},
        {"cancelled leaves it plain", Phase::cancelled, 10, false, false, false, 1, line, 3, false, "NEW", false,
            "a.mp4"},
    };
    for (const LookCase &c : cases) {
        SCOPED_TRACE(c.name);
        const VideoFilmstripTileLook look = VideoFilmstripItem::look(
            c.phase, c.progress, c.isResult, 2, QStringLiteral("a.mp4"), c.emphasized, c.reduceMotion);
        EXPECT_EQ(look.borderWidth, c.borderWidth);
        EXPECT_EQ(look.borderColor, c.borderColor);
        EXPECT_EQ(look.previewInset, c.inset);
        EXPECT_EQ(look.badgeVisible, c.badge);
        if (c.badge)
            EXPECT_EQ(look.badgeText, c.badgeText);
        EXPECT_EQ(look.breathing, c.breathing);
        EXPECT_EQ(look.accessibilityLabel, c.label);
    }
}

TEST(VideoFilmstripItem, SmallTileKeepsMinimumBadge)
{
    const VideoFilmstripItem::Metrics plain = VideoFilmstripItem::metrics(QSizeF(48, 48), 3);
    EXPECT_DOUBLE_EQ(plain.cornerRadius, 4.5);
    EXPECT_EQ(plain.badgeFrame, QRectF(20, 0, 28, 14));
    EXPECT_DOUBLE_EQ(plain.badgeCornerRadius, 2);
    EXPECT_DOUBLE_EQ(plain.badgeFontSize, 9);
    EXPECT_EQ(plain.badgeTextFrame, QRectF(0, 3, 28, 8));
    EXPECT_EQ(plain.thumbnailFrame, QRectF(1.5, 1.5, 45, 45));
    EXPECT_EQ(VideoFilmstripItem::metrics(QSizeF(48, 48), 2).thumbnailFrame, QRectF(1, 1, 46, 46));

    const VideoFilmstripItem::Metrics design = VideoFilmstripItem::metrics(QSizeF(96, 96), 3);
    EXPECT_EQ(design.badgeFrame, QRectF(48, 0, 48, 22));
    EXPECT_DOUBLE_EQ(design.badgeFontSize, 10);
    EXPECT_DOUBLE_EQ(design.thumbnailCornerRadius, 90 * 6 / 96.0);
}

TEST(VideoFilmstripItem, AspectFillTakesTheCentredBand)
{
    EXPECT_EQ(VideoFilmstripItem::aspectFillSource(QSizeF(1920, 1080), QSizeF(50, 50)), QRectF(420, 0, 1080, 1080));
    EXPECT_EQ(VideoFilmstripItem::aspectFillSource(QSizeF(1080, 1920), QSizeF(50, 50)), QRectF(0, 420, 1080, 1080));
    EXPECT_TRUE(VideoFilmstripItem::aspectFillSource(QSizeF(0, 10), QSizeF(50, 50)).isNull());
}

TEST(VideoFilmstripItem, BreathingFollowsRunAndIsButtonToAccessibility)
{
    qputenv("TOBREL_REDUCE_MOTION", "0");
    VideoFilmstripItem tile;
    int clicks = 0;
    tile.onClick = [&clicks] { ++clicks; };
    tile.setWidgetTaskState(WidgetTaskPhase::processing, 10, false, 1, QStringLiteral("a.mp4"));
    EXPECT_TRUE(tile.isBreathing());
    // Reduce Motion switched on while the run goes on: the next change stops the breathing.
    qputenv("TOBREL_REDUCE_MOTION", "1");
    tile.setWidgetTaskState(WidgetTaskPhase::processing, 20, false, 1, QStringLiteral("a.mp4"));
    EXPECT_FALSE(tile.isBreathing());
    EXPECT_EQ(tile.presentedBorderColor(), PanelStyle::warmCue());
    qputenv("TOBREL_REDUCE_MOTION", "0");
    tile.setWidgetTaskState(WidgetTaskPhase::completed, 100, true, 0, QStringLiteral("a.mp4"));
    EXPECT_FALSE(tile.isBreathing());
    qunsetenv("TOBREL_REDUCE_MOTION");

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&tile);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("a.mp4, Widget result just completed"));
    ASSERT_NE(accessible->valueInterface(), nullptr);
    EXPECT_EQ(accessible->valueInterface()->currentValue().toInt(), 0);
    tile.configure(false, true);
    EXPECT_EQ(accessible->valueInterface()->currentValue().toInt(), 1);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1);
}

TEST(VideoFilmstripView, TilesAreSquaresCentredOrScrolling)
{
    EXPECT_TRUE(VideoFilmstripView::tileFrames(QSizeF(300, 61.44), 0).isEmpty());
    EXPECT_EQ(VideoFilmstripView::tileFrames(QSizeF(300, 61.44), 1), QList<QRectF>({QRectF(119.28, 0, 61.44, 61.44)}));
    const QList<QRectF> three = VideoFilmstripView::tileFrames(QSizeF(200.32, 61.44), 3);
    ASSERT_EQ(three.size(), 3);
    EXPECT_DOUBLE_EQ(three[0].x(), 0);
    EXPECT_DOUBLE_EQ(three[1].x(), 69.44);
    EXPECT_DOUBLE_EQ(three[2].right(), 200.32);
    // Wider than the strip: the row starts at 0 and runs past the right edge.
    const QList<QRectF> many = VideoFilmstripView::tileFrames(QSizeF(100, 30.72), 5);
    EXPECT_DOUBLE_EQ(many.first().x(), 0);
    EXPECT_DOUBLE_EQ(many.last().right(), 5 * 30.72 + 4 * 4);
}

struct WheelCase {
    const char *name;
    QPoint pixelDelta;
    QPoint angleDelta;
    qreal current;
    qreal expected;
};

TEST(VideoFilmstripScrollView, WheelScrollsSideways)
{
    const qreal limit = 100;
    const QList<WheelCase> cases = {
        {"mouse wheel down one notch", {}, {0, -120}, 10, 30},
        {"mouse wheel up one notch", {}, {0, 120}, 50, 30},
        {"horizontal wheel notch", {}, {-120, 0}, 10, 30},
        {"trackpad point for point", {0, -7}, {0, -40}, 10, 17},
        {"horizontal trackpad wins over vertical", {-3, -50}, {0, 0}, 10, 13},
        {"clamped at the start", {}, {0, 240}, 10, 0},
        {"clamped at the overflow", {}, {0, -1200}, 10, limit},
    };
    for (const WheelCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QWheelEvent event(QPointF(5, 5), QPointF(5, 5), c.pixelDelta, c.angleDelta, Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        EXPECT_DOUBLE_EQ(VideoFilmstripScrollView::scrolledOffset(c.current, limit, event), c.expected);
    }
    // A strip that fits scrolls nowhere.
    const QWheelEvent down(QPointF(), QPointF(), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    EXPECT_DOUBLE_EQ(VideoFilmstripScrollView::scrolledOffset(0, 0, down), 0);
}

MediaInfo video(const QString &name)
{
    return MediaInfo(QUrl::fromLocalFile(QStringLiteral("/videos/") + name), true, MediaInfo::Kind::video);
}

QList<MediaInfo> videos(const QStringList &names)
{
    QList<MediaInfo> infos;
    for (const QString &name : names)
        infos << video(name);
    return infos;
}

// A strip without task runs, 61.44 high and three tiles wide.
struct StripFixture {
    StripFixture()
    {
        strip.setTaskLookups({});
        strip.resize(200, 61);
        strip.onSelect = [this](int index) { selected << index; };
    }
    VideoFilmstripView strip;
    QList<int> selected;
};

TEST(VideoFilmstripView, ReusesTilesByURL)
{
    StripFixture f;
    f.strip.configure(videos({"a.mp4", "b.mp4", "c.mp4"}), 0, std::nullopt, {});
    const QList<VideoFilmstripItem *> first = f.strip.items();
    ASSERT_EQ(first.size(), 3);

    // Reordered, with a duplicate: each old tile is taken once, the second "a" is a new tile.
    f.strip.configure(videos({"c.mp4", "a.mp4", "a.mp4"}), 1, std::nullopt, {});
    const QList<VideoFilmstripItem *> second = f.strip.items();
    ASSERT_EQ(second.size(), 3);
    EXPECT_EQ(second[0], first[2]);
    EXPECT_EQ(second[1], first[0]);
    EXPECT_NE(second[2], first[0]);
    EXPECT_NE(second[2], first[1]);
    EXPECT_TRUE(second[1]->isEmphasized());
    EXPECT_FALSE(second[0]->isEmphasized());
    EXPECT_EQ(second[0]->toolTip(), QStringLiteral("c.mp4"));

    // A click reports the tile's index in the new order.
    second[0]->press();
    EXPECT_EQ(f.selected, QList<int>({0}));

    // Compare mode: the pair is emphasized, the selected index is not.
    f.strip.configure(videos({"c.mp4", "a.mp4", "a.mp4"}), 1, std::make_pair(0, 2), {});
    EXPECT_TRUE(f.strip.items()[0]->isEmphasized());
    EXPECT_FALSE(f.strip.items()[1]->isEmphasized());
    EXPECT_TRUE(f.strip.items()[2]->isEmphasized());

    EXPECT_FALSE(f.strip.screenFrame(3).has_value());
    EXPECT_FALSE(f.strip.screenFrame(-1).has_value());
}

TEST(VideoFilmstripView, RevealsTheSelectionOnlyWhenItChanges)
{
    StripFixture f;
    const QList<MediaInfo> items = videos({"0.mp4", "1.mp4", "2.mp4", "3.mp4", "4.mp4", "5.mp4"});
    f.strip.configure(items, 5, std::nullopt, {});
    QScrollBar *bar = f.strip.scrollView()->horizontalScrollBar();
    const QRect last = f.strip.items()[5]->geometry();
    EXPECT_EQ(bar->value(), last.right() + 1 - 200);

    // The user scrolls back; the same configuration again leaves the strip where it is.
    bar->setValue(0);
    f.strip.configure(items, 5, std::nullopt, {});
    EXPECT_EQ(bar->value(), 0);

    // A list that differs in order reveals the selection again.
    QList<MediaInfo> swapped = items;
    swapped.swapItemsAt(0, 1);
    f.strip.configure(swapped, 5, std::nullopt, {});
    EXPECT_GT(bar->value(), 0);

    // A new selection to the left scrolls by the least amount: the tile's left edge.
    f.strip.configure(swapped, 1, std::nullopt, {});
    EXPECT_EQ(bar->value(), f.strip.items()[1]->geometry().left());
}

WidgetTaskRecord record(const QUrl &source, WidgetTaskPhase phase, qint64 progress)
{
    WidgetTaskRecord r;
    r.id = QUuid::createUuid();
    r.sourceURL = source.toString();
    r.phase = phase;
    r.progress = progress;
    return r;
}

TEST(VideoFilmstripView, TaskStatesComeFromTheRuns)
{
    StripFixture f;
    const QList<MediaInfo> items = videos({"a.mp4", "b.mp4", "c.mp4", "d.mp4"});
    const QUrl a = items[0].url();
    const QUrl b = items[1].url();
    const QUrl c = items[2].url();
    VideoFilmstripView::TaskLookups lookups;
    lookups.activeRecords = [&](const QUrl &url) {
        return url == a ? QList<WidgetTaskRecord>({record(a, WidgetTaskPhase::processing, 42),
                              record(a, WidgetTaskPhase::uploading, 5)})
                        : QList<WidgetTaskRecord>();
    };
    lookups.latestRecord = [&](const QUrl &url) -> std::optional<WidgetTaskRecord> {
        if (url == b)
            return record(b, WidgetTaskPhase::failed, 0);
        return std::nullopt;
    };
    lookups.completedRecord = [&](const QUrl &url) -> std::optional<WidgetTaskRecord> {
        if (url == c)
            return record(a, WidgetTaskPhase::completed, 100);
        return std::nullopt;
    };
    f.strip.setTaskLookups(lookups);
    f.strip.configure(items, 1, std::nullopt, {QStringLiteral("/videos/d.mp4")});

    const QList<VideoFilmstripItem *> tiles = f.strip.items();
    EXPECT_EQ(tiles[0]->currentLook().badgeText, QStringLiteral("42%"));
    EXPECT_EQ(tiles[0]->currentLook().accessibilityLabel, QStringLiteral("a.mp4, 2 Widget task running"));
    EXPECT_EQ(tiles[1]->currentLook().borderColor, PanelStyle::failure());
    EXPECT_EQ(tiles[1]->currentLook().borderWidth, 2);
    EXPECT_EQ(tiles[2]->currentLook().badgeText, QStringLiteral("NEW"));
    EXPECT_TRUE(tiles[3]->currentLook().badgeVisible);
    EXPECT_EQ(tiles[3]->accessibleName(), QStringLiteral("d.mp4, Widget result just completed"));
}

TEST(VideoFilmstripView, ThumbnailIsReadAtTheTilePixelSize)
{
    const QString clip = VideoClips::landscape(QStringLiteral("strip-thumbnail"));
    ASSERT_FALSE(clip.isEmpty());
    VideoFilmstripView strip;
    strip.setTaskLookups({});
    strip.resize(200, 40);
    // Held, the tile reads nothing; released, it reads the frame it waited for.
    strip.holdThumbnailLoads(true);
    strip.configure({MediaInfo(QUrl::fromLocalFile(clip), true, MediaInfo::Kind::video),
                        MediaInfo(QUrl::fromLocalFile(QStringLiteral("/videos/missing.mp4")), true,
                            MediaInfo::Kind::video)},
        0, std::nullopt, {});
    VideoFilmstripItem *tile = strip.item(0);
    TestEnvironment::waitFor([] { return false; }, 600);
    EXPECT_TRUE(tile->thumbnail().isNull());
    strip.holdThumbnailLoads(false);
    ASSERT_TRUE(TestEnvironment::waitFor([tile] { return !tile->thumbnail().isNull(); }, 60000));
    // The 192 × 108 clip fitted into twice the 40-pixel tile: its short side still covers the tile.
    EXPECT_EQ(tile->thumbnail().size(), QSize(80, 45));

    // A later render reuses the tile with its picture.
    strip.configure({MediaInfo(QUrl::fromLocalFile(clip), true, MediaInfo::Kind::video)}, 0, std::nullopt, {});
    EXPECT_EQ(strip.item(0), tile);
    EXPECT_FALSE(tile->thumbnail().isNull());
}

TEST(VideoFilmstripView, ARemoteTileReadsItsFrameOnceTheWindowsCopyArrives)
{
    const QString clip = VideoClips::landscape(QStringLiteral("strip-remote"));
    ASSERT_FALSE(clip.isEmpty());
    const QUrl remote(QStringLiteral("https://videos.example.org/strip-remote.mp4"));
    VideoFilmstripView strip;
    strip.setTaskLookups({});
    strip.resize(200, 40);
    strip.configure({MediaInfo(remote, false, MediaInfo::Kind::video)}, 0, std::nullopt, {});
    VideoFilmstripItem *tile = strip.item(0);
    TestEnvironment::waitFor([] { return false; }, 300);
    ASSERT_TRUE(tile->thumbnail().isNull()) << "no copy yet: the placeholder";

    QFile file(clip);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The completion runs on the cache's own queue.
    std::atomic<bool> stored {false};
    RemoteMediaDiskCache::shared().store(file.readAll(), remote, [&stored](std::optional<QUrl> copy) {
        stored = copy.has_value();
    });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return stored.load(); }, 10000));
    strip.reloadMissingThumbnails(remote);
    EXPECT_TRUE(TestEnvironment::waitFor([tile] { return !tile->thumbnail().isNull(); }, 60000));
}

} // namespace
