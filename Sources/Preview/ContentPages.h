#pragma once

#include "Web/WebPageScheme.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QObject;

// What a local file was when it was read: its size, modification time and the SHA-256 of its bytes. Save compares
// it with the file as it is now, so that a change another program made meanwhile is never silently written over.
struct FileStamp {
    qint64 size = 0;
    qint64 modifiedNs = 0;
    QByteArray digest;
    bool operator==(const FileStamp &) const = default;
};

// Text of a document as the viewers show it. `failed` holds a short markdown text saying what went wrong;
// `truncated` holds the first textSizeLimit bytes, cut at a character boundary. `notUtf8` is a file (or body) that
// was read but is no UTF-8 text: it holds bytes invalid in UTF-8 or NUL bytes, each shown as U+FFFD (a cut one too,
// its fileSize past the limit). Only `loaded` text may be saved back over its file.
struct TextContent {
    enum class Outcome { loaded, truncated, failed, notUtf8 };
    QString text;
    Outcome outcome = Outcome::loaded;
    // The file as it was read, for a local file read whole.
    std::optional<FileStamp> stamp;
    // The whole file's size in bytes, for a local file (a cut one too).
    qint64 fileSize = 0;
    // The text as UTF-8 when it was read as such (the very bytes read, shared, not a copy); empty otherwise (a text
    // that is not UTF-8 too).
    QByteArray utf8 = {};
};

// The pages and texts every document viewer shares (viewer window, content panel, preview pane, inspector): the
// markdown and code pages, the language names, the subtitle line and the text loader. Stateless. Main thread;
// fetchTextContent reads and downloads elsewhere and answers on the main thread.
class ContentPages {
public:
    ContentPages() = delete;

    // The code page's language identifier for a file's extension (in any letter case); nothing for others.
    static std::optional<QString> languageIdentifier(const QUrl &url);
    // The same for the editable view's highlighter: "markup" is "xml" and "batch" is "dos" there.
    static std::optional<QString> hljsLanguage(const QUrl &url);
    // The whole code page: a header with the language (or TEXT) and the character count, then the code, marked for
    // colouring in that language unless it is longer than the coloured-text limit.
    static QString wrapCodeInHTML(const QString &code, const std::optional<QString> &language);
    // The number of user-perceived characters (grapheme clusters) of a text, as the code page's header counts
    // them. Any thread.
    static qsizetype characterCount(const QString &text);
    // The markdown page of a text. For a local document the page's base is the document's place below its folder
    // (DocumentFolder), so its relative pictures show and its relative links name the files beside it; other
    // addresses are the base as they are. The page holds its first screen already rendered (markdownHtml of the
    // text up to markdownFirstScreenCut), which the page's script replaces with its own rendering of the whole;
    // the text up to markdownLeadCut; the rest, if any, is its script markdownRestScript.
    // `utf8`, when given, is the text as UTF-8 (TextContent::utf8): a long text's page keeps it instead of a copy.
    // `address`, when given, is where the page will be published (one reserved while the text was read). The page
    // says when its first screen is painted (WebPageScheme::Page::painted).
    static WebPageScheme::Page markdownPage(const QString &markdown, const QUrl &documentURL, const QByteArray &utf8 = {},
                                            const QUrl &address = {});
    // The start of a local markdown file's page, made from the file's first bytes alone, for publishing at the
    // reserved `address` while the rest is made (WebPageScheme::publishStart): the bytes markdownPage of the whole
    // text, for the same address, begins with (its head and first screen). Nothing for a short file (its page is
    // made at once anyway) or one whose first screen does not end within those bytes.
    static std::optional<WebPageScheme::Page> markdownPageStart(const QString &path, const QUrl &address);
    // CommonMark with GitHub's tables, strikethrough, autolinks and task lists, as HTML, in cmark-gfm's safe mode:
    // raw HTML is left out and links to anything but web, mail and relative addresses are dropped.
    static QString markdownHtml(QStringView markdown);
    // Where the first screen's text ends: at the first blank line at or past markdownFirstScreenChars characters.
    static qsizetype markdownFirstScreenCut(const QString &markdown);
    static constexpr qsizetype markdownFirstScreenChars = 8 * 1024;
    // Where the markdown page cuts the text: after the first line feed at or past markdownLeadChars characters (the
    // whole text when there is none).
    static qsizetype markdownLeadCut(const QString &markdown);
    static constexpr const char *markdownRestScript = "rest.js";
    // A text longer than this is not handed to its page whole: the page holds its first parts and asks for the
    // others ("<page>/part-<n>") as they come near the view, and asks which parts hold a searched text
    // ("<page>/find?q=<text>"). The published page keeps the one copy of the text, as UTF-8.
    static constexpr qsizetype markdownPartsChars = 3 * 1024 * 1024;
    // The parts of a markdown text: cut before a line that starts a new top-level block after a blank line, never
    // inside fenced code, about markdownPartChars characters each (the first ones smaller, from
    // markdownFirstPartChars); a long list or run of indented blocks is cut at any blank line once its part has
    // grown to eight times that. `starts` holds each part's first index; `lines` each part's count of line feeds.
    struct MarkdownParts {
        QList<qsizetype> starts;
        QList<qsizetype> lines;
        bool endsInFence = false;
    };
    static MarkdownParts markdownParts(QStringView markdown);
    static constexpr qsizetype markdownPartChars = 16384;
    static constexpr qsizetype markdownFirstPartChars = 2048;
    // A JavaScript string literal of the text, quotes included.
    static QString jsStringLiteral(const QString &text);
    // "~/folder · Modified <date>" for a file; the address itself for anything else.
    static QString subtitleString(const QUrl &url);
    // What the address bar loads for a typed text: https:// is added unless the text has an http(s) scheme.
    static std::optional<QUrl> addressURL(const QString &typed);
    // "&", "<" and ">" written as entities, in that order; quotes stay.
    static QString htmlEscaped(const QString &text);

    // Reads a local file (on a worker) or downloads an http(s) address and hands the text to `completion` on the
    // main thread, unless `context` is gone by then. Never fails: a failure is a markdown text saying so.
    // A text only shown, never saved, is read without its stamp (withStamp false): the stamp hashes the whole file,
    // which for a long text is a good part of the wait for its first screen.
    static void fetchTextContent(const QUrl &url, QObject *context, std::function<void(TextContent)> completion,
                                 bool withStamp = true);
    // The blocking read behind fetchTextContent for a local file.
    static TextContent readTextFile(const QString &path, bool withStamp = true);
    // Reads at most maxBytes + 1 bytes of a regular file (never blocking on a FIFO or device), so a caller sees
    // whether it is larger than its limit; nothing when it cannot be read or is no regular file.
    static std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes);
    // The same for bytes as they stand.
    static QString writeFileBytes(const QString &path, const QByteArray &bytes);
    // The file as it is now (nothing when it is gone or cannot be read), and the stamp of given bytes in it.
    static std::optional<FileStamp> fileStamp(const QString &path);
    static std::optional<FileStamp> stampOf(const QString &path, const QByteArray &bytes);

    // The failure texts (markdown) of the loaders.
    static QString couldNotReadText(const QString &path);
    static QString failedToLoadText(const QString &description, const QUrl &url);

    static constexpr qint64 textSizeLimit = 16 * 1024 * 1024;
    // Enough text for the first screen of a markdown page, with room to spare.
    static constexpr qsizetype markdownLeadChars = 32 * 1024;
    // The most of a remote document's body that is read.
    static constexpr int remoteTimeoutMs = 60000;
};
