#include "WebTestSupport.h"

#include "FakeBackend/FakeBackend.h"
#include "Preview/PreviewPanel.h"
#include "Support/TestEnvironment.h"

#include <QPointer>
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

    PreviewPanel panel;
    panel.contentHost.isVisible = [] { return false; };
    panel.showLoading({MediaInfo(backend.baseUrl().resolved(QUrl(QStringLiteral("/slow.md"))), false, Kind::markdown),
                       MediaInfo(QUrl::fromLocalFile(fast), true, Kind::markdown)},
                      {200, 200});
    QPointer<QWebEngineView> first = panel.contentWebView();
    ASSERT_TRUE(first);
    panel.selectSplitItem(1);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !first; }, 2000)) << "the old pane's view goes with it";
    ASSERT_TRUE(panel.contentWebView());
    QWebEnginePage *page = panel.contentWebView()->page();
    EXPECT_TRUE(WebTest::waitForScript(page, QStringLiteral("document.body && document.body.innerText.indexOf("
                                                            "'FAST-PAGE-MARKER') >= 0")));
    QTest::qWait(1600);
    EXPECT_EQ(panel.contentWebView()->page(), page);
    EXPECT_EQ(WebTest::run(page, QStringLiteral("document.body.innerText.indexOf('SLOW-PAGE-MARKER')")).toInt(), -1);
    backend.stop();
}
