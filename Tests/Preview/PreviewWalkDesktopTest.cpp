// The quick-preview panel on a real X desktop (window manager, real content panel, real players): where each mode
// opens, the docked content panel, a request just after a dismissal, and the video tiles playing. Pictures of each
// step go to build/desktop-shots for looking at.
#include "WebTestSupport.h"
#include "Support/WindowTestActions.h"

#include "Core/Logger.h"
#include "Core/ScreenManager.h"
#include "FakeBackend/FakeBackend.h"
#include "Preview/ContentPanel.h"
#include "Preview/MediaTileView.h"
#include "Preview/PreviewPanel.h"
#include "Support/FrameHandOverHold.h"
#include "Support/TestEnvironment.h"
#include "Video/PassthroughVideoOverlay.h"
#include "Video/WebMVideoView.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

using Kind = MediaInfo::Kind;

namespace {

bool run(const QString &program, const QStringList &arguments, int timeoutMs = 10000)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool xdotool(const QStringList &arguments)
{
    return run(QStringLiteral("xdotool"), arguments, 5000);
}

bool dragBy(const QPoint &from, int dx, int dy)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                    QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove_relative"),
                    QStringLiteral("--"), QString::number(dx), QString::number(dy), QStringLiteral("mouseup"),
                    QStringLiteral("1")});
}

// What the WebM player wrote to the program's log, for a failure to be read.
QString webMLogLines()
{
    Logger::shared().flush();
    QFile file(Logger::shared().logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    lines.removeIf([](const QString &line) { return !line.contains(QLatin1String("WebM")); });
    return lines.mid(std::max<qsizetype>(0, lines.size() - 30)).join(QLatin1Char('\n'));
}

// What the screen shows, as the user sees it (window manager, stacking and all).
void screenshot(const QString &name)
{
    const QString folder = QStringLiteral(TOBREL_BINARY_DIR "/desktop-shots");
    QDir().mkpath(folder);
    run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                   folder + QStringLiteral("/preview-") + name + QStringLiteral(".png")});
}

QString fixture(const QString &name)
{
    return TestEnvironment::home() + QStringLiteral("/walk/") + name;
}

QString picturePath(int i)
{
    const QString path = fixture(QStringLiteral("picture-%1.png").arg(i));
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(QFileInfo(path).path());
        QImage image(800, 500, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 67) % 360, 160, 200));
        image.save(path);
    }
    return path;
}

QList<MediaInfo> pictures(int count)
{
    QList<MediaInfo> list;
    for (int i = 0; i < count; ++i)
        list.append(MediaInfo(QUrl::fromLocalFile(picturePath(i)), true, Kind::image));
    return list;
}

void loadPictures(PreviewPanel &panel)
{
    for (int i = 0; i < panel.infos().size(); ++i) {
        if (panel.infos()[i].kind() != Kind::image)
            continue;
        MediaInfo info = panel.infos()[i];
        const QImage image(info.url().toLocalFile());
        info.dimensions = QSizeF(image.size());
        info.fileSize = QFileInfo(info.url().toLocalFile()).size();
        panel.updateTile(i, LoadedMedia::image(image, info), std::nullopt);
    }
}

// A clip of the moving test pattern: `codec` decides the container's contents (VP9 WebM, H.264 MP4).
QString clip(const QString &name, const QStringList &codec)
{
    const QString path = fixture(name);
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(QFileInfo(path).path());
    const QStringList arguments = QStringList {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                               QStringLiteral("lavfi"), QStringLiteral("-i"),
                                               QStringLiteral("testsrc=size=320x240:rate=25:duration=6")} +
                                  codec + QStringList {QStringLiteral("-y"), path};
    EXPECT_TRUE(run(QStringLiteral("ffmpeg"), arguments, 60000)) << "ffmpeg made " << name.toStdString();
    return path;
}

bool settled(PreviewPanel &panel)
{
    return TestEnvironment::waitFor([&] { return panel.isVisible() && !panel.isAnimating(); }, 3000);
}

// Waits until the overlay's picture differs from `before`, the sign that frames keep coming.
bool framesChange(PassthroughVideoOverlay *overlay, int timeoutMs)
{
    if (!TestEnvironment::waitFor([&] { return overlay->hasFrame(); }, timeoutMs))
        return false;
    const QImage first = overlay->currentImage();
    return TestEnvironment::waitFor([&] { return overlay->currentImage() != first; }, timeoutMs);
}

} // namespace

TEST(PreviewWalkDesktopTest, EachModeOpensCentredOnThePointersScreen)
{
    PreviewPanel panel{WindowTestActions::previewPanel()};
    panel.contentHost.isVisible = [] { return false; };
    const QString pdf = fixture(QStringLiteral("guide.pdf"));
    TestEnvironment::writeFile(pdf, "%PDF-1.4\n% not a whole document\n");
    const struct {
        const char *name;
        QList<MediaInfo> infos;
        QPoint pointer;
    } requests[] = {
        {"single-card", pictures(1), {200, 150}},
        {"grid", pictures(3), {1000, 600}},
        {"split", pictures(1) + QList<MediaInfo> {MediaInfo(QUrl::fromLocalFile(pdf), true, Kind::pdf)}, {640, 100}},
        {"content-only", {MediaInfo(QUrl::fromLocalFile(pdf), true, Kind::pdf)}, {50, 780}},
    };
    for (const auto &request : requests) {
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(request.pointer.x()),
                             QString::number(request.pointer.y())}));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return QCursor::pos() == request.pointer; }, 3000));
        panel.showLoading(request.infos, QCursor::pos());
        loadPictures(panel);
        ASSERT_TRUE(settled(panel)) << request.name;
        const QSizeF size = PreviewLayout::panelSize(panel.mode(), int(request.infos.size()));
        const QRect expected = ScreenManager::centeredFrame(size, QPointF(request.pointer)).toRect();
        // The window manager has the last word on where a window lands: ask it, not our own records.
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return panel.frameGeometry() == expected; }, 3000))
            << request.name << ": " << panel.frameGeometry().x() << "," << panel.frameGeometry().y() << " "
            << panel.frameGeometry().width() << "x" << panel.frameGeometry().height();
        QTest::qWait(150);
        screenshot(QString::fromLatin1(request.name));
    }
}

TEST(PreviewWalkDesktopTest, ARequestJustAfterADismissalStaysShown)
{
    PreviewPanel panel{WindowTestActions::previewPanel()};
    panel.contentHost.isVisible = [] { return false; };
    panel.showLoading(pictures(2), QPointF(640, 400));
    ASSERT_TRUE(settled(panel));
    panel.hidePanel();
    QTest::qWait(100);
    panel.showLoading(pictures(3), QPointF(640, 400));
    loadPictures(panel);
    // Well past the dismissal's fade-out.
    QTest::qWait(int(PreviewPanel::fadeOutSeconds * 1000) + 400);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.alpha(), 1.0);
    EXPECT_EQ(panel.tiles().size(), 3);
    screenshot(QStringLiteral("shown-after-dismissal"));
}

TEST(PreviewWalkDesktopTest, TheDockedContentPanelFollowsUntilMoved)
{
    const QString notes = fixture(QStringLiteral("notes.md"));
    TestEnvironment::writeFile(notes, "# Notes\n\nThe content panel beside the preview.\n");
    ContentPanel &content = ContentPanel::make(WindowTestActions::documents());
    content.load(MediaInfo(QUrl::fromLocalFile(notes), true, Kind::markdown));
    content.show();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return content.isVisible(); }, 3000));
    QTest::qWait(300);

    PreviewPanel panel{WindowTestActions::previewPanel()};
    panel.showLoading(pictures(2), QPointF(300, 300));
    loadPictures(panel);
    ASSERT_TRUE(settled(panel));
    const auto docked = [&] {
        return ScreenManager::clampedToVisible(QRectF(QPointF(panel.geometry().right() + 1, panel.geometry().top()),
                                                      QSizeF(content.geometry().size())))
            .topLeft()
            .toPoint();
    };
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return content.geometry().topLeft() == docked(); }, 3000))
        << "docked at the preview's right edge";
    // The window manager's answer to the docking must not count as the user's move.
    QTest::qWait(400);
    EXPECT_FALSE(content.hasBeenManuallyMoved());

    ASSERT_TRUE(dragBy(panel.mapToGlobal(QPoint(60, 8)), 60, 40));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return panel.savedPosition().has_value(); }, 3000));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return content.geometry().topLeft() == docked(); }, 3000))
        << "it follows the preview's move";
    QTest::qWait(300);
    screenshot(QStringLiteral("docked-content-panel"));

    // The user places the content panel elsewhere (through the window manager, as a title-bar drag does).
    ASSERT_TRUE(xdotool({QStringLiteral("windowmove"), QString::number(content.winId()), QStringLiteral("700"),
                         QStringLiteral("40")}));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return content.hasBeenManuallyMoved(); }, 3000));
    QTest::qWait(300);
    const QPoint placed = content.geometry().topLeft();
    ASSERT_TRUE(dragBy(panel.mapToGlobal(QPoint(60, 8)), -50, 20));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return panel.pos() == *panel.savedPosition(); }, 3000));
    QTest::qWait(500);
    EXPECT_EQ(content.geometry().topLeft(), placed) << "a content panel the user placed stays";
    screenshot(QStringLiteral("content-panel-placed-elsewhere"));
    content.dismiss();
}

TEST(PreviewWalkDesktopTest, VideoTilesPlay)
{
    PreviewPanel panel{WindowTestActions::previewPanel()};
    panel.contentHost.isVisible = [] { return false; };

    const QString mp4 = clip(QStringLiteral("pattern.mp4"), {QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                                             QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
    MediaInfo movie(QUrl::fromLocalFile(mp4), true, Kind::video);
    panel.showLoading({movie}, QPointF(640, 400));
    panel.updateTile(0, LoadedMedia::video(movie.url(), QSizeF(320, 240), movie), std::nullopt);
    ASSERT_TRUE(settled(panel));
    auto *overlay = panel.tiles().first()->mediaContainer()->findChild<PassthroughVideoOverlay *>();
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(framesChange(overlay, 8000)) << "the MP4 tile plays";
    screenshot(QStringLiteral("mp4-tile"));
    // Holding the main thread inside one frame hand-over fails Qt's player, as a busy machine does now and then:
    // the tile loads its clip again and plays on.
    ASSERT_TRUE(TestEnvironment::holdInsideNextFrameHandOver(overlay->videoSink()));
    TestEnvironment::waitFor([] { return false; }, 500);
    EXPECT_TRUE(framesChange(overlay, 8000)) << "the MP4 tile plays on after its player failed";
    Logger::shared().flush();
    QFile log(Logger::shared().logFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("MediaTileView: player error"))
        << "the player did not fail: the hold no longer provokes it";

    const QString webm = clip(QStringLiteral("pattern.webm"),
                              {QStringLiteral("-c:v"), QStringLiteral("libvpx-vp9"), QStringLiteral("-deadline"),
                               QStringLiteral("realtime"), QStringLiteral("-cpu-used"), QStringLiteral("8")});
    MediaInfo web(QUrl::fromLocalFile(webm), true, Kind::video);
    panel.showLoading({web}, QPointF(640, 400));
    panel.updateTile(0, LoadedMedia::video(web.url(), QSizeF(320, 240), web), std::nullopt);
    ASSERT_TRUE(settled(panel));
    WebMVideoView *player = panel.tiles().first()->webMPlayer();
    ASSERT_TRUE(player);
    // A stream reports no time until a frame from its start shows, which a loaded machine may hold back for the
    // view's whole start limit on top of the conversion's own start.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return player->videoTime() > 0.5; }, 30000))
        << "the WebM tile plays once ready: " << player->videoTime() << (player->isStreaming() ? " streaming" : "")
        << (player->hasPagePlayer() ? " page player" : "") << (player->isReady() ? " ready" : "") << "\n"
        << webMLogLines().toStdString();
    if (auto *webmOverlay = player->findChild<PassthroughVideoOverlay *>()) {
        EXPECT_TRUE(framesChange(webmOverlay, 8000)) << "its pictures change";
    } else {
        const QImage before = player->grab().toImage();
        QTest::qWait(600);
        EXPECT_NE(player->grab().toImage(), before) << "its pictures change";
    }
    screenshot(QStringLiteral("webm-tile"));
    panel.forceHidePanel(true);
}

TEST(PreviewWalkDesktopTest, TheCornerResizesWithoutACompositor)
{
    PreviewPanel panel{WindowTestActions::previewPanel()};
    panel.contentHost.isVisible = [] { return false; };
    panel.showLoading(pictures(2), QPointF(640, 400));
    ASSERT_TRUE(settled(panel));
    const QSize before = panel.size();
    // Inside the rounded outline near the bottom-right corner: what is left to press when the window is cut to it.
    ASSERT_TRUE(dragBy(panel.mapToGlobal(QPoint(panel.width() - 9, panel.height() - 9)), 40, 30));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return panel.size() == before + QSize(40, 30); }, 3000))
        << panel.width() << "x" << panel.height();
    EXPECT_TRUE(panel.hasUserResized());
}

TEST(PreviewWalkDesktopTest, TheDocumentPaneShowsOnlyTheSelectedPageWithoutAScrollBar)
{
    FakeBackend backend;
    ASSERT_TRUE(backend.start());
    backend.route("GET", QStringLiteral("/later.md"), [](const FakeBackend::Request &) {
        FakeBackend::Response response = FakeBackend::Response::text("# LATER-PAGE");
        response.contentType = "text/markdown";
        response.delayMs = 1000;
        return response;
    });
    QByteArray longText = "# FIRST-PAGE\n\n";
    for (int i = 0; i < 200; ++i)
        longText += "A line of the long document, " + QByteArray::number(i) + ".\n\n";
    const QString first = fixture(QStringLiteral("long.md"));
    TestEnvironment::writeFile(first, longText);

    PreviewPanel panel{WindowTestActions::previewPanel()};
    panel.contentHost.isVisible = [] { return false; };
    panel.showLoading({MediaInfo(QUrl::fromLocalFile(first), true, Kind::markdown),
                       MediaInfo(backend.baseUrl().resolved(QUrl(QStringLiteral("/later.md"))), false, Kind::markdown)},
                      QPointF(640, 400));
    ASSERT_TRUE(settled(panel));
    QWebEngineView *view = panel.contentWebView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return panel.isContentPageShown(); }, 15000));
    ASSERT_TRUE(WebTest::waitForScript(view->page(), QStringLiteral("document.body.innerText.indexOf('FIRST-PAGE') >= 0")));
    EXPECT_TRUE(WebTest::waitForScript(view->page(), QStringLiteral("document.documentElement.scrollHeight > innerHeight")))
        << "the page is long enough to scroll";
    EXPECT_EQ(WebTest::run(view->page(), QStringLiteral("innerWidth - document.documentElement.clientWidth")).toInt(), 0)
        << "no scroll bar takes room from the page";
    QTest::qWait(700);
    screenshot(QStringLiteral("markdown-pane"));

    panel.selectSplitItem(1);
    EXPECT_FALSE(panel.isContentPageShown()) << "the first page is not shown for the second item";
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return panel.isContentPageShown(); }, 15000));
    EXPECT_TRUE(WebTest::waitForScript(panel.contentWebView()->page(),
                                       QStringLiteral("document.body.innerText.indexOf('LATER-PAGE') >= 0")));
    backend.stop();
}
