#include "Preview/ContentPages.h"

#include "Core/LanguageService.h"
#include "Media/NetworkSession.h"
#include "Platform/Dispatch.h"
#include "Platform/LargePages.h"
#include "Platform/RegularFile.h"
#include "Platform/SafeFile.h"
#include "Platform/StandardPaths.h"
#include "UI/TextDrawing.h"
#include "UI/LocaleText.h"
#include "UI/PrismTokenizer.h"
#include "Web/ContentSecurityPolicy.h"
#include "Web/DocumentFolder.h"
#include "Web/WebPageScheme.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QDateTime>
#include <QStringDecoder>
#include <QUrlQuery>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QHash<QString, QString> &codeLanguageTable()
{
    static const QHash<QString, QString> table = [] {
        const QList<std::pair<const char *, QStringList>> rows = {
            {"swift", {"swift"}},
            {"python", {"py"}},
            {"javascript", {"js", "mjs", "cjs"}},
            {"typescript", {"ts"}},
            {"tsx", {"tsx"}},
            {"jsx", {"jsx"}},
            {"java", {"java"}},
            {"kotlin", {"kt"}},
            {"c", {"c", "h"}},
            {"cpp", {"cpp", "cc", "cxx", "hpp"}},
            {"ruby", {"rb"}},
            {"go", {"go"}},
            {"rust", {"rs"}},
            {"php", {"php"}},
            {"scss", {"scss", "sass"}},
            {"sql", {"sql"}},
            {"protobuf", {"proto"}},
            {"scala", {"scala"}},
            {"perl", {"pl"}},
            {"haskell", {"hs"}},
            {"fsharp", {"fs"}},
            {"latex", {"tex"}},
            {"astro", {"astro"}},
            {"csharp", {"cs"}},
            {"lua", {"lua"}},
            {"bash", {"sh", "bash"}},
            {"zsh", {"zsh"}},
            {"fish", {"fish"}},
            {"powershell", {"ps1"}},
            {"batch", {"bat", "cmd"}},
            {"json", {"json"}},
            {"xml", {"xml"}},
            {"yaml", {"yaml", "yml"}},
            {"ini", {"ini", "conf", "cfg"}},
            {"toml", {"toml"}},
            {"html", {"html", "htm"}},
            {"css", {"css"}},
            {"less", {"less"}},
            {"graphql", {"graphql", "gql"}},
            {"dart", {"dart"}},
            {"r", {"r"}},
            {"erlang", {"erl"}},
            {"ocaml", {"ml"}},
            {"julia", {"jl"}},
            {"markup", {"vue", "svelte"}},
        };
        QHash<QString, QString> byExtension;
        for (const auto &[identifier, extensions] : rows) {
            for (const QString &extension : extensions)
                byExtension.insert(extension, QString::fromLatin1(identifier));
        }
        return byExtension;
    }();
    return table;
}

QString resourceText(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// Escapes a text for an attribute value or element content, quotes included.
QString attributeEscaped(const QString &text)
{
    QString escaped = ContentPages::htmlEscaped(text);
    escaped.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    escaped.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    return escaped;
}

QString scriptElement(const QString &name)
{
    return QStringLiteral("<script src=\"%1\"></script>")
        .arg(WebPageScheme::scriptUrl(name).toString(QUrl::FullyEncoded));
}

QString pageHeadStart()
{
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n%1\n"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n")
        .arg(ContentSecurityPolicy::metaElement());
}

std::optional<QDateTime> modificationDate(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QFileInfo info(url.toLocalFile());
    if (!info.exists())
        return std::nullopt;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return std::nullopt;
    return modified;
}

TextContent failure(const QString &text)
{
    return {text, TextContent::Outcome::failed, std::nullopt};
}

} // namespace

QString ContentPages::couldNotReadText(const QString &path)
{
    // Refused unopened (a reader would wait on it for ever): that is the reason to give.
    if (RegularFile::isSpecial(path))
        return LanguageService::tr("# Not a regular file\n\nThis is not a regular file (it is a pipe, a socket or a "
                                   "device), so it cannot be opened.\n\nPath: `%@`")
            .replace(QLatin1String("%@"), path);
    return LanguageService::tr("# Could not read file\n\nPath: `%@`").replace(QLatin1String("%@"), path);
}

QString ContentPages::failedToLoadText(const QString &description, const QUrl &url)
{
    QString text = LanguageService::tr("# Failed to load\n\n%@\n\n`%@`");
    const int first = text.indexOf(QLatin1String("%@"));
    if (first >= 0)
        text.replace(first, 2, description);
    const int second = text.indexOf(QLatin1String("%@"), first >= 0 ? first + description.size() : 0);
    if (second >= 0)
        text.replace(second, 2, url.toString(QUrl::FullyEncoded));
    return text;
}

namespace {

// A long text is read and decoded in pieces of this size, each on a thread of its own.
constexpr qsizetype pieceBytes = 4 * 1024 * 1024;

// Runs `work(i)` for every i below `count`, each on a thread of its own, and returns once all are done.
template<typename Work>
void onThreadsEach(qsizetype count, const Work &work)
{
    std::vector<std::thread> threads;
    threads.reserve(size_t(count));
    for (qsizetype i = 0; i < count; i++)
        threads.emplace_back([&work, i] { work(i); });
    for (std::thread &thread : threads)
        thread.join();
}

// A text as decoded from its bytes: `text` holds U+FFFD for every byte that is invalid in UTF-8 (and for a letter
// cut short at the end) and for every NUL byte, which no text file holds; `isText` is false when there was any.
struct Decoded {
    QString text;
    bool isText = true;
};

Decoded decodeUtf8(const QByteArray &bytes)
{
    // The byte order mark is kept, so saving the text writes the same bytes back (a piece of a long text keeps one
    // at its start too: there it is a character of the text). Invalid bytes become U+FFFD, each taking no more room
    // than the byte did.
    const auto flags = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;
    // A NUL is valid UTF-8, but no text file holds one: a view draws it as a missing letter, and the accessibility
    // bus and C strings end at it. It is shown as the other bytes that are no text are; such a text is never saved,
    // so the view's text need not give the NUL back.
    const bool hasNul = QByteArrayView(bytes).contains('\0');
    const auto finished = [hasNul](QString text, bool invalid) {
        if (hasNul)
            text.replace(QChar(u'\0'), QChar::ReplacementCharacter);
        return Decoded{std::move(text), !invalid && !hasNul};
    };
    if (bytes.size() < 2 * pieceBytes) {
        QStringDecoder decoder(QStringDecoder::Utf8, flags);
        QString text = decoder.decode(bytes);
        return finished(std::move(text), decoder.hasError());
    }
    // A long text is decoded in pieces at once, each cut before a lead byte. A piece never gives more UTF-16 units
    // than it has bytes, so each is written where its bytes start, and the pieces are then moved together.
    QList<qsizetype> starts;
    for (qsizetype start = 0; start < bytes.size();) {
        starts.append(start);
        qsizetype end = std::min(bytes.size(), start + pieceBytes);
        while (end < bytes.size() && (quint8(bytes[end]) & 0xC0) == 0x80)
            end++;
        start = end;
    }
    starts.append(bytes.size());
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *units = text.data();
    LargePages::advise(units, text.size() * qsizetype(sizeof(QChar)));
    QList<qsizetype> lengths(starts.size() - 1, 0);
    std::atomic_bool invalid = false;
    onThreadsEach(lengths.size(), [&](qsizetype i) {
        QStringDecoder decoder(QStringDecoder::Utf8, flags);
        const QByteArrayView piece = QByteArrayView(bytes).sliced(starts[i], starts[i + 1] - starts[i]);
        lengths[i] = decoder.appendToBuffer(units + starts[i], piece) - (units + starts[i]);
        if (decoder.hasError())
            invalid = true;
    });
    qsizetype size = lengths[0];
    for (qsizetype i = 1; i < lengths.size(); i++) {
        std::memmove(units + size, units + starts[i], size_t(lengths[i]) * sizeof(QChar));
        size += lengths[i];
    }
    text.truncate(size);
    // Letters of several bytes leave much of the room unused.
    if (size < bytes.size() / 4 * 3)
        text.squeeze();
    return finished(std::move(text), invalid);
}

} // namespace

std::optional<QString> ContentPages::languageIdentifier(const QUrl &url)
{
    const QString name = url.path().section(QLatin1Char('/'), -1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts a hidden name, not an extension.
    if (dot <= 0)
        return std::nullopt;
    const auto it = codeLanguageTable().constFind(name.mid(dot + 1).toLower());
    if (it == codeLanguageTable().constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> ContentPages::hljsLanguage(const QUrl &url)
{
    const std::optional<QString> identifier = languageIdentifier(url);
    if (identifier == QLatin1String("markup"))
        return QStringLiteral("xml");
    if (identifier == QLatin1String("batch"))
        return QStringLiteral("dos");
    return identifier;
}

namespace {

// The text with each character `escape` names (it returns the replacement, or nothing) written as its replacement:
// counted first, then written in one pass. (Replacing one character after another moves the rest of the text again
// for every thousand or so matches, which takes seconds on a text of a few megabytes.)
// `quote`, when given, goes before and after it.
template <typename Escape>
QString escapedText(QStringView text, Escape escape, char16_t quote = 0)
{
    const char16_t *const begin = text.utf16();
    const char16_t *const end = begin + text.size();
    qsizetype size = quote ? 2 : 0;
    for (const char16_t *at = begin; at != end; ++at) {
        const char *replacement = escape(*at);
        size += replacement ? qsizetype(std::strlen(replacement)) : 1;
    }
    if (size == text.size())
        return text.toString();
    QString out(size, Qt::Uninitialized);
    char16_t *to = reinterpret_cast<char16_t *>(out.data());
    if (quote)
        *to++ = quote;
    for (const char16_t *at = begin; at != end; ++at) {
        const char *replacement = escape(*at);
        if (!replacement) {
            *to++ = *at;
            continue;
        }
        while (*replacement)
            *to++ = char16_t(*replacement++);
    }
    if (quote)
        *to = quote;
    return out;
}

const char *htmlEscape(char16_t c)
{
    switch (c) {
    case u'&':
        return "&amp;";
    case u'<':
        return "&lt;";
    case u'>':
        return "&gt;";
    default:
        return nullptr;
    }
}

// A JavaScript string literal of the text, quotes included.
QString jsLiteral(QStringView text)
{
    return escapedText(text, [](char16_t c) {
        switch (c) {
        case u'\\':
            return "\\\\";
        case u'"':
            return "\\\"";
        case u'\n':
            return "\\n";
        case u'\r':
            return "\\r";
        case u'\t':
            return "\\t";
        default:
            return static_cast<const char *>(nullptr);
        }
    }, u'"');
}

} // namespace

QString ContentPages::htmlEscaped(const QString &text)
{
    return escapedText(text, htmlEscape);
}

qsizetype ContentPages::characterCount(const QString &text)
{
    return TextDrawing::characterCount(text);
}

QString ContentPages::wrapCodeInHTML(const QString &code, const std::optional<QString> &language)
{
    static const QString head = pageHeadStart()
        + QStringLiteral("<link rel=\"stylesheet\" href=\"%1\">\n<style>\n%2</style>\n</head>\n<body>\n"
                         "  <div class=\"file-header\"><span>")
              .arg(WebPageScheme::scriptUrl(QStringLiteral("prism/prism-tomorrow.min.css")).toString(QUrl::FullyEncoded),
                   resourceText(QStringLiteral(":/web/pages/code-page.css")));
    static const QString tail = QStringLiteral("</code></pre>\n") + scriptElement(QStringLiteral("prism/prism-core.min.js"))
        + QLatin1Char('\n') + scriptElement(QStringLiteral("prism/prism-autoloader.min.js"))
        + QStringLiteral("\n</body>\n</html>\n");
    // Callers pass raw file extensions too, so the language is escaped wherever it goes.
    const QString label = language ? attributeEscaped(language->toUpper()) : QStringLiteral("TEXT");
    // Above the coloured-text limit the page's script finds no language and leaves the code plain, as every view
    // does; the header still names it.
    const bool colour = language && PrismTokenizer::isWithinColouredTextLimit(code);
    const QString classAttribute
        = colour ? QStringLiteral(" class=\"language-%1\"").arg(attributeEscaped(*language)) : QString();
    return head + label + QStringLiteral("</span><span>") + QString::number(characterCount(code))
        + QStringLiteral(" chars</span></div>\n  <pre><code") + classAttribute + QLatin1Char('>') + htmlEscaped(code)
        + tail;
}

namespace {

bool isLineSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r';
}

// A list item's marker at the start of a line: "-", "*", "+" or up to nine digits and "." or ")", then a space, a
// tab or the line's end.
bool startsListItem(QStringView line)
{
    qsizetype i = 0;
    if (!line.isEmpty() && (line[0] == u'-' || line[0] == u'*' || line[0] == u'+')) {
        i = 1;
    } else {
        while (i < line.size() && i < 9 && line[i].isDigit() && line[i].unicode() < 128)
            i++;
        if (i == 0 || i >= line.size() || (line[i] != u'.' && line[i] != u')'))
            return false;
        i++;
    }
    return i == line.size() || line[i] == u' ' || line[i] == u'\t';
}

struct Fence {
    QChar mark;
    qsizetype length = 0;
    bool onlyMark = false;
};

// The fence a line opens or closes ("```", "~~~~", …): at most three spaces, then three or more of one mark.
std::optional<Fence> fenceAt(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && i < 3 && line[i] == u' ')
        i++;
    if (i >= line.size() || (line[i] != u'`' && line[i] != u'~'))
        return std::nullopt;
    const QChar mark = line[i];
    qsizetype j = i;
    while (j < line.size() && line[j] == mark)
        j++;
    if (j - i < 3)
        return std::nullopt;
    return Fence{mark, j - i, line.mid(j).trimmed().isEmpty()};
}

// Link reference definitions hold for the whole document, so a page rendered in parts renders each with all of
// them (the first ten thousand).
QString referenceDefinitions(QStringView markdown)
{
    if (!markdown.contains(QLatin1String("]:")))
        return {};
    static const QRegularExpression definition(QStringLiteral("^ {0,3}\\[[^\\]\\n]+\\]:[ \\t]*\\S[^\\n]*$"),
                                               QRegularExpression::MultilineOption);
    QStringList found;
    for (auto it = definition.globalMatch(markdown); it.hasNext() && found.size() < 10000;)
        found.append(it.next().captured());
    return found.isEmpty() ? QString() : QStringLiteral("\n\n") + found.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

namespace {

// The page of a long text holds its first parts (enough for the first screen and more), the sizes of all parts (for
// the height each takes before it is rendered), and the document's reference definitions; it asks for every other
// part as "<page>/part-<n>" (the part's text) and for the parts holding a searched text as "<page>/find?q=<text>"
// (their indexes, comma-separated). The published page keeps one copy of the text.
void servePartsOnRequest(WebPageScheme::Page &page, const QString &head, const QString &markdown, const QByteArray &utf8)
{
    const ContentPages::MarkdownParts parts = ContentPages::markdownParts(markdown);
    const qsizetype count = parts.starts.size();
    qsizetype leadParts = 1;
    while (leadParts < count && parts.starts[leadParts] < ContentPages::markdownLeadChars)
        leadParts++;
    const qsizetype leadEnd = leadParts < count ? parts.starts[leadParts] : markdown.size();
    QString sizes;
    sizes.reserve(count * 12);
    for (qsizetype i = 0; i < count; i++) {
        const qsizetype end = i + 1 < count ? parts.starts[i + 1] : markdown.size();
        if (i)
            sizes += QLatin1Char(',');
        sizes += QString::number(end - parts.starts[i]) + QLatin1Char(':') + QString::number(parts.lines[i]);
    }
    // The text's bytes, when it came as such, are searched faster than its letters.
    const bool mayDefine = utf8.isEmpty() ? markdown.contains(QLatin1String("]:")) : QByteArrayView(utf8).contains("]:");
    const QString definitions = mayDefine ? referenceDefinitions(markdown) : QString();
    QString html = head;
    if (!definitions.isEmpty())
        html += QStringLiteral("<pre id=\"definitions\" style=\"display:none\">\n") + escapedText(definitions, htmlEscape)
            + QStringLiteral("</pre>\n");
    html += QStringLiteral("<pre id=\"raw\" data-parts=\"%1\" data-lead-parts=\"%2\"%3 style=\"display:none\">\n")
                .arg(sizes)
                .arg(leadParts)
                .arg(parts.endsInFence ? QStringLiteral(" data-ends-in-fence=\"1\"") : QString())
        + escapedText(QStringView(markdown).left(leadEnd), htmlEscape);
    page.html = html.toUtf8();
    using Answer = WebPageScheme::Page::Answer;
    // The one copy kept is UTF-8, as the parts are served: half the size of the text's own, and the bytes read when
    // the text came as such. It is kept whole, and each part's place in it counted from the text: thousands of
    // appends to a growing copy of tens of megabytes took most of a long document's first screen.
    QByteArray text = utf8.isEmpty() ? markdown.toUtf8() : utf8;
    QList<qsizetype> starts;
    starts.reserve(count);
    qsizetype bytes = 0;
    qsizetype at = 0;
    const ushort *units = markdown.utf16();
    // As many bytes as letters: all of them are ASCII, and each part starts at the same place in both.
    if (text.size() == markdown.size())
        starts = parts.starts;
    for (qsizetype i = starts.size(); i < count; i++) {
        while (at < parts.starts[i]) {
            const ushort unit = units[at++];
            if (unit < 0x80) {
                bytes += 1;
            } else if (unit < 0x800) {
                bytes += 2;
            } else if (QChar::isHighSurrogate(unit) && at < markdown.size() && QChar::isLowSurrogate(units[at])) {
                bytes += 4;
                at++;
            } else {
                bytes += 3; // a lone surrogate is written as the replacement character
            }
        }
        starts.append(bytes);
    }
    page.answer = [text = std::move(text), starts = std::move(starts)](const QString &name,
                                                                      const QUrl &url) -> std::optional<Answer> {
        const auto part = [&](qsizetype index) {
            const qsizetype end = index + 1 < starts.size() ? starts[index + 1] : text.size();
            return QByteArrayView(text).sliced(starts[index], end - starts[index]);
        };
        static const QRegularExpression partName(QStringLiteral("^part-(\\d{1,9})$"));
        if (const QRegularExpressionMatch match = partName.match(name); match.hasMatch()) {
            const qsizetype index = match.captured(1).toLongLong();
            if (index >= starts.size())
                return std::nullopt;
            return Answer{"text/plain; charset=utf-8", part(index).toByteArray()};
        }
        if (name != QLatin1String("find"))
            return std::nullopt;
        const QString query = QUrlQuery(url).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
        QByteArray found;
        for (qsizetype i = 0; !query.isEmpty() && i < starts.size(); i++) {
            if (QString::fromUtf8(part(i)).contains(query, Qt::CaseInsensitive))
                found += (found.isEmpty() ? "" : ",") + QByteArray::number(i);
        }
        return Answer{"text/plain; charset=utf-8", found};
    };
}

} // namespace

namespace {

// The markdown page's start, up to and with its first screen (`markdown` needs to hold the text that far only), and
// where it is published (`page`'s address and folder). A local document's pictures come from its folder through
// the page's own address; its folder's files are never reached as file: addresses.
QString markdownPageHead(WebPageScheme::Page &page, const QString &markdown, const QUrl &documentURL, const QUrl &address)
{
    static const QString style = resourceText(QStringLiteral(":/web/pages/markdown-page.css"));
    page.address = address;
    QUrl base = documentURL;
    if (documentURL.isLocalFile()) {
        base = QUrl();
        const QString path = documentURL.toLocalFile();
        page.document = QFileInfo(path).absoluteFilePath();
        if (std::shared_ptr<DocumentFolder> folder = DocumentFolder::forDocument(path)) {
            if (const std::optional<QString> relative = folder->relativePath(QFileInfo(path).absoluteFilePath())) {
                if (page.address.isEmpty())
                    page.address = WebPageScheme::newAddress();
                base = WebPageScheme::fileUrl(page.address, *relative);
                page.folder = std::move(folder);
            }
        }
    }
    QString head = pageHeadStart() + QStringLiteral("<script async src=\"%1\"></script>\n")
                       .arg(WebPageScheme::scriptUrl(QLatin1String(WebPageScheme::paintedScript)).toString(QUrl::FullyEncoded));
    if (base.isValid() && !base.isEmpty())
        head += QStringLiteral("<base href=\"%1\">\n").arg(attributeEscaped(base.toString(QUrl::FullyEncoded)));
    // The first screen, rendered here, paints while the page's scripts are still loading.
    head += QStringLiteral("<style>\n") + style + QStringLiteral("</style>\n</head>\n<body>\n<div id=\"first-screen\">")
        + ContentPages::markdownHtml(QStringView(markdown).left(ContentPages::markdownFirstScreenCut(markdown)))
        + QStringLiteral("</div>\n");
    return head;
}

} // namespace

std::optional<WebPageScheme::Page> ContentPages::markdownPageStart(const QString &path, const QUrl &address)
{
    // The first screen's text ends at a blank line past markdownFirstScreenChars: looked for in the file's first
    // bytes, up to their last whole line.
    constexpr qint64 startBytes = 64 * 1024;
    std::optional<QByteArray> bytes = readRegularFile(path, startBytes);
    if (!bytes || bytes->size() <= startBytes)
        return std::nullopt;
    const qsizetype lastFeed = bytes->lastIndexOf('\n');
    if (lastFeed < 0)
        return std::nullopt;
    bytes->truncate(lastFeed + 1);
    // A start that is no text is left to the whole page, which is made as it is read.
    const Decoded start = decodeUtf8(*bytes);
    if (!start.isText || start.text.size() <= markdownFirstScreenChars
        || start.text.indexOf(QLatin1String("\n\n"), markdownFirstScreenChars - 1) < 0)
        return std::nullopt;
    WebPageScheme::Page page;
    page.html = markdownPageHead(page, start.text, QUrl::fromLocalFile(path), address).toUtf8();
    return page;
}

WebPageScheme::Page ContentPages::markdownPage(const QString &markdown, const QUrl &documentURL, const QByteArray &utf8,
                                               const QUrl &address)
{
    static const QString tail = QStringLiteral("</pre>\n<div id=\"rendered\"></div>\n")
        + scriptElement(QStringLiteral("marked.umd.js")) + QLatin1Char('\n') + scriptElement(QStringLiteral("purify.min.js"))
        + QLatin1Char('\n') + scriptElement(QStringLiteral("markdown-render.js")) + QStringLiteral("\n</body>\n</html>\n");
    WebPageScheme::Page page;
    // The page holds the first pages of the text, enough for its script's first screen; the rest is a script of the
    // page's own that the page loads once that screen is out. A pre drops a line feed right after its start tag, so
    // one is written there to keep the text's own.
    QString head = markdownPageHead(page, markdown, documentURL, address);
    if (markdown.size() > markdownPartsChars) {
        servePartsOnRequest(page, head, markdown, utf8);
        page.html.append(tail.toUtf8());
        return page;
    }
    const qsizetype cut = markdownLeadCut(markdown);
    const bool more = cut < markdown.size();
    head += QStringLiteral("<pre id=\"raw\"")
        + (more ? QStringLiteral(" data-more=\"") + QLatin1String(markdownRestScript) + QLatin1Char('"') : QString())
        + QStringLiteral(" style=\"display:none\">\n");
    page.html = (head + escapedText(QStringView(markdown).left(cut), htmlEscape) + tail).toUtf8();
    if (more) {
        page.scripts.insert(QLatin1String(markdownRestScript),
                            "document.dispatchEvent(new CustomEvent(\"tobrel-markdown-rest\", {detail: "
                                + jsLiteral(QStringView(markdown).mid(cut)).toUtf8() + "}));\n");
    }
    return page;
}

ContentPages::MarkdownParts ContentPages::markdownParts(QStringView text)
{
    MarkdownParts parts;
    qsizetype partStart = 0;
    qsizetype at = 0;
    qsizetype lines = 0;
    bool previousBlank = false;
    std::optional<Fence> fence;
    while (at < text.size()) {
        const qsizetype feed = text.indexOf(u'\n', at);
        const qsizetype end = feed < 0 ? text.size() : feed;
        const QStringView line = text.mid(at, end - at);
        const QChar first = line.isEmpty() ? QChar() : line[0];
        bool blank = line.isEmpty();
        if (!blank && isLineSpace(first))
            blank = std::all_of(line.begin(), line.end(), isLineSpace);
        const qsizetype target = std::min(markdownPartChars, markdownFirstPartChars << std::min<qsizetype>(parts.starts.size(), 8));
        if (!fence && !blank && previousBlank && at - partStart >= target) {
            const bool clean = !isLineSpace(first) && !startsListItem(line.left(12));
            if (clean || at - partStart >= 8 * target) {
                parts.starts.append(partStart);
                parts.lines.append(lines);
                partStart = at;
                lines = 0;
            }
        }
        if (!blank && (first == u'`' || first == u'~' || first == u' ')) {
            const std::optional<Fence> marker = fenceAt(line);
            if (!fence) {
                if (marker)
                    fence = marker;
            } else if (marker && marker->mark == fence->mark && marker->length >= fence->length && marker->onlyMark) {
                fence.reset();
            }
        }
        if (feed >= 0)
            lines++;
        previousBlank = blank;
        at = end + 1;
    }
    if (partStart < text.size() || parts.starts.isEmpty()) {
        parts.starts.append(partStart);
        parts.lines.append(lines);
    }
    parts.endsInFence = fence.has_value();
    return parts;
}

QString ContentPages::markdownHtml(QStringView markdown)
{
    static const bool registered = [] {
        cmark_gfm_core_extensions_ensure_registered();
        return true;
    }();
    Q_UNUSED(registered);
    // No CMARK_OPT_UNSAFE: raw HTML becomes a comment and javascript:, vbscript:, file: and data: links are emptied.
    const int options = CMARK_OPT_DEFAULT | CMARK_OPT_SAFE | CMARK_OPT_GITHUB_PRE_LANG;
    cmark_parser *parser = cmark_parser_new(options);
    for (const char *name : {"table", "strikethrough", "autolink", "tasklist"}) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    const QByteArray utf8 = markdown.toUtf8();
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node *document = cmark_parser_finish(parser);
    char *html = cmark_render_html(document, options, cmark_parser_get_syntax_extensions(parser));
    const QString result = QString::fromUtf8(html);
    cmark_get_default_mem_allocator()->free(html);
    cmark_node_free(document);
    cmark_parser_free(parser);
    return result;
}

qsizetype ContentPages::markdownFirstScreenCut(const QString &markdown)
{
    if (markdown.size() <= markdownFirstScreenChars)
        return markdown.size();
    const qsizetype blank = markdown.indexOf(QLatin1String("\n\n"), markdownFirstScreenChars - 1);
    return blank < 0 ? qMin(markdown.size(), markdownLeadCut(markdown)) : blank + 1;
}

qsizetype ContentPages::markdownLeadCut(const QString &markdown)
{
    if (markdown.size() <= markdownLeadChars)
        return markdown.size();
    const qsizetype feed = markdown.indexOf(QLatin1Char('\n'), markdownLeadChars - 1);
    return feed < 0 ? markdown.size() : feed + 1;
}

QString ContentPages::jsStringLiteral(const QString &text)
{
    return jsLiteral(text);
}


QString ContentPages::subtitleString(const QUrl &url)
{
    if (!url.isLocalFile())
        return url.toString(QUrl::FullyEncoded);
    QStringList parts;
    const QString path = url.toLocalFile();
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = StandardPaths::tildeAbbreviated(
        slash > 0 ? path.left(slash) : (slash == 0 ? QStringLiteral("/") : QString()), QDir::homePath());
    if (!folder.isEmpty())
        parts.append(folder);
    if (const std::optional<QDateTime> date = modificationDate(url))
        parts.append(LanguageService::tr("Modified ") + LocaleText::mediumDateShortTime(*date, QLocale()));
    return parts.join(QStringLiteral(" · "));
}

std::optional<QUrl> ContentPages::addressURL(const QString &typed)
{
    QString text = typed.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QString lower = text.toLower();
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://")))
        text.prepend(QLatin1String("https://"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QByteArray> ContentPages::readRegularFile(const QString &path, qint64 maxBytes)
{
    // A FIFO, a device or a folder is refused before anything could block on it; a link to a file is followed.
    const RegularFile::Opened opened = RegularFile::open(path);
    if (!opened)
        return std::nullopt;
    // Read into a buffer of the file's size (one more byte tells a file past the limit), advised before its first
    // page is written; a file that changed size meanwhile gives what it holds now, up to that.
    QByteArray bytes(std::min(opened.size, maxBytes) + 1, Qt::Uninitialized);
    LargePages::advise(bytes.data(), bytes.size());
    qsizetype filled = 0;
    // A long file is read in pieces at once: the copy and the first touch of each page of the buffer are most of
    // its time, and they go as fast as there are processors to share them.
    if (const int descriptor = opened.file->handle(); descriptor >= 0 && bytes.size() >= 2 * pieceBytes) {
        const qsizetype whole = bytes.size() - 1;
        QList<qsizetype> got((whole + pieceBytes - 1) / pieceBytes, 0);
        onThreadsEach(got.size(), [&](qsizetype i) {
            const qsizetype start = i * pieceBytes;
            const qsizetype length = std::min(pieceBytes, whole - start);
            while (got[i] < length) {
                const ssize_t n = ::pread(descriptor, bytes.data() + start + got[i], size_t(length - got[i]),
                                          off_t(start + got[i]));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                got[i] += n;
            }
        });
        // Pieces that came whole, in order; the rest (a file that shrank meanwhile) is read on below.
        for (qsizetype i = 0; i < got.size() && filled == i * pieceBytes; i++)
            filled += got[i];
        if (!opened.file->seek(filled))
            return std::nullopt;
    }
    while (filled < bytes.size()) {
        const qint64 got = opened.file->read(bytes.data() + filled, bytes.size() - filled);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += got;
    }
    bytes.truncate(filled);
    // A file that grew, or one that tells no size (as those under /proc), is read on up to the limit.
    if (filled == std::min(opened.size, maxBytes) + 1 && filled <= maxBytes)
        bytes += opened.file->read(maxBytes + 1 - filled);
    if (opened.file->error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

TextContent ContentPages::readTextFile(const QString &path, bool withStamp)
{
    std::optional<QByteArray> bytes = readRegularFile(path, textSizeLimit);
    if (!bytes)
        return failure(couldNotReadText(path));
    bool truncated = false;
    if (bytes->size() > textSizeLimit) {
        truncated = true;
        // Cut before the character that straddles the limit: back up over continuation bytes to its lead byte.
        qsizetype cut = textSizeLimit;
        while (cut > 0 && (quint8(bytes->at(cut)) & 0xC0) == 0x80)
            --cut;
        bytes->truncate(cut);
    }
    Decoded decoded = decodeUtf8(*bytes);
    struct stat status {};
    const qint64 size = ::stat(QFile::encodeName(path).constData(), &status) == 0 ? qint64(status.st_size)
                                                                                 : qint64(bytes->size());
    // Bytes that are no text are shown replaced, so the text is no longer the file: it has no bytes of its own to
    // save and no stamp.
    if (!decoded.isText)
        return {std::move(decoded.text), TextContent::Outcome::notUtf8, std::nullopt, size};
    if (truncated)
        return {std::move(decoded.text), TextContent::Outcome::truncated, std::nullopt, size, *bytes};
    return {std::move(decoded.text), TextContent::Outcome::loaded, withStamp ? stampOf(path, *bytes) : std::nullopt,
            size, *bytes};
}

std::optional<FileStamp> ContentPages::stampOf(const QString &path, const QByteArray &bytes)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileStamp{qint64(bytes.size()), qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
                     QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)};
}

std::optional<FileStamp> ContentPages::fileStamp(const QString &path)
{
    // A file past the limit was never loaded whole, so it cannot equal what was.
    const std::optional<QByteArray> bytes = readRegularFile(path, textSizeLimit);
    if (!bytes)
        return std::nullopt;
    return stampOf(path, *bytes);
}

QString ContentPages::writeFileBytes(const QString &path, const QByteArray &bytes)
{
    // The file keeps its permissions; SafeFile replaces it only once every byte is on the disk.
    const SafeFile::Result result = SafeFile::write(path, bytes, SafeFile::existingMode(path, 0644));
    return result ? QString() : result.error;
}

void ContentPages::fetchTextContent(const QUrl &url, QObject *context, std::function<void(TextContent)> completion,
                                    bool withStamp)
{
    QPointer<QObject> guard(context);
    auto deliver = [guard, completion = std::move(completion)](TextContent content) {
        Dispatch::main([guard, completion, content = std::move(content)] {
            if (guard)
                completion(content);
        });
    };
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        Dispatch::background([path, deliver, withStamp] { deliver(readTextFile(path, withStamp)); });
        return;
    }
    static NetworkSession session(remoteTimeoutMs, 10 * remoteTimeoutMs);
    NetworkSession::Request request;
    request.url = url;
    request.maxBytes = textSizeLimit;
    session.get(request, [url, deliver](NetworkSession::Response response) {
        if (!response.errorText.isEmpty()) {
            deliver(failure(failedToLoadText(response.errorText, url)));
            return;
        }
        // An error page is still an answer: its body is shown like any other.
        // A body that is no UTF-8 text is shown as a local one is, its invalid bytes replaced.
        Decoded decoded = decodeUtf8(response.data);
        deliver({std::move(decoded.text), decoded.isText ? TextContent::Outcome::loaded : TextContent::Outcome::notUtf8,
                 std::nullopt});
    });
}
