#include "WebTestSupport.h"

#include "Media/MediaInfo.h"
#include "Preview/ContentPages.h"
#include "Preview/ContentPanel.h"
#include "Support/TestEnvironment.h"
#include "Support/WindowTestActions.h"
#include "Web/WebPageScheme.h"
#include "Web/WebViewFactory.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

// The web engine made ready ahead of the first page, as the program does once it is idle after launch: a process of
// its own, since the engine is made ready once and only before any page. The first page is drawn off screen and the
// content panel's web view, made ahead while the panel is hidden, takes that page with its renderer up; the first
// document then loads there and shows its own text, with no way back to the page made ready (no longer served).
TEST(PreparedPageDesktopTest, TheContentPanelsFirstDocumentLoadsInThePageMadeReady)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("prepared-page"));
    const QUrl document =
        QUrl::fromLocalFile(TestEnvironment::writeFile(folder + QStringLiteral("/first.md"), "# Lighthouse\n\nLit.\n"));
    ContentPanel &panel = ContentPanel::make(WindowTestActions::documents());
    ASSERT_EQ(panel.webView(), nullptr);

    const QUrl madeReady = WebPageScheme::newAddress();
    int readyCalls = 0;
    WebViewFactory::prepare(ContentPages::markdownPage(QStringLiteral("# Ready\n"), QUrl(), {}, madeReady), [&] {
        ++readyCalls;
        panel.prepareWebView();
    });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return readyCalls > 0; }, 60000)) << "the first page was never drawn";
    // Drawn where no one sees it: no window of a web view is left, and the panel stays hidden.
    for (QWidget *window : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<QWebEngineView *>(window), nullptr) << "a web view window outlived the drawing";
    EXPECT_FALSE(panel.isVisible());
    ASSERT_NE(panel.webView(), nullptr);
    EXPECT_NE(panel.webView()->page()->renderProcessPid(), 0)
        << "the panel's page has no renderer before its first load";
    EXPECT_FALSE(WebPageScheme::isPublished(madeReady)) << "the page made ready is still served";

    // Once: asked again, nothing more is made or told.
    WebViewFactory::prepare(ContentPages::markdownPage(QStringLiteral("# Again\n"), QUrl()), [&] { ++readyCalls; });
    QSignalSpy loaded(&panel, &ContentPanel::contentLoaded);
    panel.load(MediaInfo(document, true, MediaInfo::Kind::markdown));
    panel.present();
    ASSERT_TRUE(loaded.wait(30000));
    EXPECT_TRUE(loaded.first().first().toBool());
    EXPECT_TRUE(WebTest::waitForScript(panel.webView()->page(),
                                       QStringLiteral("document.body.innerText.indexOf('Lighthouse') >= 0")));
    EXPECT_FALSE(panel.webView()->page()->history()->canGoBack());
    EXPECT_EQ(readyCalls, 1);
    panel.dismiss();
}
