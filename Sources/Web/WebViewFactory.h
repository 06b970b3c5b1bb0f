#pragma once

#include <QWebEnginePage>

#include <functional>

class QObject;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;

// Makes every web view and page of the program, all in one off-the-record profile that serves our page scheme.
// The first call starts WebEngine; nothing does so at launch. Main thread.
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
