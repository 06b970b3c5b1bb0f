#pragma once

class QObject;
class QWebEnginePage;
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
    static QWebEnginePage *makePage(PageKind kind, QObject *parent = nullptr);
    static QWebEngineView *makeView(PageKind kind, QWidget *parent = nullptr);
    // Applies the kind's settings to a page made elsewhere in the profile.
    static void configure(QWebEnginePage *page, PageKind kind);
};
