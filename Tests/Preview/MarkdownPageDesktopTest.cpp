#include "WebTestSupport.h"

#include "Preview/ContentPages.h"
#include "Preview/ContentViewerWindow.h"
#include "Support/WindowTestActions.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace {

QString sections(int count, const QByteArray &word)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "## " + word + " " + QByteArray::number(i) + "\n\nSome *emphasis* and `code` in a paragraph long enough "
                "to fill a line or two of the page, so that slices hold a realistic mix of blocks.\n\n- one\n- two\n\n";
    return QString::fromUtf8(text);
}

// The markdown viewer with `markdown` loaded from a file, once its first slice is on the page.
std::unique_ptr<ContentViewerWindow> openMarkdown(const QString &name, const QString &markdown)
{
    const QString path = TestEnvironment::writeFile(TestEnvironment::makeFolder(QStringLiteral("markdown-page"))
                                                        + QLatin1Char('/') + name,
                                                    markdown.toUtf8());
    auto window = std::make_unique<ContentViewerWindow>(WindowTestActions::documents());
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    QSignalSpy loaded(window.get(), &ContentViewerWindow::contentLoaded);
    window->loadMarkdown(QUrl::fromLocalFile(path));
    window->show();
    if (!loaded.wait(30000) || !WebTest::waitForScript(window->webView()->page(), QStringLiteral("!!document.querySelector('#rendered h2')"), 30000))
        return nullptr;
    return window;
}

int findCount(QWebEnginePage *page, const QString &query)
{
    return WebTest::run(page, QStringLiteral("window.__vezeva.highlight(%1)").arg(QLatin1Char('"') + query + QLatin1Char('"')),
                        QWebEngineScript::ApplicationWorld)
        .toInt();
}

} // namespace

// A document of several slices ends up whole: a link defined at its end resolves at its start, fenced code with
// blank lines and heading-like lines stays one block, and find and in-page links reach its last slice.
TEST(MarkdownPageDesktopTest, ALongDocumentRendersInSlicesAsOneDocument)
{
    QString fence = QStringLiteral("```\n");
    for (int i = 0; i < 400; ++i)
        fence += QStringLiteral("## not a heading %1\n\n").arg(i);
    fence += QStringLiteral("```\n\n");
    const QString markdown = QStringLiteral("See [the harbour][ref] and [the end](#far-end).\n\n") + sections(150, "Part")
        + fence + sections(150, "More") + QStringLiteral("<a id=\"far-end\"></a>Last words.\n\n[ref]: https://ref.example/harbour\n");
    const std::unique_ptr<ContentViewerWindow> window = openMarkdown(QStringLiteral("long.md"), markdown);
    ASSERT_TRUE(window);
    QWebEnginePage *page = window->webView()->page();
    ASSERT_TRUE(WebTest::waitForScript(page, QStringLiteral("document.querySelectorAll('#rendered h2').length === 300"), 30000));
    EXPECT_GT(WebTest::run(page, QStringLiteral("document.querySelectorAll('#rendered .md-slice').length")).toInt(), 2);
    EXPECT_EQ(WebTest::run(page, QStringLiteral("document.querySelectorAll('#rendered a[href=\"https://ref.example/harbour\"]').length")).toInt(), 1);
    EXPECT_EQ(WebTest::run(page, QStringLiteral("document.querySelectorAll('#rendered pre').length")).toInt(), 1);
    EXPECT_TRUE(WebTest::run(page, QStringLiteral("document.querySelector('#rendered pre').textContent.includes('## not a heading 399')")).toBool());

    EXPECT_EQ(findCount(page, QStringLiteral("Last words")), 1);
    EXPECT_EQ(findCount(page, QStringLiteral("not a heading 39")), 11);
    WebTest::run(page, QStringLiteral("document.querySelector('a[href=\"#far-end\"]').click()"));
    EXPECT_TRUE(WebTest::waitForScript(page, QStringLiteral("window.scrollY > 1000")));
    EXPECT_TRUE(page->url().scheme() == QLatin1String("tobrel-page")) << "an in-page link does not navigate";
}

// A document too large to hold rendered keeps only the slices near the view; find and an in-page link render the
// far slice they need.
TEST(MarkdownPageDesktopTest, AHugeDocumentRendersNearTheViewAndStillFindsAnywhere)
{
    QString markdown = QStringLiteral("[jump](#deep-anchor)\n\n");
    const QString chunk = sections(100, "Chapter");
    while (markdown.size() < 3500000)
        markdown += chunk;
    markdown += QStringLiteral("<a id=\"deep-anchor\"></a>Deep anchor here.\n\nA final xyzzy-needle.\n");
    const std::unique_ptr<ContentViewerWindow> window = openMarkdown(QStringLiteral("huge.md"), markdown);
    ASSERT_TRUE(window);
    QWebEnginePage *page = window->webView()->page();
    const QString renderedSlices = QStringLiteral(
        "Array.from(document.querySelectorAll('#rendered .md-slice')).filter(function (s) { return s.childElementCount > 0; }).length");
    TestEnvironment::waitFor([] { return false; }, 1000);
    EXPECT_GT(WebTest::run(page, QStringLiteral("document.querySelectorAll('#rendered .md-slice').length")).toInt(), 150);
    EXPECT_LE(WebTest::run(page, renderedSlices).toInt(), 40);

    EXPECT_EQ(findCount(page, QStringLiteral("xyzzy-needle")), 1);
    WebTest::run(page, QStringLiteral("document.querySelector('a[href=\"#deep-anchor\"]').click()"));
    EXPECT_TRUE(WebTest::waitForScript(page, QStringLiteral("window.scrollY > 100000")));
    EXPECT_TRUE(WebTest::waitForScript(page, QStringLiteral("!!document.getElementById('deep-anchor')")));
}

// A 50 MB document (the viewer shows its first 16 MiB) is never handed to its page whole: the page asks for the parts
// near the view, so a jump to the middle renders the part it lands on, with only a few parts asked for, the jump back
// renders the start again, and find reaches a part never shown.
TEST(MarkdownPageDesktopTest, AFiftyMegabyteDocumentIsServedInPartsNearTheView)
{
    QString markdown;
    markdown.reserve(51 * 1000 * 1000);
    for (int chapter = 0; markdown.size() < 50 * 1000 * 1000; chapter++)
        markdown += QStringLiteral("## Chapter %1\n\nSome *emphasis* and `code` in a paragraph long enough to fill a line "
                                   "or two of the page.\n\n- one\n- two\n\n").arg(chapter);
    const std::unique_ptr<ContentViewerWindow> window = openMarkdown(QStringLiteral("fifty.md"), markdown);
    // Every character is ASCII, so the shown text is the first 16 MiB characters; its last heading may be cut.
    const int shownChapters = int(markdown.left(ContentPages::textSizeLimit).count(QStringLiteral("## Chapter ")));
    markdown.clear();
    ASSERT_TRUE(window);
    QWebEnginePage *page = window->webView()->page();
    const QString partsAsked = QStringLiteral(
        "performance.getEntriesByType('resource').filter(function (e) { return /\\/part-\\d+$/.test(e.name); }).length");
    // The chapter shown in the middle of the view, once its part is rendered there; -1 until then.
    const QString chapterInView = QStringLiteral(
        "(function () { var s = document.elementFromPoint(innerWidth / 2, innerHeight / 2);"
        " s = s && s.closest('.md-slice'); var h = s && s.querySelector('h2');"
        " return h ? parseInt(h.textContent.replace('Chapter ', ''), 10) : -1; })()");
    EXPECT_GT(WebTest::run(page, QStringLiteral("document.querySelectorAll('#rendered .md-slice').length")).toInt(), 500);
    EXPECT_LT(WebTest::run(page, QStringLiteral("document.documentElement.outerHTML.length")).toInt(), 2 * 1024 * 1024);

    WebTest::run(page, QStringLiteral("window.scrollTo(0, document.body.scrollHeight / 2)"));
    ASSERT_TRUE(WebTest::waitForScript(page, chapterInView + QStringLiteral(" >= 0"), 30000));
    const int middle = WebTest::run(page, chapterInView).toInt();
    EXPECT_GT(middle, shownChapters / 5);
    EXPECT_LT(middle, shownChapters * 4 / 5);
    EXPECT_LT(WebTest::run(page, partsAsked).toInt(), 100);

    WebTest::run(page, QStringLiteral("window.scrollTo(0, 0)"));
    EXPECT_TRUE(WebTest::waitForScript(page, QStringLiteral("!!document.querySelector('#rendered h2') && "
                                                            "document.querySelector('#rendered h2').textContent === 'Chapter 0'"),
                                       30000));
    EXPECT_LE(WebTest::run(page, QStringLiteral("Array.from(document.querySelectorAll('#rendered .md-slice'))"
                                                ".filter(function (s) { return s.childElementCount > 0; }).length")).toInt(),
              60);
    EXPECT_EQ(findCount(page, QStringLiteral("Chapter %1").arg(shownChapters - 2)), 1);
}
