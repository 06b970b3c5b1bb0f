#include "WebTestSupport.h"
#include "Support/WindowTestActions.h"

#include "FakeBackend/FakeBackend.h"
#include "Preview/ContentPages.h"
#include "Preview/ContentViewerWindow.h"
#include "Preview/PdfPageView.h"
#include "Preview/WebFindBar.h"
#include "Support/TestEnvironment.h"
#include "Web/WebPageScheme.h"
#include "Web/WebViewFactory.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QMutex>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

// Records every request the profile makes that is not for our own page scheme.
class RequestRecorder : public QWebEngineUrlRequestInterceptor {
public:
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (info.requestUrl().scheme() == QLatin1String(WebPageScheme::name))
            return;
        QMutexLocker lock(&m_mutex);
        m_urls.append(info.requestUrl());
    }
    QList<QUrl> urls()
    {
        QMutexLocker lock(&m_mutex);
        return m_urls;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_urls.clear();
    }

private:
    QMutex m_mutex;
    QList<QUrl> m_urls;
};

// A web view with the find script and a find bar on it, showing one of our pages.
struct FindFixture {
    std::unique_ptr<QWebEngineView> view{WebViewFactory::makeView(WebViewFactory::PageKind::generated)};
    WebFindBar bar;

    bool show(const QString &body)
    {
        bar.setPage(view->page());
        const QUrl url = WebPageScheme::publish(
            (QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>") + body
             + QStringLiteral("</body></html>"))
                .toUtf8(),
            view.get());
        view->resize(600, 400);
        view->show();
        if (!WebTest::load(view->page(), url))
            return false;
        // The find script arrives at DocumentReady.
        return TestEnvironment::waitFor(
            [&] { return WebTest::run(view->page(), QStringLiteral("typeof window.__vezeva"), QWebEngineScript::ApplicationWorld)
                             .toString() == QLatin1String("object"); });
    }
    QString find(const QString &query)
    {
        QSignalSpy updated(&bar, &WebFindBar::counterUpdated);
        bar.field()->setText(query);
        bar.runFind(query);
        updated.wait(5000);
        return bar.countLabel()->text();
    }
    QString step(bool forward)
    {
        QSignalSpy updated(&bar, &WebFindBar::counterUpdated);
        forward ? bar.findNext() : bar.findPrevious();
        updated.wait(5000);
        return bar.countLabel()->text();
    }
    QString bodyHtml() { return WebTest::run(view->page(), QStringLiteral("document.body.innerHTML")).toString(); }
};

QString writePdf(const QString &path, int pages)
{
    QPdfWriter writer(path);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.setFont(QFont(QStringLiteral("Sans"), 40));
        painter.drawText(QRect(0, 0, 4000, 1000), QStringLiteral("Page %1").arg(i + 1));
    }
    painter.end();
    return path;
}

} // namespace

TEST(ViewerDesktopTest, FindMarksCountsStepsAndClearsExactly)
{
    FindFixture fixture;
    ASSERT_TRUE(fixture.show(QStringLiteral("<p>AAA</p><p>aa<b>aa</b> x<i>y</i>z</p>"
                                            "<script>var aaa = 1;</script><style>.aaa{}</style>")));
    const QString before = fixture.bodyHtml();

    EXPECT_EQ(fixture.find(QStringLiteral("a")), QStringLiteral("1 / 7"));
    EXPECT_EQ(fixture.step(true), QStringLiteral("2 / 7"));
    EXPECT_EQ(fixture.step(false), QStringLiteral("1 / 7"));
    EXPECT_EQ(fixture.step(false), QStringLiteral("7 / 7"));

    // Matches never overlap, and a word split across elements is not one match.
    EXPECT_EQ(fixture.find(QStringLiteral("aa")), QStringLiteral("1 / 3"));
    EXPECT_EQ(fixture.find(QStringLiteral("xyz")), QStringLiteral("0 results"));
    EXPECT_EQ(fixture.find(QString()), QString());

    fixture.find(QStringLiteral("AAA"));
    EXPECT_EQ(fixture.bar.matchCount(), 1) << "text in scripts and styles is never matched";
    fixture.bar.hideBar();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return fixture.bodyHtml() == before; }))
        << "closing removes every mark and merges the text again";
    EXPECT_EQ(fixture.bar.matchCount(), 0);
    EXPECT_EQ(fixture.bar.currentIndex(), -1);
}

TEST(ViewerDesktopTest, FindCyclesOverThreeMatches)
{
    FindFixture fixture;
    ASSERT_TRUE(fixture.show(QStringLiteral("<p>AAA</p>")));
    EXPECT_EQ(fixture.find(QStringLiteral("a")), QStringLiteral("1 / 3"));
    fixture.step(true);
    fixture.step(true);
    EXPECT_EQ(fixture.step(true), QStringLiteral("1 / 3"));
    EXPECT_EQ(fixture.step(false), QStringLiteral("3 / 3"));
}

TEST(ViewerDesktopTest, APageCannotSeeOrFakeTheFindObject)
{
    FindFixture fixture;
    ASSERT_TRUE(fixture.show(QStringLiteral(
        "<p>needle needle</p><script>window.__vezeva = { highlight: function () { return 99; },"
        " next: function () { return 42; }, clear: function () {} };</script>")));
    EXPECT_EQ(fixture.find(QStringLiteral("needle")), QStringLiteral("1 / 2"));
    EXPECT_EQ(fixture.step(true), QStringLiteral("2 / 2"));
    EXPECT_EQ(WebTest::run(fixture.view->page(), QStringLiteral("window.__vezeva.highlight('x')")).toInt(), 99)
        << "the page's own object is left alone";
    EXPECT_EQ(WebTest::run(fixture.view->page(), QStringLiteral("document.querySelectorAll('mark.vezeva').length")).toInt(), 2);
}

TEST(ViewerDesktopTest, HostileDocumentsSendNothing)
{
    FakeBackend canary;
    ASSERT_TRUE(canary.start());
    canary.route("GET", QStringLiteral("/.*"), [](const FakeBackend::Request &) { return FakeBackend::Response::text("1"); });
    const QString at = canary.baseUrl().toString();
    const QString markdown = QStringLiteral(
        "# Notes\n\n<script>fetch('%1/script')</script>\n<img src=x onerror=\"fetch('%1/onerror')\">\n"
        "<iframe src=\"%1/iframe\"></iframe>\n<object data=\"%1/object\"></object>\n"
        "<link rel=\"stylesheet\" href=\"%1/link\">\n<form action=\"%1/form\"><button id=b>go</button></form>\n"
        "<svg><script>fetch('%1/svg')</script></svg>\n[x](javascript:fetch('%1/js'))\n"
        "<meta http-equiv=\"refresh\" content=\"0;url=%1/refresh\">\n<embed src=\"%1/embed\">\n")
                                 .arg(at);
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("hostile"));
    const QString path = TestEnvironment::writeFile(folder + QStringLiteral("/hostile.md"), markdown.toUtf8());

    auto *window = new ContentViewerWindow(WindowTestActions::documents());
    QSignalSpy loaded(window, &ContentViewerWindow::contentLoaded);
    window->loadMarkdown(QUrl::fromLocalFile(path));
    window->show();
    ASSERT_TRUE(loaded.wait(15000));
    QWebEnginePage *page = window->webView()->page();
    EXPECT_TRUE(WebTest::waitForScript(page, QStringLiteral("document.querySelector('#rendered h1')")));

    // Code pages: hostile text and a hostile "language" (callers pass raw extensions).
    std::unique_ptr<QWebEngineView> code(WebViewFactory::makeView(WebViewFactory::PageKind::generated));
    const QString hostileCode = QStringLiteral("</code></pre><script>fetch('%1/code')</script><img src=x onerror=\"fetch('%1/img')\">").arg(at);
    const QString hostileLanguage = QStringLiteral("x\"><script src=\"%1/language.js\"></script><b a=\"").arg(at);
    const QUrl codeUrl = WebPageScheme::publish(ContentPages::wrapCodeInHTML(hostileCode, hostileLanguage).toUtf8(),
                                                code.get());
    ASSERT_TRUE(WebTest::load(code->page(), codeUrl));
    QTest::qWait(1000);
    EXPECT_EQ(canary.requests().size(), 0) << canary.requests().value(0).path.toStdString();
    window->close();
}

TEST(ViewerDesktopTest, PagesRenderColouredFromOurSchemeAlone)
{
    RequestRecorder recorder;
    WebViewFactory::profile()->setUrlRequestInterceptor(&recorder);
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("coloured"));
    const QString path = TestEnvironment::writeFile(folder + QStringLiteral("/readme.md"),
                                                    "# Title\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```python\nx = 1\n```\n");
    auto *window = new ContentViewerWindow(WindowTestActions::documents());
    QSignalSpy loaded(window, &ContentViewerWindow::contentLoaded);
    window->loadMarkdown(QUrl::fromLocalFile(path));
    window->show();
    ASSERT_TRUE(loaded.wait(15000));
    QWebEnginePage *page = window->webView()->page();
    EXPECT_TRUE(WebTest::waitForScript(page, QStringLiteral("document.querySelector('#rendered table td')")));
    EXPECT_EQ(WebTest::run(page, QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString(),
              QStringLiteral("rgb(16, 17, 19)"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("readme.md"));
    EXPECT_EQ(window->width(), 863) << "the markdown size, shrunk only to the screen";

    std::unique_ptr<QWebEngineView> code(WebViewFactory::makeView(WebViewFactory::PageKind::generated));
    const QUrl codeUrl = WebPageScheme::publish(
        ContentPages::wrapCodeInHTML(QStringLiteral("def f():\n    return 'x'  # note\n"), QStringLiteral("python")).toUtf8(),
        code.get());
    code->resize(600, 300);
    code->show();
    ASSERT_TRUE(WebTest::load(code->page(), codeUrl));
    // The autoloader fetches the Python grammar from our scheme, then colours the block.
    ASSERT_TRUE(WebTest::waitForScript(code->page(), QStringLiteral("document.querySelector('code .token.keyword')")));
    EXPECT_EQ(WebTest::run(code->page(), QStringLiteral(
                                             "getComputedStyle(document.querySelector('.token.keyword')).color"))
                  .toString(),
              QStringLiteral("rgb(204, 153, 205)"));
    EXPECT_EQ(recorder.urls(), QList<QUrl>());
    WebViewFactory::profile()->setUrlRequestInterceptor(nullptr);
    window->close();
}

TEST(ViewerDesktopTest, EscapeInTheFindFieldClosesTheViewer)
{
    const QString path = TestEnvironment::writeFile(TestEnvironment::makeFolder(QStringLiteral("escape"))
                                                        + QStringLiteral("/a.md"),
                                                    "alpha beta alpha");
    auto *window = new ContentViewerWindow(WindowTestActions::documents());
    QSignalSpy loaded(window, &ContentViewerWindow::contentLoaded);
    window->loadMarkdown(QUrl::fromLocalFile(path));
    window->show();
    ASSERT_TRUE(loaded.wait(15000));
    window->activateWindow();
    QTest::keyClick(window->webView()->focusProxy() ? window->webView()->focusProxy() : window->webView(), Qt::Key_F,
                    Qt::ControlModifier);
    ASSERT_TRUE(window->findBar()->isVisible());
    QTest::keyClicks(window->findBar()->field(), QStringLiteral("alpha"));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return window->findBar()->countLabel()->text() == QStringLiteral("1 / 2"); }));
    QPointer<ContentViewerWindow> guard(window);
    QTest::keyClick(window->findBar()->field(), Qt::Key_Escape);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return guard.isNull(); }, 3000));
}

TEST(ViewerDesktopTest, PdfsLocalRemoteAndMissing)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("pdf"));
    const QString local = writePdf(folder + QStringLiteral("/two.pdf"), 2);
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    FakeBackend backend;
    ASSERT_TRUE(backend.start());
    backend.route("GET", QStringLiteral("/doc.pdf"), [bytes](const FakeBackend::Request &) {
        FakeBackend::Response response;
        response.contentType = "application/pdf";
        response.body = bytes;
        return response;
    });
    backend.route("GET", QStringLiteral("/gone.pdf"),
                  [](const FakeBackend::Request &) { return FakeBackend::Response::text("no", 404); });

    auto *window = new ContentViewerWindow(WindowTestActions::documents());
    window->show();
    QSignalSpy loaded(window, &ContentViewerWindow::contentLoaded);
    window->loadPDF(QUrl::fromLocalFile(local));
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_TRUE(loaded.last().first().toBool());
    EXPECT_EQ(window->pdfView()->pageCount(), 2);
    EXPECT_EQ(window->webView(), nullptr) << "a PDF needs no web engine";
    EXPECT_FALSE(window->locateButton()->isHidden());
    // The find bar searches the PDF's own text: a word on each page, stepped to with Return.
    window->findTapped();
    EXPECT_TRUE(window->findBar()->isVisible());
    QTest::keyClicks(window->findBar()->field(), QStringLiteral("page"));
    const auto counterReads = [&](const QString &text) {
        return TestEnvironment::waitFor([&] { return window->findBar()->countLabel()->text() == text; }, 20000);
    };
    EXPECT_TRUE(counterReads(QStringLiteral("1 / 2"))) << window->findBar()->countLabel()->text().toStdString();
    QTest::keyClick(window->findBar()->field(), Qt::Key_Return);
    EXPECT_TRUE(counterReads(QStringLiteral("2 / 2"))) << window->findBar()->countLabel()->text().toStdString();
    window->findBar()->hideBar();
    QTest::keyClick(window, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_NEAR(window->pdfView()->zoomLevel(), 1.1, 1e-9);

    window->loadPDF(backend.baseUrl().resolved(QUrl(QStringLiteral("/doc.pdf"))));
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_TRUE(loaded.last().first().toBool());
    EXPECT_EQ(window->pdfView()->pageCount(), 2);
    EXPECT_TRUE(window->locateButton()->isHidden());
    EXPECT_EQ(window->pdfView()->zoomLevel(), 1.0) << "every load starts at 1.0";

    const QUrl gone = backend.baseUrl().resolved(QUrl(QStringLiteral("/gone.pdf")));
    window->loadPDF(gone);
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_FALSE(loaded.last().first().toBool());
    EXPECT_EQ(window->pdfView()->state(), PdfPageView::State::failed);
    EXPECT_TRUE(window->pdfView()->failureText().contains(QStringLiteral("404")));
    EXPECT_FALSE(window->saveButton()->isEnabled());
    window->close();
}

TEST(ViewerDesktopTest, MarkdownWithMarkupAndEntitiesRendersOnce)
{
    QByteArray text;
    for (int i = 0; i < 300; ++i)
        text += "## Section " + QByteArray::number(i) + "\n\nSome *emphasis* &amp; <b>bold</b> & </pre> text.\n\n";
    const QString path = TestEnvironment::writeFile(TestEnvironment::makeFolder(QStringLiteral("entities-md"))
                                                        + QStringLiteral("/sections.md"),
                                                    text);
    auto *window = new ContentViewerWindow(WindowTestActions::documents());
    QSignalSpy loaded(window, &ContentViewerWindow::contentLoaded);
    window->loadMarkdown(QUrl::fromLocalFile(path));
    window->show();
    ASSERT_TRUE(loaded.wait(30000));
    QWebEnginePage *page = window->webView()->page();
    EXPECT_TRUE(WebTest::waitForScript(page, QStringLiteral("document.querySelectorAll('#rendered h2').length == 300")));
    EXPECT_EQ(WebTest::run(page, QStringLiteral("document.querySelectorAll('#rendered b').length")).toInt(), 300);
    EXPECT_EQ(WebTest::run(page, QStringLiteral("document.querySelector('#rendered p').textContent")).toString(),
              QStringLiteral("Some emphasis & bold &  text."));
    // The hidden raw copy is gone once rendered, so find counts each word once; so is the first screen the page
    // came with.
    EXPECT_EQ(WebTest::run(page, QStringLiteral("document.getElementById('raw') === null")).toBool(), true);
    EXPECT_EQ(WebTest::run(page, QStringLiteral("document.getElementById('first-screen') === null")).toBool(), true);
    EXPECT_EQ(WebTest::run(page, QStringLiteral("document.querySelectorAll('h2').length")).toInt(), 300);
    window->close();
}

// A local document's relative pictures are drawn from its folder; a picture named outside it draws nothing.
TEST(ViewerDesktopTest, RelativePicturesShowFromTheDocumentsFolderOnly)
{
    const QString top = TestEnvironment::makeFolder(QStringLiteral("relative-pictures"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(top + QStringLiteral("/outside.png")));
    QDir().mkpath(top + QStringLiteral("/doc/img"));
    ASSERT_TRUE(picture.save(top + QStringLiteral("/doc/img/inside.png")));
    const QString path = TestEnvironment::writeFile(
        top + QStringLiteral("/doc/readme.md"),
        "# Pictures\n\n![in](img/inside.png) ![out](../outside.png) ![passwd](../../../../../../etc/passwd)\n");
    auto *window = new ContentViewerWindow(WindowTestActions::documents());
    QSignalSpy loaded(window, &ContentViewerWindow::contentLoaded);
    window->loadMarkdown(QUrl::fromLocalFile(path));
    window->show();
    ASSERT_TRUE(loaded.wait(30000));
    QWebEnginePage *page = window->webView()->page();
    const QString settled = QStringLiteral(
        "(function () { var i = document.querySelectorAll('#rendered img');"
        " return i.length === 3 && Array.from(i).every(function (e) { return e.complete; }); })()");
    ASSERT_TRUE(WebTest::waitForScript(page, settled));
    const QString widths = QStringLiteral(
        "Array.from(document.querySelectorAll('#rendered img')).map(function (e) { return e.naturalWidth; }).join(',')");
    EXPECT_EQ(WebTest::run(page, widths).toString(), QStringLiteral("40,0,0"));
    window->close();
}
