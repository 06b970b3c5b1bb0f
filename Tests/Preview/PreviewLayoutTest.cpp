#include "Core/LanguageService.h"
#include "Preview/MediaTileLayout.h"
#include "Preview/PreviewLayout.h"
#include "Preview/PreviewText.h"

#include <QVariantMap>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Kind = MediaInfo::Kind;
using Mode = PreviewLayout::Mode;

namespace {

void expectRect(const QRectF &actual, const QRectF &expected, const char *what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 0.01) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 0.01) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 0.01) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 0.01) << what;
}

MediaInfo local(const QString &path, Kind kind)
{
    return MediaInfo(QUrl::fromLocalFile(path), true, kind);
}

} // namespace

TEST(PreviewLayoutTest, ModeAndPanelSizePerRequest)
{
    struct Row {
        const char *name;
        QList<Kind> kinds;
        Mode mode;
        QSizeF panel;
    };
    const QList<Kind> thirteen(13, Kind::pdf);
    QList<Kind> fourteen = thirteen;
    fourteen.prepend(Kind::image);
    const Row rows[] = {
        {"one image", {Kind::image}, Mode::singleCard, {320, 320 * 16.0 / 9 + 52}},
        {"one video", {Kind::video}, Mode::singleCard, {320, 620.89}},
        {"one pdf", {Kind::pdf}, Mode::contentOnly, {652, 991}},
        {"bare name placeholder", {Kind::other}, Mode::contentOnly, {652, 991}},
        {"two images", {Kind::image, Kind::image}, Mode::imageGrid, {634, 316}},
        {"four images", QList<Kind>(4, Kind::image), Mode::imageGrid, {634, 566}},
        {"nine images", QList<Kind>(9, Kind::image), Mode::imageGrid, {704, 566}},
        // Two rows would leave the pane's body 96 high: it grows to a useful height.
        {"image and pdf", {Kind::image, Kind::pdf}, Mode::splitView, {652, 52 + 52 + 360}},
        {"two videos", {Kind::video, Kind::video}, Mode::splitView, {652, 464}},
        {"seven items, just past the least height", QList<Kind>(7, Kind::text), Mode::splitView, {652, 7 * 66 + 16 + 52}},
        {"thirteen items", thirteen, Mode::splitView, {652, 926}},
        {"fourteen items, capped", fourteen, Mode::splitView, {652, 991}},
    };
    for (const Row &row : rows) {
        const Mode mode = PreviewLayout::mode(row.kinds);
        EXPECT_EQ(mode, row.mode) << row.name;
        const QSizeF size = PreviewLayout::panelSize(mode, row.kinds.size());
        EXPECT_NEAR(size.width(), row.panel.width(), 0.01) << row.name;
        EXPECT_NEAR(size.height(), row.panel.height(), 0.01) << row.name;
    }
}

TEST(PreviewLayoutTest, GridCellsAndMoreButton)
{
    const PreviewLayout::Grid three = PreviewLayout::grid(3);
    ASSERT_EQ(three.tiles.size(), 3);
    expectRect(three.tiles[0], {12, 12, 300, 240}, "3: first");
    expectRect(three.tiles[1], {322, 12, 300, 240}, "3: second");
    expectRect(three.tiles[2], {12, 262, 300, 240}, "3: third");
    EXPECT_FALSE(three.moreButton);

    const PreviewLayout::Grid six = PreviewLayout::grid(6);
    EXPECT_EQ(six.size, QSizeF(704, 514));
    EXPECT_EQ(six.tiles.size(), 6);
    EXPECT_FALSE(six.moreButton);

    const PreviewLayout::Grid seven = PreviewLayout::grid(7);
    EXPECT_EQ(seven.tiles.size(), 5);
    ASSERT_TRUE(seven.moreButton);
    expectRect(*seven.moreButton, {472, 262, 220, 240}, "7: more");
    EXPECT_EQ(seven.moreTitle, QStringLiteral("+2"));
    EXPECT_EQ(PreviewLayout::grid(12).moreTitle, QStringLiteral("+7"));
}

TEST(PreviewLayoutTest, SplitColumnsRowsAndToolbar)
{
    const PreviewLayout::Split split = PreviewLayout::split({652, 214}, 180, 3);
    expectRect(split.sidebar, {0, 0, 180, 214}, "sidebar");
    expectRect(split.divider, {180, 0, 4, 214}, "divider");
    expectRect(split.pane, {184, 0, 468, 214}, "pane");
    expectRect(split.toolbar, {0, 0, 468, 52}, "toolbar");
    expectRect(split.body, {0, 52, 468, 162}, "body");
    ASSERT_EQ(split.rows.size(), 3);
    expectRect(split.rows[0], {8, 8, 164, 64}, "row 0");
    expectRect(split.rows[2], {8, 140, 164, 64}, "row 2");
    EXPECT_EQ(split.documentHeight, 214);
    // Fourteen rows outgrow the capped height, so the sidebar scrolls.
    EXPECT_EQ(PreviewLayout::split({652, 939}, 180, 14).documentHeight, 940);

    const PreviewLayout::Toolbar compare = PreviewLayout::toolbar(468, false, true);
    expectRect(compare.compare, {394, 12, 28, 28}, "compare");
    expectRect(compare.title, {16, 11, 366, 18}, "title");
    expectRect(compare.subtitle, {16, 28, 366, 15}, "subtitle");
    EXPECT_EQ(PreviewLayout::toolbar(468, true, false).title.width(), 468 - 40 - 12 - 16);
    EXPECT_EQ(PreviewLayout::toolbar(468, false, false).title.width(), 468 - 12 - 16);
    EXPECT_EQ(PreviewLayout::toolbar(80, true, true).title.width(), 60) << "labels keep a least width";
}

TEST(PreviewLayoutTest, SidebarWidthAndDrags)
{
    EXPECT_EQ(PreviewLayout::sidebarWidth(0), 180);
    EXPECT_EQ(PreviewLayout::sidebarWidth(-5), 180);
    EXPECT_EQ(PreviewLayout::sidebarWidth(std::numeric_limits<double>::quiet_NaN()), 180);
    EXPECT_EQ(PreviewLayout::sidebarWidth(500), 500) << "a stored width is used unclamped until a drag";

    EXPECT_EQ(PreviewLayout::draggedSidebarWidth(0, 300), std::optional<double>(400));
    EXPECT_EQ(PreviewLayout::draggedSidebarWidth(400, 20), std::nullopt);
    EXPECT_EQ(PreviewLayout::draggedSidebarWidth(500, -10), std::optional<double>(400));
    EXPECT_EQ(PreviewLayout::draggedSidebarWidth(130, -50), std::optional<double>(120));
}

TEST(PreviewLayoutTest, ResizeGripsFollowTheRoundedCorner)
{
    using Grip = PreviewLayout::Grip;
    const QSizeF panel(320, 620);
    const struct {
        const char *name;
        QPointF point;
        Grip grip;
    } cases[] = {
        {"middle of the right edge", {318, 300}, Grip::right},
        {"middle of the bottom edge", {160, 618}, Grip::bottom},
        {"square corner", {319.5, 619.5}, Grip::corner},
        // Without a compositor the window is cut to its rounded outline: these points are the ones left to press.
        {"inside the arc", {313, 613}, Grip::corner},
        {"right edge where the arc begins", {317, 601}, Grip::corner},
        {"bottom edge where the arc begins", {301, 617}, Grip::corner},
        {"well inside the corner's square", {305, 605}, Grip::none},
        {"top-right corner", {318, 2}, Grip::right},
        {"interior", {160, 300}, Grip::none},
        {"outside", {330, 300}, Grip::none},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PreviewLayout::grip(panel, c.point), c.grip) << c.name;
}

TEST(PreviewLayoutTest, StoredUserSize)
{
    const auto size = [](const QVariant &w, const QVariant &h) {
        return PreviewLayout::userSize(QVariantMap {{QStringLiteral("w"), w}, {QStringLiteral("h"), h}});
    };
    EXPECT_EQ(size(500, 400.5), std::optional<QSizeF>(QSizeF(500, 400.5)));
    EXPECT_EQ(size(500, QStringLiteral("400")), std::nullopt) << "text is not a number";
    EXPECT_EQ(size(0, 400), std::nullopt);
    EXPECT_EQ(size(std::numeric_limits<double>::infinity(), 400), std::nullopt);
    EXPECT_EQ(PreviewLayout::userSize(QVariantMap {{QStringLiteral("w"), 500}}), std::nullopt);
    EXPECT_EQ(PreviewLayout::userSize(QVariant(500)), std::nullopt);
}

TEST(PreviewLayoutTest, TileFrames)
{
    const MediaTileLayout card = MediaTileLayout::frames(MediaTileStyle::singleCard, {320, 568.89}, false);
    expectRect(card.container, {0, 0, 320, 568.89}, "card container");
    expectRect(card.scrim, {0, 472.89, 320, 96}, "card scrim");
    expectRect(card.title, {14, 510.89, 260, 22}, "card title");
    expectRect(card.facts, {14, 536.89, 260, 18}, "card facts");
    expectRect(card.download, {276, 512.89, 34, 34}, "card download");
    EXPECT_EQ(card.locate, card.download);
    EXPECT_TRUE(card.location.isEmpty());

    const MediaTileLayout hinted = MediaTileLayout::frames(MediaTileStyle::singleCard, {320, 568.89}, true);
    expectRect(hinted.scrim, {0, 448.89, 320, 120}, "card scrim with hint");
    expectRect(hinted.title, {14, 496.89, 260, 20}, "card title with hint");

    const MediaTileLayout cell = MediaTileLayout::frames(MediaTileStyle::masonry, {300, 240}, false);
    expectRect(cell.container, {0, 0, 300, 226}, "cell container");
    expectRect(cell.scrim, {0, 150, 300, 76}, "cell scrim, in the container");
    expectRect(cell.title, {8, 194, 254, 18}, "cell title");
    expectRect(cell.location, {8, 228, 254, 12}, "cell location");
    expectRect(cell.download, {266, 198, 28, 28}, "cell download");
    // The failure mark is 0.72 of the shorter side, kept within 96 and 170, raised by 8.
    expectRect(cell.failureMark, {150 - 81.36, 113 - 81.36 - 8, 162.72, 162.72}, "cell failure mark");
    EXPECT_EQ(MediaTileLayout::frames(MediaTileStyle::masonry, {100, 100}, false).failureMark.width(), 96);
    EXPECT_EQ(card.failureMark.width(), 170);
}

TEST(PreviewLayoutTest, TileAndRowTexts)
{
    MediaInfo image = local(QStringLiteral("/home/u/shot.png"), Kind::image);
    image.dimensions = QSizeF(1920.7, 1080);
    image.fileSize = 2'400'000;
    const PreviewText::TileText imageText = PreviewText::tile(image);
    EXPECT_EQ(imageText.title, QStringLiteral("shot.png"));
    EXPECT_EQ(imageText.facts, QStringLiteral("1920 × 1080 · 2.4 MB · PNG"));
    EXPECT_EQ(imageText.location, QStringLiteral("/home/u/shot.png"));
    image.disambiguationHint = QStringLiteral("~/Desktop");
    EXPECT_EQ(PreviewText::tile(image).facts, QStringLiteral("1920 × 1080 · 2.4 MB · PNG\nin ~/Desktop"));
    EXPECT_EQ(PreviewText::sidebarMeta(image), QStringLiteral("in ~/Desktop · 1920 × 1080 · 2.4 MB"))
        << "rows of same-named files say first where each is";

    MediaInfo flat = local(QStringLiteral("/tmp/flat.png"), Kind::image);
    flat.dimensions = QSizeF(0, 0);
    EXPECT_EQ(PreviewText::tile(flat).facts, QStringLiteral("PNG"));
    EXPECT_EQ(PreviewText::sidebarMeta(flat), QString());

    MediaInfo doc = local(QStringLiteral("/tmp/notes.md"), Kind::markdown);
    doc.fileSize = 532;
    EXPECT_EQ(PreviewText::tile(doc).facts, QStringLiteral("MD · 532 bytes"));
    EXPECT_EQ(PreviewText::tile(local(QStringLiteral("/tmp/.env"), Kind::other)).facts, QString())
        << "a hidden name has no extension";

    const MediaInfo page(QUrl(QStringLiteral("https://example.org/a/b?q=1")), false, Kind::webPage);
    EXPECT_EQ(PreviewText::tile(page).title, QStringLiteral("example.org"));
    EXPECT_EQ(PreviewText::tile(page).facts, QStringLiteral("https://example.org/a/b?q=1"));

    // A folder's size is its directory entry's: never written.
    MediaInfo folder = local(QStringLiteral("/home/u/Projects/"), Kind::folder);
    folder.fileSize = 4096;
    EXPECT_EQ(PreviewText::tile(folder).title, QStringLiteral("Projects"));
    EXPECT_EQ(PreviewText::tile(folder).facts, QStringLiteral("Folder"));
    EXPECT_EQ(PreviewText::sidebarMeta(folder), QString());
    folder.disambiguationHint = QStringLiteral("~/work");
    EXPECT_EQ(PreviewText::tile(folder).facts, QStringLiteral("in ~/work"));

    // The stand-in for a bare name being looked for is called by that name; its placeholder URL shows nowhere.
    MediaInfo searched = local(QStringLiteral("/dev/null"), Kind::other);
    searched.searchToken = QStringLiteral("just");
    EXPECT_EQ(PreviewText::navigationTitle({searched}), QStringLiteral("just"));
    EXPECT_EQ(PreviewText::tile(searched).title, QStringLiteral("just"));
    EXPECT_EQ(PreviewText::tile(searched).location, QString());

    EXPECT_EQ(PreviewText::navigationTitle({doc}), QStringLiteral("notes.md"));
    EXPECT_EQ(PreviewText::navigationTitle(QList<MediaInfo>(5, doc)), QStringLiteral("5 files"));
}
