#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class DocumentFolder;
class QObject;
class QWebEngineProfile;

// The private URL scheme of our own pages. Generated pages are published here and served by an unguessable id
// ("tobrel-page://page/<id>", its own scripts at "tobrel-page://page/<id>/<name>"), so no page goes through setHtml (which stops at 2 MB) or a file; our page scripts
// are served from the program's resources ("tobrel-page://script/<name>" from ":/web/scripts/<name>"; Prism's
// grammars, "script/prism/components/…", from this library's copy under ":/web/prism/components").
// registerScheme() must run before the QApplication is made; everything else is main-thread only.
class WebPageScheme {
public:
    WebPageScheme() = delete;

    static constexpr const char *name = "tobrel-page";

    // Declares the scheme to WebEngine. Call once, before the QApplication exists.
    static void registerScheme();
    // Serves the scheme in the profile (the web-view factory does this for its profile).
    static void install(QWebEngineProfile *profile);

    // A page and scripts of its own it loads, each served under the page's address ("<page>/<name>", a plain name).
    // A page of a local document also serves the pictures of its folder (DocumentFolder) under
    // "<page>/files/<path below the folder>": read-only, pictures only. `address`, when set, is where the page is
    // published (made by newAddress(), so that the page's own text can name its files).
    struct Page {
        Page() = default;
        Page(QByteArray html, QHash<QString, QByteArray> scripts)
            : html(std::move(html))
            , scripts(std::move(scripts))
        {
        }
        QByteArray html;
        QHash<QString, QByteArray> scripts;
        // Answers made when the page asks for them, for a name not in `scripts` (the full address is passed, query
        // included); nothing is "not found". Called on the main thread while the page is published. The page reads
        // them with XMLHttpRequest: the scheme takes requests of its own origin only.
        struct Answer {
            QByteArray type;
            QByteArray body;
        };
        std::function<std::optional<Answer>(const QString &name, const QUrl &url)> answer;
        std::shared_ptr<const DocumentFolder> folder;
        // The local document the page shows (an absolute path): where the links its user clicks start from.
        QString document;
        QUrl address;
        // Called once, on the main thread, when the page says its first contentful paint is out: it asks
        // "<page>/painted" (paintedScript does so). A page that never paints (or says nothing) never calls it.
        std::function<void()> painted;
    };
    // A fresh page address, not yet published.
    static QUrl newAddress();
    // The address of a file below a page's folder, "<page>/files/<relative path>".
    static QUrl fileUrl(const QUrl &pageUrl, const QString &relativePath);
    // Whether the address is one of a page's files ("<page>/files/…").
    static bool isFileUrl(const QUrl &url);
    // The local file a published page's file address names, when it exists below the page's folder.
    static std::optional<QString> localFile(const QUrl &url);

    // A link the user clicks in a local document's page reaches the program as "<page>/link?to=<href as written>"
    // (the page's script sends it so: the engine would resolve a relative href against the page's own address, and
    // one that climbs out of the document's folder would lose its way). Whether an address is one.
    static bool isLinkUrl(const QUrl &url);
    // The local path such an address names, from the page's document, whether or not anything is there; nothing for
    // a page without a local document or an href that names no local path.
    static std::optional<QString> linkedPath(const QUrl &url);
    // The local path an href written in the document at `documentPath` names: a relative one from the document's
    // folder, an absolute path or a file: URL as it stands (query and fragment dropped, percent-escapes decoded);
    // nothing for an address with another scheme, an in-page link or an empty one.
    static std::optional<QString> linkTarget(const QString &documentPath, const QString &href);

    // Holds an address (from newAddress()) for a page still being made: a view can start loading it at once, and
    // the request waits until a page is published there (then it gets the page) or the address is withdrawn (then
    // it fails). The engine meanwhile starts the page's renderer.
    static void reserve(const QUrl &address);
    // Starts answering a reserved address with the beginning of its page (`start.html`; `start.address` is the
    // address): the view's request gets those bytes now and the rest once the whole page is published there, which
    // must begin with the same bytes. Meanwhile the start's folder and `painted` serve the page. Nothing for an
    // address not waiting for its page. A rest published before the start has said it is painted waits for that, at
    // most restHoldLimit ms (it counts as published meanwhile), so the first screen is drawn before the renderer
    // takes in the rest.
    static void publishStart(Page start);
    static constexpr int restHoldLimit = 400;
    // Publishes a page; it is served until withdrawn or until `owner` (when given) is destroyed.
    static QUrl publish(const QByteArray &html, QObject *owner = nullptr);
    static QUrl publish(Page page, QObject *owner = nullptr);
    static void withdraw(const QUrl &pageUrl);
    // Whether a whole page is published there (a page whose start only is out is not yet).
    static bool isPublished(const QUrl &pageUrl);

    // The script a page loads (async, early in its head) to say when its first contentful paint is out.
    static constexpr const char *paintedScript = "page-painted.js";
    // The address of one of our page scripts or style sheets, e.g. scriptUrl("marked.umd.js").
    static QUrl scriptUrl(const QString &name);
    // "tobrel-page:" as a CSP source expression.
    static QString cspSource();
};
