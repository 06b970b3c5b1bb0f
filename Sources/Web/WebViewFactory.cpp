#include "Web/WebViewFactory.h"

#include "Web/WebPageScheme.h"

#include <QCoreApplication>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

QWebEngineProfile *WebViewFactory::profile()
{
    static QWebEngineProfile *shared = nullptr;
    if (!shared) {
        // Off the record: nothing of what a page stores outlives the process.
        shared = new QWebEngineProfile(QCoreApplication::instance());
        shared->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        shared->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        WebPageScheme::install(shared);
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
}

QWebEnginePage *WebViewFactory::makePage(PageKind kind, QObject *parent)
{
    auto *page = new QWebEnginePage(profile(), parent);
    configure(page, kind);
    return page;
}

QWebEngineView *WebViewFactory::makeView(PageKind kind, QWidget *parent)
{
    auto *view = new QWebEngineView(parent);
    QWebEnginePage *page = makePage(kind, view);
    view->setPage(page);
    return view;
}
