#include "Core/ScreenManager.h"
#include "Support/WindowTestActions.h"
#include "Preview/MediaTileView.h"
#include "Preview/CodeHeaderLine.h"
#include "Preview/PreviewPanel.h"
#include "Preview/PreviewLayout.h"
#include "Preview/PreviewPanelParts.h"
#include "UI/CodeHighlighter.h"
#include "UI/CodeTextView.h"

#include "FakeBackend/FakeBackend.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QTextBlock>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using Kind = MediaInfo::Kind;

namespace {

MediaInfo local(const QString &name, Kind kind)
{
    return MediaInfo(QUrl::fromLocalFile(QStringLiteral("/tmp/preview-fixtures/") + name), true, kind);
}

LoadedMedia picture(const MediaInfo &info, QSize size = {40, 30}, qint64 fileSize = 1200)
{
    MediaInfo loaded = info;
    loaded.dimensions = QSizeF(size);
    loaded.fileSize = fileSize;
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return LoadedMedia::image(image, loaded);
}

QList<MediaInfo> images(int count)
{
    QList<MediaInfo> list;
    for (int i = 0; i < count; ++i)
        list.append(local(QStringLiteral("img%1.png").arg(i), Kind::image));
    return list;
}

// The content panel as the preview panel sees it, recording what it was asked.
struct ContentDouble {
    bool visible = false;
    bool moved = false;
    QRect frame {0, 0, 652, 962};
    QList<QUrl> loadedAndShown;
    QList<QUrl> loaded;
    int dismissed = 0;

    void install(PreviewPanel &panel)
    {
        panel.contentHost.isVisible = [this] { return visible; };
        panel.contentHost.frame = [this] { return frame; };
        panel.contentHost.setFrame = [this](const QRect &rect) { frame = rect; };
        panel.contentHost.hasBeenManuallyMoved = [this] { return moved; };
        panel.contentHost.setHasBeenManuallyMoved = [this](bool value) { moved = value; };
        panel.contentHost.loadAndShow = [this](const MediaInfo &info) {
            loadedAndShown.append(info.url());
            visible = true;
        };
        panel.contentHost.load = [this](const MediaInfo &info) { loaded.append(info.url()); };
        panel.contentHost.dismiss = [this] {
            ++dismissed;
            visible = false;
        };
    }
};

struct PanelFixture : ::testing::Test {
    PanelFixture()
    {
        content.install(panel);
        panel.reveal = [this](const QString &path) { revealed.append(path); };
        panel.onInspectImages = [this](QList<MediaInfo> items, QList<std::optional<LoadedMedia>> media, int index) {
            inspectedImages = items;
            inspectedMedia = media;
            inspectedIndex = index;
        };
        panel.onInspectVideos = [this](QList<MediaInfo> items, int index) {
            inspectedVideos = items;
            inspectedIndex = index;
        };
        panel.onDismiss = [this] { ++dismissals; };
    }

    PreviewPanel panel{WindowTestActions::previewPanel()};
    ContentDouble content;
    QStringList revealed;
    QList<MediaInfo> inspectedImages;
    QList<std::optional<LoadedMedia>> inspectedMedia;
    QList<MediaInfo> inspectedVideos;
    int inspectedIndex = -1;
    int dismissals = 0;
};

} // namespace

TEST_F(PanelFixture, GridStoresItemsBeyondItsTilesAndHandsOverWhatLoaded)
{
    panel.showLoading(images(9), {100, 100});
    ASSERT_EQ(panel.mode(), PreviewPanel::Mode::imageGrid);
    ASSERT_EQ(panel.tiles().size(), 5);
    ASSERT_TRUE(panel.moreButton());
    EXPECT_EQ(panel.moreButton()->text(), QStringLiteral("+4"));
    EXPECT_EQ(panel.size(), QSize(704, 566));

    panel.updateTile(7, picture(panel.infos()[7], {64, 48}, 5000), std::nullopt);
    EXPECT_TRUE(panel.loadedMedia(7));
    EXPECT_EQ(panel.infos()[7].dimensions, QSizeF(64, 48));
    EXPECT_EQ(panel.infos()[7].fileSize, 5000);
    for (MediaTileView *tile : panel.tiles())
        EXPECT_TRUE(tile->isLoading()) << "no tile changes for an item without one";

    panel.updateTile(0, picture(panel.infos()[0]), std::nullopt);
    panel.updateTile(1, std::nullopt, std::nullopt);
    EXPECT_FALSE(panel.tiles()[0]->isLoading());
    EXPECT_TRUE(panel.tiles()[1]->isFailed());
    EXPECT_EQ(panel.tiles()[1]->facts(), QStringLiteral("Failed to load"));
    EXPECT_TRUE(panel.tiles()[1]->factsInRed());
    panel.updateTile(42, std::nullopt, std::nullopt);
    panel.updateTile(-1, std::nullopt, std::nullopt);

    panel.applyHint(2, QStringLiteral("~/Desktop"));
    EXPECT_TRUE(panel.tiles()[2]->facts().endsWith(QStringLiteral("in ~/Desktop")));
    panel.applyHint(9, QStringLiteral("~/nowhere"));

    panel.tiles()[2]->handleClick();
    ASSERT_EQ(inspectedImages.size(), 9);
    EXPECT_EQ(inspectedIndex, 2);
    ASSERT_EQ(inspectedMedia.size(), 9);
    EXPECT_TRUE(inspectedMedia[0]);
    EXPECT_FALSE(inspectedMedia[1]) << "a failed item hands over nothing";
    EXPECT_TRUE(inspectedMedia[7]);
    EXPECT_FALSE(inspectedMedia[8]);

    QTest::mouseClick(panel.moreButton(), Qt::LeftButton);
    EXPECT_EQ(inspectedIndex, 0);
    EXPECT_EQ(inspectedImages.size(), 9);
}

TEST_F(PanelFixture, SingleCardTakesTheLoadersFacts)
{
    panel.showLoading({local(QStringLiteral("card.png"), Kind::image)}, {100, 100});
    ASSERT_EQ(panel.mode(), PreviewPanel::Mode::singleCard);
    EXPECT_EQ(panel.navigationTitle()->toolTip(), QStringLiteral("card.png"));
    panel.updateTile(0, LoadedMedia::openable(panel.infos()[0]), std::nullopt);
    EXPECT_EQ(panel.infos()[0].dimensions, QSizeF(320, 200));
    EXPECT_EQ(panel.tiles()[0]->facts(), QStringLiteral("320 × 200 · PNG"));

    panel.tiles()[0]->handleClick();
    EXPECT_EQ(inspectedIndex, 0);
    ASSERT_EQ(inspectedMedia.size(), 1);
    EXPECT_TRUE(inspectedMedia[0]);
}

TEST_F(PanelFixture, SplitViewSelectionFailuresAndCompare)
{
    const QList<MediaInfo> items = {local(QStringLiteral("a.png"), Kind::image),
                                    local(QStringLiteral("b.zip"), Kind::other),
                                    MediaInfo(QUrl(QStringLiteral("https://example.org/c.png")), false, Kind::image)};
    panel.showLoading(items, {100, 100});
    ASSERT_EQ(panel.mode(), PreviewPanel::Mode::splitView);
    EXPECT_EQ(panel.size(), QSize(652, 52 + 52 + PreviewLayout::paneMinimumBodyHeight))
        << "three rows would leave the pane a line or two: it grows to a useful height";
    EXPECT_EQ(panel.navigationTitle()->toolTip(), QStringLiteral("3 files"));
    ASSERT_EQ(panel.sidebarRows().size(), 3);
    EXPECT_TRUE(panel.sidebarRows()[0]->isSelected());
    EXPECT_TRUE(panel.compareButton()->isHidden());
    EXPECT_FALSE(panel.folderButton()->isHidden()) << "a local item can be revealed";

    panel.updateTile(0, picture(items[0], {1920, 1080}), std::nullopt);
    EXPECT_EQ(panel.sidebarRows()[0]->meta(), QStringLiteral("1920 × 1080 · 1 KB"));
    ASSERT_EQ(panel.tiles().size(), 1);
    EXPECT_FALSE(panel.tiles()[0]->isLoading());
    panel.updateTile(0, std::nullopt, QStringLiteral("gone"));
    EXPECT_FALSE(panel.loadedMedia(0)) << "a failure clears what was stored";
    EXPECT_TRUE(panel.tiles()[0]->isFailed());

    panel.updateTile(2, picture(items[2]), std::nullopt);
    QTest::mouseClick(panel.sidebarRows()[2], Qt::LeftButton);
    EXPECT_EQ(panel.selectedIndex(), 2);
    ASSERT_EQ(panel.tiles().size(), 1);
    EXPECT_FALSE(panel.tiles()[0]->isLoading()) << "media loaded before the selection shows at once";
    EXPECT_TRUE(panel.folderButton()->isHidden()) << "a remote item has no folder button";
    EXPECT_TRUE(panel.tiles()[0]->downloadButton()->isVisibleTo(panel.tiles()[0]));
    EXPECT_EQ(panel.toolbarSubtitle()->toolTip(), QStringLiteral("https://example.org/c.png"));

    content.visible = true;
    panel.selectSplitItem(1);
    EXPECT_EQ(content.loaded, QList<QUrl> {items[1].url()}) << "a shown content panel follows the selection";
    panel.splitFolderTapped();
    EXPECT_EQ(revealed, QStringList {items[1].url().toLocalFile()});
    panel.splitCompareTapped();
    EXPECT_TRUE(inspectedVideos.isEmpty());

    panel.showLoading({local(QStringLiteral("v1.mp4"), Kind::video), local(QStringLiteral("v2.mkv"), Kind::video)},
                      {100, 100});
    EXPECT_FALSE(panel.compareButton()->isHidden());
    panel.splitCompareTapped();
    EXPECT_EQ(inspectedVideos.size(), 2);
}

TEST_F(PanelFixture, OpenInViewerRoutesByKind)
{
    const QList<MediaInfo> items = {local(QStringLiteral("v1.mp4"), Kind::video), local(QStringLiteral("d.pdf"), Kind::pdf),
                                    local(QStringLiteral("v2.mov"), Kind::video), local(QStringLiteral("n.md"), Kind::markdown),
                                    local(QStringLiteral("v3.mkv"), Kind::video), local(QStringLiteral("p.png"), Kind::image)};
    panel.showLoading(items, {100, 100});
    panel.openInViewer(items[2], 2);
    ASSERT_EQ(inspectedVideos.size(), 3);
    EXPECT_EQ(inspectedVideos[1].url(), items[2].url());
    EXPECT_EQ(inspectedIndex, 1);

    panel.openInViewer(items[5], 5);
    EXPECT_EQ(inspectedImages.size(), 6) << "images hand over the whole list, every kind";
    EXPECT_EQ(inspectedIndex, 5);

    panel.openInViewer(items[3], 3);
    EXPECT_EQ(content.loadedAndShown, QList<QUrl> {items[3].url()});
    EXPECT_TRUE(panel.contentPanelOpenedByTileClick());

    // Closing the preview leaves a content panel a tile opened.
    QTest::mouseClick(panel.closeButton(), Qt::LeftButton);
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !panel.isVisible(); }, 2000));
    EXPECT_EQ(content.dismissed, 0);
}

TEST_F(PanelFixture, EscapeAndContentPanelClosingHideWithTheContentPanel)
{
    panel.showLoading({local(QStringLiteral("d.pdf"), Kind::pdf), local(QStringLiteral("e.zip"), Kind::other)},
                      {100, 100});
    content.visible = true;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&panel, &escape);
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return content.dismissed == 1; }, 2000));
    EXPECT_FALSE(panel.isVisible());

    panel.showLoading({local(QStringLiteral("e.zip"), Kind::other)}, {100, 100});
    EXPECT_EQ(panel.mode(), PreviewPanel::Mode::contentOnly);
    EXPECT_EQ(panel.width(), 652);
    content.visible = true;
    panel.contentPanelDidClose();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !panel.isVisible(); }, 2000));
}

// Drawn ahead of the first press, the panel stays hidden and keeps no tiles; a visible one is left as it is, and the
// press after shows its own items as usual.
TEST_F(PanelFixture, DrawingALoadingPanelOffScreenLeavesItHiddenAndEmpty)
{
    MediaInfo placeholder(QUrl::fromLocalFile(QStringLiteral("/dev/null")), true, Kind::other);
    placeholder.searchToken = QStringLiteral("notes.txt");
    panel.drawLoadingOffScreen({placeholder});
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(panel.tiles().isEmpty());
    EXPECT_TRUE(panel.infos().isEmpty());

    panel.showLoading(images(2), {100, 100});
    panel.drawLoadingOffScreen({placeholder});
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.infos().size(), 2);
    EXPECT_EQ(panel.tiles().size(), 2);
    EXPECT_EQ(panel.mode(), PreviewPanel::Mode::imageGrid);
}

TEST_F(PanelFixture, AFadeOutOvertakenByANewRequestDoesNothing)
{
    panel.showLoading(images(2), {100, 100});
    panel.forceHidePanel(false);
    QTest::qWait(50);
    panel.showLoading(images(3), {100, 100});
    QTest::qWait(int(PreviewPanel::fadeOutSeconds * 1000) + 200);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.infos().size(), 3);
    EXPECT_EQ(panel.tiles().size(), 3);
}

TEST_F(PanelFixture, TheContentCastsItsShadowOnlyOnceBroughtForward)
{
    panel.showLoading(images(2), {100, 100});
    EXPECT_FALSE(panel.hasContentShadow()) << "showing a request does not bring the panel forward";
    QTest::mousePress(panel.tiles()[0], Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseRelease(panel.tiles()[0], Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_TRUE(panel.hasContentShadow()) << "a click into the inactive panel brings it forward";
    panel.showLoading(images(3), {100, 100});
    EXPECT_FALSE(panel.hasContentShadow()) << "the next request's content starts without it";
    panel.orderFront();
    EXPECT_TRUE(panel.hasContentShadow());
}

TEST_F(PanelFixture, UserMovesAndResizesHoldForLaterRequests)
{
    panel.showLoading(images(2), {100, 100});
    const QPoint placed = panel.pos();
    EXPECT_FALSE(panel.savedPosition()) << "the panel's own placing is not a user move";
    panel.userMoved(placed + QPoint(30, 20));
    panel.userResized(QSize(500, 440));
    content.visible = true;
    panel.showLoading({local(QStringLiteral("d.pdf"), Kind::pdf)}, {100, 100});
    EXPECT_EQ(panel.size(), QSize(500, 440));
    ASSERT_TRUE(panel.savedPosition());
    const QRectF expected = ScreenManager::clampedToVisible(QRectF(QPointF(*panel.savedPosition()), QSizeF(500, 440)));
    EXPECT_EQ(panel.geometry(), expected.toRect()) << "the dragged origin, kept on screen";
    content.frame = QRect(0, 0, 200, 100);
    panel.userMoved(panel.pos() - QPoint(10, 10));
    const auto docked = [&] {
        return ScreenManager::clampedToVisible(QRectF(panel.geometry().right() + 1, panel.geometry().top(), 200, 100))
            .toRect();
    };
    EXPECT_EQ(content.frame, docked()) << "a shown content panel docks at the right edge and follows";
    panel.userResized(QSize(560, 420));
    EXPECT_EQ(content.frame, docked()) << "a resize re-docks it as a move does";
    content.moved = true;
    const QRect before = content.frame;
    panel.userMoved(panel.pos() + QPoint(5, 5));
    panel.userResized(QSize(600, 450));
    EXPECT_EQ(content.frame, before) << "a content panel placed elsewhere stays";
}

// A text cut at the read limit shows its first lines under the notice that says so, in the code view as the
// content panel shows it; a code file beside it shows coloured; a user's size too low for a document grows.
TEST_F(PanelFixture, TheDocumentPaneShowsACutTextsLinesUnderItsNotice)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("pane-cut-text"));
    const QByteArray line("0123456789 the same line again and again\n");
    QByteArray text = "FIRST line of the log\n";
    while (text.size() <= 16 * 1024 * 1024)
        text += line;
    const QString huge = TestEnvironment::writeFile(folder + QStringLiteral("/huge.log"), text);
    const QString code = TestEnvironment::writeFile(folder + QStringLiteral("/tool.py"), "def tool():\n    return 1\n");
    panel.userResized(QSize(652, 200));
    panel.showLoading({MediaInfo(QUrl::fromLocalFile(huge), true, Kind::text),
                       MediaInfo(QUrl::fromLocalFile(code), true, Kind::text)},
                      {100, 100});
    EXPECT_EQ(panel.height(), int(PreviewLayout::minimumPanelHeight(PreviewPanel::Mode::splitView)));

    const auto codeView = [&] { return panel.contentBody()->findChild<CodeTextView *>(); };
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return codeView() && !codeView()->document()->isEmpty(); }, 60000));
    auto *notice = panel.contentBody()->findChild<QLabel *>(QStringLiteral("cutNotice"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisibleTo(panel.contentBody()));
    EXPECT_TRUE(notice->text().contains(QStringLiteral("16 MiB")));
    CodeTextView *view = codeView();
    // Under the notice, the code page's header line; under it, the lines.
    auto *header = panel.contentBody()->findChild<CodeHeaderLine *>();
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->isVisibleTo(panel.contentBody()));
    EXPECT_EQ(header->label(), QStringLiteral("TEXT"));
    EXPECT_GT(header->geometry().top(), notice->geometry().bottom()) << "the header stands under the notice";
    EXPECT_GT(view->geometry().top(), header->geometry().bottom()) << "the lines start under the header";
    EXPECT_EQ(view->geometry().bottom(), panel.contentBody()->rect().bottom());
    EXPECT_GT(view->viewport()->height(), 250);
    // A text this long is shown from its pieces, its lines sharing blocks: the first line stands first in its block.
    EXPECT_TRUE(view->isShownInPieces());
    EXPECT_EQ(view->cursorForPosition(QPoint(4, 4)).block().text().section(QChar(QChar::LineSeparator), 0, 0),
              QStringLiteral("FIRST line of the log"));
    EXPECT_TRUE(view->isReadOnly());
    // A narrower pane lays the notice out again; the header and the lines stay under it.
    panel.userResized(QSize(502, panel.height()));
    EXPECT_GT(header->geometry().top(), notice->geometry().bottom());
    EXPECT_GT(view->geometry().top(), header->geometry().bottom());

    panel.selectSplitItem(1);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return codeView() && !codeView()->document()->isEmpty(); }, 10000));
    EXPECT_EQ(codeView()->cursorForPosition(QPoint(4, 4)).block().text(), QStringLiteral("def tool():"));
    EXPECT_EQ(codeView()->highlighter()->language(), std::optional<QString>(QStringLiteral("python")));
    EXPECT_FALSE(panel.contentBody()->findChild<QLabel *>(QStringLiteral("cutNotice"))) << "a text read whole has none";
}

// A quick drag whose last movement arrives with the release only: the panel ends where the button was let go.
TEST_F(PanelFixture, AnEdgeDragEndsWhereTheButtonIsReleased)
{
    panel.showLoading(images(2), {100, 100});
    const QSize before = panel.size();
    const QPoint edge(panel.width() - 2, panel.height() / 2);
    QTest::mousePress(&panel, Qt::LeftButton, {}, edge);
    QTest::mouseRelease(&panel, Qt::LeftButton, {}, edge + QPoint(100, 0));
    EXPECT_EQ(panel.size(), before + QSize(100, 0));
    const QPoint moved = panel.pos();
    QTest::mouseMove(&panel, edge + QPoint(150, 0));
    EXPECT_EQ(panel.size(), before + QSize(100, 0)) << "a move after the release drags nothing";
    EXPECT_EQ(panel.pos(), moved);
}

TEST(MediaTileClickTest, LocalFilesAreRevealedNeverRun)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("tile-clicks"));
    const QString program = TestEnvironment::writeFile(folder + QStringLiteral("/run.sh"), "#!/bin/sh\ntouch ran\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeUser);
    QDir(folder).mkpath(QStringLiteral("Tool.app"));
    struct Row {
        const char *name;
        MediaInfo info;
        bool revealed;
        bool opened;
        bool openedExternally;
    };
    const Row rows[] = {
        {"executable", MediaInfo(QUrl::fromLocalFile(program), true, Kind::other), true, false, false},
        {"application folder", MediaInfo(QUrl::fromLocalFile(folder + QStringLiteral("/Tool.app")), true, Kind::folder),
         true, false, true},
        {"app of kind other", MediaInfo(QUrl::fromLocalFile(folder + QStringLiteral("/Tool.app")), true, Kind::other),
         true, false, false},
        {"remote file", MediaInfo(QUrl(QStringLiteral("https://example.org/a.zip")), false, Kind::other), false, true,
         false},
        {"video", MediaInfo(QUrl::fromLocalFile(folder + QStringLiteral("/v.mp4")), true, Kind::video), false, true,
         false},
    };
    for (const Row &row : rows) {
        MediaTileView tile(row.info, MediaTileStyle::singleCard, QRect(0, 0, 320, 568));
        QStringList revealed;
        QList<QUrl> opened;
        bool external = false;
        bool tapped = false;
        tile.desktop.reveal = [&](const QString &path) { revealed.append(path); };
        tile.desktop.open = [&](const QUrl &url) { opened.append(url); };
        tile.onOpenExternally = [&] { external = true; };
        tile.onTileTap = [&] { tapped = true; };
        QTest::mouseClick(&tile, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        EXPECT_EQ(!revealed.isEmpty(), row.revealed) << row.name;
        EXPECT_EQ(!opened.isEmpty(), row.opened) << row.name;
        EXPECT_EQ(external, row.openedExternally) << row.name;
        EXPECT_FALSE(tapped) << row.name;
    }
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/ran")));
}

TEST(MediaTileClickTest, RemoteTilesDownloadIntoDownloads)
{
    FakeBackend backend;
    ASSERT_TRUE(backend.start());
    backend.route("GET", QStringLiteral("/pics/a.png"), [](const FakeBackend::Request &) {
        return FakeBackend::Response::text("bytes");
    });
    backend.route("GET", QStringLiteral("/pics/missing.png"), [](const FakeBackend::Request &) {
        return FakeBackend::Response::text("no", 404);
    });
    PreviewPanel panel{WindowTestActions::previewPanel()};
    panel.showLoading({MediaInfo(backend.baseUrl().resolved(QUrl(QStringLiteral("/pics/a.png"))), false, Kind::image),
                       MediaInfo(backend.baseUrl().resolved(QUrl(QStringLiteral("/pics/missing.png"))), false,
                                 Kind::pdf)},
                      {100, 100});
    ASSERT_EQ(panel.tiles().size(), 1);
    MediaTileView *tile = panel.tiles()[0];
    ASSERT_TRUE(tile->downloadButton()->isVisibleTo(tile)) << "remote tiles offer the download from the start";
    QTest::mouseClick(tile->downloadButton(), Qt::LeftButton);
    EXPECT_EQ(tile->downloadState(), MediaTileView::DownloadState::downloading);
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] { return tile->downloadState() != MediaTileView::DownloadState::downloading; }, 5000));
    EXPECT_EQ(tile->downloadState(), MediaTileView::DownloadState::downloaded);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    EXPECT_EQ(tile->downloadedFilePath(), std::optional<QString>(downloads + QStringLiteral("/a.png")));

    // A failed download can be tried again; an error reply leaves nothing.
    MediaTileView failing(panel.infos()[1], MediaTileStyle::singleCard, QRect(0, 0, 320, 320));
    panel.downloadRemote(panel.infos()[1].url(), &failing);
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] { return failing.downloadState() == MediaTileView::DownloadState::failed; }, 5000));
    EXPECT_FALSE(QFile::exists(downloads + QStringLiteral("/missing.png")));

    // The grid's remote tiles download too.
    const QUrl gridPicture = backend.baseUrl().resolved(QUrl(QStringLiteral("/pics/a.png")));
    panel.showLoading({MediaInfo(gridPicture, false, Kind::image), MediaInfo(gridPicture, false, Kind::image)},
                      {100, 100});
    ASSERT_EQ(panel.mode(), PreviewPanel::Mode::imageGrid);
    MediaTileView *cell = panel.tiles()[1];
    ASSERT_TRUE(cell->downloadButton()->isVisibleTo(cell));
    QTest::mouseClick(cell->downloadButton(), Qt::LeftButton);
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] { return cell->downloadState() == MediaTileView::DownloadState::downloaded; }, 5000));
    EXPECT_EQ(cell->downloadedFilePath(), std::optional<QString>(downloads + QStringLiteral("/a (1).png")));
    backend.stop();
}
