#pragma once

#include "Web/WebPageScheme.h"

#include <QSize>
#include <QWebEnginePage>

#include <functional>

class QObject;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;

// Makes every web view and page of the program, all in one off-the-record profile that serves our page scheme.
// The first call starts WebEngine; nothing does so at launch: the program calls prepare() once it is idle after
// launch, so that the first page a user waits for finds the engine started and a page ready. Main thread.
class WebViewFactory {
public:
    WebViewFactory() = delete;

    enum class PageKind {
        // Our generated pages (markdown, code, sign-in) served by the page scheme: no file access at all.
        generated,
        // Pages from the web and documents the user opened by address: no file access either.
        web,
        // The media player page, a local file that plays a local file: the one kind with local file access.
        mediaFile,
    };

    static QWebEngineProfile *profile();
    // Called once, on the main thread, just before the first profile is made: where WebEngine is started when it is
    // loaded after the application (its GL context shared with the toolkit's takes a good part of a second).
    static void setBeforeFirstProfile(std::function<void()> start);
    // Makes the web engine ready ahead of the first page a user waits for: the engine started, the profile made, and
    // a page made in it whose first page, `firstPage`, is loaded and drawn by a view that is never shown on the
    // screen. The view then hides and keeps the page, its renderer up (its scripts compiled, the pages' fonts and
    // style read, a frame drawn), until the next makeView() takes both instead of making them: the page comes
    // without its first page (no longer served) and without its history. A page never moves to another view. `ready`, when given, is called once the first page
    // is drawn (or failed, or never said so within preparedPageDrawLimitMs), unless a view took the page before.
    // Once; nothing when a page was made before. The engine's start holds the main thread for what it takes (tens to
    // hundreds of milliseconds): call it when the program is idle.
    static void prepare(WebPageScheme::Page firstPage, std::function<void()> ready = {});
    // The size the prepared page is first drawn at: the content panel's page for a document.
    static constexpr QSize preparedPageSize{720, 748};
    // A guard only: how long the off-screen view waits at most for its first page to say it is drawn.
    static constexpr int preparedPageDrawLimitMs = 30000;
    static QWebEnginePage *makePage(PageKind kind, QObject *parent = nullptr);
    static QWebEngineView *makeView(PageKind kind, QWidget *parent = nullptr);
    // Applies the kind's settings to a page made elsewhere in the profile. A page made here also takes the kind's
    // navigation rule (navigationFor).
    static void configure(QWebEnginePage *page, PageKind kind);

    // What a page of a kind does with a navigation it is asked for. Our generated pages never navigate away: they
    // load only their own page-scheme address, a link the user clicks to an http(s) address goes to the user's
    // browser instead, and one to a file beside a local document (a page's "files/" address that names an existing
    // file below its folder, or a "link" address its script sends a clicked local link to, wherever the path lies)
    // goes to the page's file opener; anything else is refused, a script's navigation to a file too. Pages of the
    // other kinds navigate as a browser does.
    enum class Navigation { allow, refuse, openInBrowser, openLocalFile };
    static Navigation navigationFor(PageKind kind, const QUrl &url, QWebEnginePage::NavigationType type,
                                    bool isMainFrame);
    // Where a page made here sends the links navigationFor() gives to the browser, and the local files a click
    // names (as a path); without them they are refused.
    static void setLinkOpener(QWebEnginePage *page, std::function<void(const QUrl &)> openLink,
                              std::function<void(const QString &)> openLocalFile = {});
};
