#include "WebTestSupport.h"

#include "Support/TestEnvironment.h"
#include "Platform/Dispatch.h"
#include "Web/ContentSecurityPolicy.h"
#include "Web/DocumentFolder.h"
#include "Web/ScriptMessageBridge.h"
#include "Web/WebPageScheme.h"
#include "Web/WebViewFactory.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QTest>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <csignal>

namespace {

QByteArray page(const QString &body, bool withPolicy = false)
{
    return (QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">")
            + (withPolicy ? ContentSecurityPolicy::metaElement() : QString()) + QStringLiteral("</head><body>") + body
            + QStringLiteral("</body></html>"))
        .toUtf8();
}

// A fresh address, reserved, that `web` starts loading.
QUrl reserveAndLoad(QWebEnginePage *web)
{
    const QUrl address = WebPageScheme::newAddress();
    WebPageScheme::reserve(address);
    web->load(address);
    return address;
}

// A page (or its start) for `address`, counting its first paint in `painted` when given.
WebPageScheme::Page pageAt(const QByteArray &html, const QUrl &address, int *painted = nullptr)
{
    WebPageScheme::Page made(html, {});
    made.address = address;
    if (painted)
        made.painted = [painted] { ++*painted; };
    return made;
}

// The page in `web` asks its "painted" address, as page-painted.js does.
void sayPainted(QWebEnginePage *web)
{
    WebTest::run(web, QStringLiteral("var r = new XMLHttpRequest(); r.open('GET', location.href + '/painted');"
                                     " r.send(); true"));
}

} // namespace

TEST(WebDesktopTest, SchemeServesPublishedPagesAndOurScriptsOnly)
{
    std::unique_ptr<QWebEnginePage> web(WebViewFactory::makePage(WebViewFactory::PageKind::generated));
    const QUrl url = WebPageScheme::publish(page(QStringLiteral("<p id=p>hello</p>")), web.get());
    ASSERT_TRUE(WebTest::load(web.get(), url));
    EXPECT_EQ(WebTest::run(web.get(), QStringLiteral("document.getElementById('p').textContent")).toString(),
              QStringLiteral("hello"));

    // Another id, or a withdrawn page, is not served.
    QUrl guessed = url;
    guessed.setPath(QStringLiteral("/0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(WebTest::load(web.get(), guessed));
    WebPageScheme::withdraw(url);
    EXPECT_FALSE(WebTest::load(web.get(), url));

    // A page's own scripts are served under its address, by the names it was published with alone.
    const QUrl withScript = WebPageScheme::publish(
        WebPageScheme::Page{page(QStringLiteral(
                                "<script>for (const name of ['own.js', 'other.js']) {"
                                " const s = document.createElement('script'); s.src = location.href + '/' + name;"
                                " s.onerror = () => { window.failed = name; }; document.head.appendChild(s); }</script>")),
                            {{QStringLiteral("own.js"), QByteArray("window.own = 'served';")}}},
        web.get());
    ASSERT_TRUE(WebTest::load(web.get(), withScript));
    EXPECT_TRUE(WebTest::waitForScript(web.get(), QStringLiteral("window.own === 'served' && window.failed === 'other.js'")));

    // Vendored scripts and the highlighter's grammars are served; nothing outside the script folders is.
    const QUrl scripts = WebPageScheme::publish(
        page(QStringLiteral("<script src=\"tobrel-page://script/marked.umd.js\"></script>"
                            "<script src=\"tobrel-page://script/purify.min.js\"></script>"
                            "<script src=\"tobrel-page://script/prism/prism-core.min.js\"></script>"
                            "<script src=\"tobrel-page://script/prism/components/prism-python.min.js\"></script>"
                            "<script src=\"tobrel-page://script/..%2F..%2Fhighlighter/components.json\"></script>")),
        web.get());
    ASSERT_TRUE(WebTest::load(web.get(), scripts));
    EXPECT_EQ(WebTest::run(web.get(), QStringLiteral("typeof marked.parse + ' ' + typeof DOMPurify.sanitize + ' ' + "
                                                      "typeof Prism.languages.python"))
                  .toString(),
              QStringLiteral("function function object"));
}

TEST(WebDesktopTest, PolicyAllowsOnlyOurScriptsAndPagesReadNoFiles)
{
    std::unique_ptr<QWebEnginePage> web(WebViewFactory::makePage(WebViewFactory::PageKind::generated));
    const QUrl url = WebPageScheme::publish(
        page(QStringLiteral("<script>document.title = 'inline ran';</script>"
                            "<script src=\"tobrel-page://script/marked.umd.js\"></script>"),
             true),
        web.get());
    ASSERT_TRUE(WebTest::load(web.get(), url));
    EXPECT_NE(web->title(), QStringLiteral("inline ran"));
    EXPECT_EQ(WebTest::run(web.get(), QStringLiteral("typeof marked")).toString(), QStringLiteral("object"));

    // The policy lets images come from files, but the page itself has no file access.
    const QString picture = TestEnvironment::home() + QStringLiteral("/secret.png");
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    const QUrl probe = WebPageScheme::publish(page(QStringLiteral("<p>probe</p>")), web.get());
    ASSERT_TRUE(WebTest::load(web.get(), probe));
    WebTest::run(web.get(), QStringLiteral("var i = new Image(); i.onload = function () { document.title = 'read'; };"
                                           "i.onerror = function () { document.title = 'refused'; };"
                                           "i.src = %1;")
                                .arg(QStringLiteral("'") + QUrl::fromLocalFile(picture).toString() + QStringLiteral("'")));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !web->title().startsWith(QStringLiteral("tobrel-page")); }, 5000));
    EXPECT_EQ(web->title(), QStringLiteral("refused"));
}

// A page naming many slow pictures has a few read and drawn at a time: the blocking pool, which also does the
// program's file reads, git and downloads, keeps its other threads. Each picture here is a drawing that runs until
// its bound and is shown as missing.
TEST(WebDesktopTest, APageReadsItsPicturesAFewAtATime)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("slow-pictures"));
    QByteArray slow = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4000\" height=\"4000\">";
    for (int i = 0; i < 4000; ++i)
        slow += "<circle cx=\"2000\" cy=\"2000\" r=\"2000\" fill=\"#" + QByteArray::number(i % 9 + 1).repeated(6)
            + "\" fill-opacity=\"0.3\"/>";
    slow += "</svg>";
    const QUrl address = WebPageScheme::newAddress();
    QString images;
    // More pictures than the four slots and the four hand-overs can ever keep busy at once.
    for (int i = 0; i < 12; ++i) {
        const QString name = QStringLiteral("slow-%1.svg").arg(i);
        TestEnvironment::writeFile(folder + QLatin1Char('/') + name, slow);
        images += QStringLiteral("<img src=\"%1\">").arg(WebPageScheme::fileUrl(address, name).toString());
    }
    WebPageScheme::Page published{page(images), {}};
    published.folder = DocumentFolder::forDocument(folder + QStringLiteral("/page.md"));
    ASSERT_TRUE(published.folder);
    published.address = address;

    std::unique_ptr<QWebEnginePage> web(WebViewFactory::makePage(WebViewFactory::PageKind::generated));
    int busiest = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { busiest = qMax(busiest, Dispatch::blockingPool().activeThreadCount()); });
    sampler.start(5);
    ASSERT_TRUE(WebTest::load(web.get(), WebPageScheme::publish(published, web.get()), 120000));
    EXPECT_TRUE(WebTest::waitForScript(web.get(), QStringLiteral("Array.from(document.images).every(i => i.complete)"),
                                       60000));
    sampler.stop();
    // Four at a time. A finished job starts the next one before its own thread is free, and the four that started
    // together finish together: for that moment each slot may hold two threads.
    EXPECT_GE(busiest, 1);
    EXPECT_LE(busiest, 8);
    EXPECT_EQ(WebTest::run(web.get(), QStringLiteral("Array.from(document.images).filter(i => i.naturalWidth > 0).length"))
                  .toInt(),
              0);
}

TEST(WebDesktopTest, BridgeTakesMessagesOnlyFromThePageItsOwnerLoaded)
{
    std::unique_ptr<QWebEnginePage> web(WebViewFactory::makePage(WebViewFactory::PageKind::generated));
    ScriptMessageBridge bridge(web.get(), {QStringLiteral("tobrelVideo")});
    QSignalSpy received(&bridge, &ScriptMessageBridge::messageReceived);
    QSignalSpy rejected(&bridge, &ScriptMessageBridge::messageRejected);

    // Posted at once while the page is still parsing: the shim queues it until the channel is up.
    const QString poster = QStringLiteral(
        "<script>window.webkit.messageHandlers.tobrelVideo.postMessage({type: 'ready', n: 1});</script>");
    const QUrl ours = WebPageScheme::publish(page(poster), web.get());
    bridge.setExpectedUrl(ours);
    ASSERT_TRUE(WebTest::load(web.get(), ours));
    ASSERT_TRUE(received.count() > 0 || received.wait(5000));
    EXPECT_EQ(received.first().at(0).toString(), QStringLiteral("tobrelVideo"));
    EXPECT_EQ(received.first().at(1).value<QJsonValue>().toObject().value(QStringLiteral("type")).toString(),
              QStringLiteral("ready"));

    // A name that is not listed is not even offered to the page.
    EXPECT_EQ(WebTest::run(web.get(), QStringLiteral("typeof window.webkit.messageHandlers.other")).toString(),
              QStringLiteral("undefined"));

    // Another page in the same view (a link, a redirect) speaks with the same shim but is not heard.
    received.clear();
    const QUrl other = WebPageScheme::publish(page(poster), web.get());
    ASSERT_TRUE(WebTest::load(web.get(), other));
    ASSERT_TRUE(rejected.count() > 0 || rejected.wait(5000));
    EXPECT_EQ(rejected.last().at(1).toUrl(), other);
    QTest::qWait(200);
    EXPECT_EQ(received.count(), 0);
}

// A page whose renderer is killed comes back by itself, showing what it showed.
TEST(WebDesktopTest, APageWhoseRendererDiesIsLoadedAgain)
{
    std::unique_ptr<QWebEnginePage> web(WebViewFactory::makePage(WebViewFactory::PageKind::generated));
    const QUrl url = WebPageScheme::publish(page(QStringLiteral("<p id=p>still here</p>")), web.get());
    ASSERT_TRUE(WebTest::load(web.get(), url));
    const qint64 renderer = web->renderProcessPid();
    ASSERT_GT(renderer, 0);
    QSignalSpy reloaded(web.get(), &QWebEnginePage::loadFinished);
    ASSERT_EQ(::kill(pid_t(renderer), SIGKILL), 0);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !reloaded.isEmpty(); }, 20000));
    EXPECT_TRUE(reloaded.first().first().toBool());
    EXPECT_NE(web->renderProcessPid(), renderer);
    EXPECT_EQ(WebTest::run(web.get(), QStringLiteral("document.getElementById('p').textContent")).toString(),
              QStringLiteral("still here"));
}

// A view can ask for a page before it is made: the request waits for the page published at the reserved address,
// or fails once the address is withdrawn. The page's "painted" address reaches its owner once, however often asked.
TEST(WebDesktopTest, AReservedAddressWaitsForItsPageAndHearsItsFirstPaintOnce)
{
    std::unique_ptr<QWebEnginePage> web(WebViewFactory::makePage(WebViewFactory::PageKind::generated));
    QSignalSpy finished(web.get(), &QWebEnginePage::loadFinished);
    const QUrl address = reserveAndLoad(web.get());
    QTest::qWait(300);
    EXPECT_EQ(finished.count(), 0) << "the request did not wait for its page";

    int painted = 0;
    WebPageScheme::Page made(page(QStringLiteral(
                                 "<p id=p>made later</p><script>for (let i = 0; i < 2; i++) {"
                                 " const r = new XMLHttpRequest(); r.open('GET', location.href + '/painted');"
                                 " r.onloadend = () => { window.told = (window.told || 0) + (r.status === 200); };"
                                 " r.send(); }</script>")),
                             {});
    made.address = address;
    made.painted = [&painted] { ++painted; };
    EXPECT_EQ(WebPageScheme::publish(std::move(made), web.get()), address);
    ASSERT_TRUE(finished.wait(15000) || finished.count() > 0);
    EXPECT_TRUE(finished.last().at(0).toBool());
    EXPECT_EQ(WebTest::run(web.get(), QStringLiteral("document.getElementById('p').textContent")).toString(),
              QStringLiteral("made later"));
    ASSERT_TRUE(WebTest::waitForScript(web.get(), QStringLiteral("window.told === 2")));
    EXPECT_EQ(painted, 1);

    finished.clear();
    const QUrl withdrawn = reserveAndLoad(web.get());
    QTest::qWait(100);
    WebPageScheme::withdraw(withdrawn);
    ASSERT_TRUE(finished.wait(15000) || finished.count() > 0);
    EXPECT_FALSE(finished.last().at(0).toBool());
}

// A reserved address can answer with its page's start first: the page shows what it has (and hears its first paint)
// while the rest is made, and the whole page, published later, goes on from there.
TEST(WebDesktopTest, APageStartIsShownBeforeTheRestComes)
{
    std::unique_ptr<QWebEnginePage> web(WebViewFactory::makePage(WebViewFactory::PageKind::generated));
    QSignalSpy finished(web.get(), &QWebEnginePage::loadFinished);
    const QByteArray start = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><p id=start>first</p>\n";
    const QByteArray whole = start + "<p id=rest>rest</p></body></html>";
    const QUrl address = reserveAndLoad(web.get());
    int painted = 0;
    WebPageScheme::publishStart(pageAt(start, address, &painted));
    ASSERT_TRUE(WebTest::waitForScript(web.get(), QStringLiteral("!!document.getElementById('start')"), 15000))
        << "the start was not shown before the rest";
    EXPECT_EQ(finished.count(), 0) << "the page ended with its start";
    EXPECT_FALSE(WebPageScheme::isPublished(address)) << "a start alone counts as the page";
    // Asked again meanwhile (a reload), the address answers with the start too.
    sayPainted(web.get());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return painted == 1; }, 5000));

    EXPECT_EQ(WebPageScheme::publish(pageAt(whole, address, &painted), web.get()), address);
    EXPECT_TRUE(WebPageScheme::isPublished(address));
    ASSERT_TRUE(finished.wait(15000) || finished.count() > 0);
    EXPECT_TRUE(finished.last().at(0).toBool());
    EXPECT_EQ(WebTest::run(web.get(), QStringLiteral("document.querySelectorAll('#start, #rest').length")).toInt(), 2);
    sayPainted(web.get());
    QTest::qWait(300);
    EXPECT_EQ(painted, 1) << "the page's first paint was heard twice";

    // A rest made before the start has painted waits for the paint; a start that never says it is painted gets its
    // rest all the same, after the wait.
    finished.clear();
    const QUrl unpainted = reserveAndLoad(web.get());
    WebPageScheme::publishStart(pageAt(start, unpainted));
    ASSERT_TRUE(WebTest::waitForScript(web.get(), QStringLiteral("!!document.getElementById('start')"), 15000));
    QElapsedTimer held;
    held.start();
    WebPageScheme::publish(pageAt(whole, unpainted), web.get());
    EXPECT_TRUE(WebPageScheme::isPublished(unpainted)) << "a held rest counts as published";
    ASSERT_TRUE(finished.wait(15000) || finished.count() > 0);
    EXPECT_GE(held.elapsed(), WebPageScheme::restHoldLimit * 9 / 10) << "the rest did not wait for the first paint";
    EXPECT_TRUE(finished.last().at(0).toBool());
    EXPECT_EQ(WebTest::run(web.get(), QStringLiteral("document.querySelectorAll('#start, #rest').length")).toInt(), 2);

    // A start whose address is withdrawn ends there.
    finished.clear();
    const QUrl withdrawn = reserveAndLoad(web.get());
    WebPageScheme::publishStart(pageAt(start, withdrawn));
    WebPageScheme::withdraw(withdrawn);
    ASSERT_TRUE(finished.wait(15000) || finished.count() > 0);
}
