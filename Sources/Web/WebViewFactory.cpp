#include "Web/WebViewFactory.h"

#include "Core/Logger.h"
#include "Web/WebPageScheme.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>
#include <utility>

namespace {

// Every page the factory makes: it keeps its kind and asks navigationFor() about each navigation.
class FactoryPage : public QWebEnginePage {
public:
    FactoryPage(QWebEngineProfile *profile, QObject *parent)
        : QWebEnginePage(profile, parent)
    {
        // A page whose renderer went away shows nothing until it is loaded again: load it again, a few times at
        // most, so a renderer that dies on every load does not run forever.
        connect(this, &QWebEnginePage::renderProcessTerminated, this,
                [this](RenderProcessTerminationStatus status, int exitCode) {
                    if (status == NormalTerminationStatus)
                        return;
                    Logger::warning(QStringLiteral("WebViewFactory: a page's renderer ended (status %1, code %2)")
                                        .arg(int(status))
                                        .arg(exitCode));
                    if (!m_reloads.isValid() || m_reloads.elapsed() > 60000) {
                        m_reloads.start();
                        m_reloadCount = 0;
                    }
                    if (++m_reloadCount > 3)
                        return;
                    QTimer::singleShot(0, this, [this] { triggerAction(QWebEnginePage::Reload); });
                });
    }
    WebViewFactory::PageKind kind = WebViewFactory::PageKind::web;
    std::function<void(const QUrl &)> openLink;
    std::function<void(const QString &)> openLocalFile;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        switch (WebViewFactory::navigationFor(kind, url, type, isMainFrame)) {
        case WebViewFactory::Navigation::allow:
            return true;
        case WebViewFactory::Navigation::openInBrowser:
            if (openLink) {
                Logger::info(QStringLiteral("WebViewFactory: opening a clicked link in the browser: %1")
                                 .arg(Logger::redact(url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment))));
                openLink(url);
                return false;
            }
            break;
        case WebViewFactory::Navigation::openLocalFile:
            if (openLocalFile) {
                std::optional<QString> path = WebPageScheme::localFile(url);
                if (!path)
                    path = WebPageScheme::linkedPath(url);
                if (path) {
                    Logger::info(QStringLiteral("WebViewFactory: following a clicked link to a local file"));
                    openLocalFile(*path);
                    return false;
                }
            }
            break;
        case WebViewFactory::Navigation::refuse:
            break;
        }
        Logger::info(QStringLiteral("WebViewFactory: our page stays; refused navigating to %1")
                         .arg(Logger::redact(url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment))));
        return false;
    }

private:
    QElapsedTimer m_reloads;
    int m_reloadCount = 0;
};

} // namespace

namespace {

std::function<void()> &beforeFirstProfile()
{
    static std::function<void()> start;
    return start;
}

// The page prepare() made and the view that draws its first page off screen, until makeView() takes both. A page
// never changes views: the web engine hangs a page's accessible root on the first view that shows the page and
// frees it with that view, while the page lives on and hands the freed root to the next view's screen readers (the
// accessibility bus then reads freed memory). The view that drew the page is the one the page is shown in.
struct Prepared {
    QPointer<FactoryPage> page;
    QPointer<QWebEngineView> view;
    bool drawing = false;
    QUrl firstPage;
    bool anyPageMade = false;
};

Prepared &prepared()
{
    static Prepared state;
    return state;
}

// The first page is drawn (or cannot be): the view hides, the page stays in it with its renderer up.
void endOffScreenDrawing()
{
    Prepared &state = prepared();
    if (!state.drawing)
        return;
    state.drawing = false;
    if (state.view)
        state.view->hide();
}

// The prepared view and its page, handed over as fresh ones: the view a hidden child of `parent`, the page its child,
// its first page let go and its history forgotten. Nothing when there is none.
QWebEngineView *takePrepared(QWidget *parent)
{
    Prepared &state = prepared();
    QWebEngineView *view = state.view.data();
    FactoryPage *page = state.page.data();
    if (!view || !page || view->page() != page)
        return nullptr;
    const bool drawing = state.drawing;
    endOffScreenDrawing();
    state.view.clear();
    state.page.clear();
    const QUrl firstPage = std::exchange(state.firstPage, {});
    WebPageScheme::withdraw(firstPage);
    // The history keeps its current entry, the first page, until another page takes its place: it is forgotten then,
    // so nothing goes back to it.
    auto forget = std::make_shared<QMetaObject::Connection>();
    *forget = QObject::connect(page, &QWebEnginePage::urlChanged, page, [page, firstPage, forget](const QUrl &url) {
        if (url == firstPage)
            return;
        QObject::disconnect(*forget);
        page->history()->clear();
    });
    view->hide();
    view->setAttribute(Qt::WA_DontShowOnScreen, false);
    view->setParent(parent);
    page->setParent(view);
    Logger::info(drawing ? QStringLiteral("WebViewFactory: the prepared view taken while its first page was drawn")
                         : QStringLiteral("WebViewFactory: the prepared view taken, its renderer up"));
    return view;
}

} // namespace

void WebViewFactory::setBeforeFirstProfile(std::function<void()> start)
{
    beforeFirstProfile() = std::move(start);
}

QWebEngineProfile *WebViewFactory::profile()
{
    static QWebEngineProfile *shared = nullptr;
    if (!shared) {
        QElapsedTimer clock;
        clock.start();
        if (beforeFirstProfile())
            std::exchange(beforeFirstProfile(), {})();
        const qint64 startMs = clock.elapsed();
        // Off the record: nothing of what a page stores outlives the process.
        shared = new QWebEngineProfile(QCoreApplication::instance());
        shared->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        shared->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        WebPageScheme::install(shared);
        Logger::info(QStringLiteral("WebViewFactory: web engine started in %1 ms (%2 ms before the profile)")
                         .arg(clock.elapsed())
                         .arg(startMs));
    }
    return shared;
}

void WebViewFactory::configure(QWebEnginePage *page, PageKind kind)
{
    QWebEngineSettings *settings = page->settings();
    const bool fileAccess = kind == PageKind::mediaFile;
    // WebEngine cannot limit a local page's reads to one folder, so a page reads files only where it must.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, fileAccess);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, kind == PageKind::web);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, kind != PageKind::mediaFile);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, kind == PageKind::web);
    if (auto *factoryPage = dynamic_cast<FactoryPage *>(page))
        factoryPage->kind = kind;
}

WebViewFactory::Navigation WebViewFactory::navigationFor(PageKind kind, const QUrl &url,
                                                         QWebEnginePage::NavigationType type, bool isMainFrame)
{
    if (kind != PageKind::generated)
        return Navigation::allow;
    const QString scheme = url.scheme().toLower();
    const bool link = type == QWebEnginePage::NavigationTypeLinkClicked;
    // The program loads (and reloads) our own pages; nothing the page does takes it anywhere else.
    const bool ours = scheme == QLatin1String(WebPageScheme::name);
    if (ours && WebPageScheme::isFileUrl(url))
        return link && isMainFrame && WebPageScheme::localFile(url) ? Navigation::openLocalFile : Navigation::refuse;
    // A link the user clicked, to a local path anywhere: the click is the user's choice (what a page loads without
    // one stays within its document's folder).
    if (ours && WebPageScheme::isLinkUrl(url))
        return link && isMainFrame && WebPageScheme::linkedPath(url) ? Navigation::openLocalFile : Navigation::refuse;
    if (!link && (ours || url == QUrl(QStringLiteral("about:blank"))))
        return Navigation::allow;
    if (link && isMainFrame && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        return Navigation::openInBrowser;
    return Navigation::refuse;
}

void WebViewFactory::setLinkOpener(QWebEnginePage *page, std::function<void(const QUrl &)> openLink,
                                   std::function<void(const QString &)> openLocalFile)
{
    if (auto *factoryPage = dynamic_cast<FactoryPage *>(page)) {
        factoryPage->openLink = std::move(openLink);
        factoryPage->openLocalFile = std::move(openLocalFile);
    }
}

void WebViewFactory::prepare(WebPageScheme::Page firstPage, std::function<void()> ready)
{
    Prepared &state = prepared();
    if (state.anyPageMade)
        return;
    state.anyPageMade = true;
    QElapsedTimer clock;
    clock.start();
    QWebEngineProfile *shared = profile();
    const qint64 engineMs = clock.elapsed();
    // No parent: a page must go before its profile, which the application deletes with its children.
    auto *page = new FactoryPage(shared, nullptr);
    configure(page, PageKind::generated);
    state.page = page;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, page, [] {
        delete prepared().view.data();
        delete prepared().page.data();
    });
    // The first page is drawn, as a page on the screen is, by a view that is never shown on the screen: the renderer
    // then has laid out, rasterized and composited a page of ours, and the toolkit's side of a web view has drawn
    // once. A page without a view is never drawn.
    auto *view = new QWebEngineView;
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(preparedPageSize);
    view->setPage(page);
    state.view = view;
    state.drawing = true;
    // Whichever comes first ends the off-screen drawing, on the next turn (not inside the page's own signal). The view
    // is the context of each: a view that took the page meanwhile ended it, and nothing is told.
    const auto finish = [view, clock, engineMs, ready = std::move(ready)](const QString &how) {
        QTimer::singleShot(0, view, [clock, engineMs, ready, how] {
            if (!prepared().drawing)
                return;
            endOffScreenDrawing();
            Logger::info(QStringLiteral("WebViewFactory: web engine made ready (started in %1 ms, its first page %2 "
                                        "in %3 ms)")
                             .arg(engineMs)
                             .arg(how)
                             .arg(clock.elapsed() - engineMs));
            if (ready)
                ready();
        });
    };
    // Told by the first page itself (page-painted.js at its first contentful paint), through the scheme.
    firstPage.painted = [view = QPointer<QWebEngineView>(view), finish] {
        if (view)
            finish(QStringLiteral("drawn"));
    };
    QObject::connect(page, &QWebEnginePage::loadFinished, view, [finish](bool ok) {
        if (!ok)
            finish(QStringLiteral("failed"));
    });
    // A page whose paint is never told (its renderer gone, a machine too busy to draw) lets the view go all the same.
    QTimer::singleShot(preparedPageDrawLimitMs, view, [finish] { finish(QStringLiteral("not drawn")); });
    // Published for the prepared page's life at most: a page taken before its first page loaded withdraws it.
    state.firstPage = WebPageScheme::publish(std::move(firstPage), page);
    view->show();
    page->load(state.firstPage);
}

QWebEnginePage *WebViewFactory::makePage(PageKind kind, QObject *parent)
{
    prepared().anyPageMade = true;
    auto *page = new FactoryPage(profile(), parent);
    configure(page, kind);
    return page;
}

QWebEngineView *WebViewFactory::makeView(PageKind kind, QWidget *parent)
{
    QElapsedTimer clock;
    clock.start();
    prepared().anyPageMade = true;
    QWebEngineView *view = takePrepared(parent);
    if (view) {
        configure(view->page(), kind);
    } else {
        view = new QWebEngineView(parent);
        view->setPage(makePage(kind, view));
    }
    Logger::info(QStringLiteral("WebViewFactory: view made in %1 ms").arg(clock.elapsed()));
    // The view's whole area is drawn again once its page is in: a window sometimes took a page's first frames
    // without putting them on the screen, and showed only what a widget over the view had covered.
    QObject::connect(view, &QWebEngineView::loadFinished, view, [view] { view->update(); });
    return view;
}
