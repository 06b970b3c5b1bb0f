#include "WebTestSupport.h"
#include "Support/WindowTestActions.h"

#include "FakeBackend/FakeBackend.h"
#include "Preview/MediaTileView.h"
#include "Preview/PreviewPanel.h"
#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

using Kind = MediaInfo::Kind;

TEST(PreviewPanelDesktopTest, ALateMarkdownPageNeverShowsAfterANewSelection)
{
    FakeBackend backend;
    ASSERT_TRUE(backend.start());
    backend.route("GET", QStringLiteral("/slow.md"), [](const FakeBackend::Request &) {
        FakeBackend::Response response = FakeBackend::Response::text("# SLOW-PAGE-MARKER");
        response.contentType = "text/markdown";
        response.delayMs = 1200;
        return response;
    });
    const QString fast = TestEnvironment::writeFile(TestEnvironment::makeFolder(QStringLiteral("pane")) +
                                                        QStringLiteral("/fast.md"),
                                                    "# FAST-PAGE-MARKER\n");

    PreviewPanel panel{WindowTestActions::previewPanel()};
    panel.contentHost.isVisible = [] { return false; };
    panel.showLoading({MediaInfo(backend.baseUrl().resolved(QUrl(QStringLiteral("/slow.md"))), false, Kind::markdown),
                       MediaInfo(QUrl::fromLocalFile(fast), true, Kind::markdown)},
                      {200, 200});
    ASSERT_TRUE(panel.contentWebView());
    panel.selectSplitItem(1);
    ASSERT_TRUE(panel.contentWebView());
    QWebEnginePage *page = panel.contentWebView()->page();
    EXPECT_TRUE(WebTest::waitForScript(page, QStringLiteral("document.body && document.body.innerText.indexOf("
                                                            "'FAST-PAGE-MARKER') >= 0")));
    QTest::qWait(1600);
    EXPECT_EQ(panel.contentWebView()->page(), page);
    EXPECT_EQ(WebTest::run(page, QStringLiteral("document.body.innerText.indexOf('SLOW-PAGE-MARKER')")).toInt(), -1);
    backend.stop();
}

// A markdown page is uncovered once its first screen is in, not when the last of its pictures has come (which ends
// the load).
TEST(PreviewPanelDesktopTest, AMarkdownPaneShowsItsTextBeforeItsPicturesHaveCome)
{
    FakeBackend backend;
    ASSERT_TRUE(backend.start());
    backend.route("GET", QStringLiteral("/late.png"), [](const FakeBackend::Request &) {
        FakeBackend::Response response;
        response.contentType = "image/png";
        response.delayMs = 20000;
        return response;
    });
    const QString page = TestEnvironment::writeFile(
        TestEnvironment::makeFolder(QStringLiteral("pane-early")) + QStringLiteral("/early.md"),
        "# EARLY-TEXT\n\n![late](" + backend.baseUrl().resolved(QUrl(QStringLiteral("/late.png"))).toEncoded() + ")\n");

    PreviewPanel panel{WindowTestActions::previewPanel()};
    panel.contentHost.isVisible = [] { return false; };
    panel.showLoading({MediaInfo(QUrl::fromLocalFile(page), true, Kind::markdown)}, {200, 200});
    panel.show();
    ASSERT_TRUE(panel.contentWebView());
    QSignalSpy finished(panel.contentWebView(), &QWebEngineView::loadFinished);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !backend.requests().isEmpty(); }, 20000))
        << "the page never asked for its picture";
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return panel.isContentPageShown(); }, 15000));
    EXPECT_EQ(finished.count(), 0) << "the page was shown only once its load ended";
    EXPECT_TRUE(WebTest::waitForScript(panel.contentWebView()->page(),
                                       QStringLiteral("document.body.innerText.indexOf('EARLY-TEXT') >= 0")));
    backend.stop();
}

namespace {

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(5000) && process.exitCode() == 0;
}

QList<MediaInfo> pictures(int count)
{
    QList<MediaInfo> list;
    for (int i = 0; i < count; ++i)
        list.append(MediaInfo(QUrl::fromLocalFile(QStringLiteral("/tmp/walk-%1.png").arg(i)), true, Kind::image));
    return list;
}

} // namespace

TEST(PreviewPanelDesktopTest, FirstClickActsEscapeHidesAndADragHoldsForTheNextRequest)
{
    QWidget other;
    other.resize(300, 200);
    other.move(20, 20);
    other.show();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return other.isVisible() && other.winId(); }, 3000));
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(other.winId())}));

    PreviewPanel panel{WindowTestActions::previewPanel()};
    panel.contentHost.isVisible = [] { return false; };
    int dismissals = 0;
    int inspectedIndex = -1;
    panel.onDismiss = [&] { ++dismissals; };
    panel.onInspectImages = [&](QList<MediaInfo>, QList<std::optional<LoadedMedia>>, int index) {
        inspectedIndex = index;
    };
    panel.showLoading(pictures(3), QPointF(640, 400));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return panel.isVisible() && !panel.isAnimating(); }, 3000));
    QTest::qWait(300);
    EXPECT_NE(QApplication::activeWindow(), &panel) << "showing never takes focus";

    const QPoint tile = panel.tiles()[1]->mapToGlobal(panel.tiles()[1]->rect().center());
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(tile.x()), QString::number(tile.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return inspectedIndex == 1; }, 3000)) << "the first click acts";
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return QApplication::activeWindow() == &panel; }, 3000));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return dismissals == 1 && !panel.isVisible(); }, 3000));

    panel.showLoading(pictures(2), QPointF(640, 400));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return panel.isVisible() && !panel.isAnimating(); }, 3000));
    const QPoint before = panel.pos();
    // The bar's empty stretch left of the title is background.
    const QPoint grip = panel.mapToGlobal(QPoint(60, 8));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(grip.x()), QString::number(grip.y()),
                         QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove_relative"),
                         QStringLiteral("--"), QStringLiteral("-40"), QStringLiteral("-30"), QStringLiteral("mouseup"),
                         QStringLiteral("1")}));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return panel.savedPosition().has_value(); }, 3000));
    EXPECT_EQ(panel.pos(), before + QPoint(-40, -30));
    panel.showLoading(pictures(4), QPointF(640, 400));
    EXPECT_EQ(panel.pos(), *panel.savedPosition()) << "the next request opens where the user dragged it";
}

TEST(PreviewPanelDesktopTest, AnEdgeDragResizesAndTheSizeHoldsForOtherModes)
{
    PreviewPanel panel{WindowTestActions::previewPanel()};
    panel.contentHost.isVisible = [] { return false; };
    panel.showLoading(pictures(1), QPointF(640, 400));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return panel.isVisible() && !panel.isAnimating(); }, 3000));
    const QSize before = panel.size();
    // The edges lie over the card's tile and still resize (the rounded corners are cut away without a
    // compositor, so the middle of each edge is used).
    const auto drag = [](const QPoint &from, int dx, int dy) {
        return xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                        QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove_relative"),
                        QStringLiteral("--"), QString::number(dx), QString::number(dy), QStringLiteral("mouseup"),
                        QStringLiteral("1")});
    };
    ASSERT_TRUE(drag(panel.mapToGlobal(QPoint(panel.width() - 2, panel.height() / 2)), 500 - before.width(), 0));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return panel.width() == 500; }, 3000));
    ASSERT_TRUE(drag(panel.mapToGlobal(QPoint(panel.width() / 2, panel.height() - 2)), 0, 400 - panel.height()));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return panel.hasUserResized(); }, 3000));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return panel.size() == QSize(500, 400); }, 3000)) << panel.width();
    panel.showLoading(pictures(3), QPointF(640, 400));
    EXPECT_EQ(panel.size(), QSize(500, 400)) << "another mode opens at the user's size";
}
