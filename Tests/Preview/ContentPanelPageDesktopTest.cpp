#include "WebTestSupport.h"

#include "Media/MediaInfo.h"
#include "Preview/ContentPanel.h"
#include "UI/FocusSweepLoadingView.h"
#include "Support/TestEnvironment.h"
#include "Support/WindowTestActions.h"
#include "Web/WebPageScheme.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

// Closing the panel lets its page go: the document's text leaves the page store and the renderer takes the document
// down while the panel is hidden. The next item, loaded later or at once, shows its own page and no failure.
TEST(ContentPanelPageDesktopTest, AClosedPanelLetsItsPageGo)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("panel-release"));
    const QUrl first = QUrl::fromLocalFile(TestEnvironment::writeFile(folder + QStringLiteral("/first.md"), "# First\n"));
    const QUrl second = QUrl::fromLocalFile(TestEnvironment::writeFile(folder + QStringLiteral("/second.md"), "# Second\n"));
    ContentPanel &panel = ContentPanel::make(WindowTestActions::documents());
    for (const bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "the next item at once" : "the next item later");
        QSignalSpy firstLoaded(&panel, &ContentPanel::contentLoaded);
        panel.load(MediaInfo(first, true, MediaInfo::Kind::markdown));
        panel.present();
        ASSERT_TRUE(firstLoaded.wait(30000));
        const QUrl page = panel.webView()->url();
        ASSERT_TRUE(WebPageScheme::isPublished(page)) << page.toString().toStdString();
        panel.dismiss();
        EXPECT_FALSE(panel.isVisible());
        EXPECT_FALSE(WebPageScheme::isPublished(page)) << "the closed panel's page is still held";
        if (!atOnce) {
            ASSERT_TRUE(TestEnvironment::waitFor(
                [&] { return panel.webView()->url() == QUrl(QStringLiteral("about:blank")); }, 10000));
        }
        QSignalSpy loaded(&panel, &ContentPanel::contentLoaded);
        panel.load(MediaInfo(second, true, MediaInfo::Kind::markdown));
        panel.present();
        ASSERT_TRUE(loaded.wait(30000));
        EXPECT_TRUE(loaded.first().first().toBool());
        QTest::qWait(300);
        EXPECT_EQ(loaded.count(), 1);
        EXPECT_FALSE(panel.loadFailedView()->isVisible());
        EXPECT_TRUE(panel.loadingOverlay()->isHidden());
        EXPECT_TRUE(WebTest::waitForScript(panel.webView()->page(),
                                           QStringLiteral("document.body.innerText.indexOf('Second') >= 0")));
        panel.dismiss();
    }
}
