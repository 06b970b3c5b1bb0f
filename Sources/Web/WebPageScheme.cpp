#include "Web/WebPageScheme.h"

#include "Media/DecodeLimiter.h"
#include "Platform/Dispatch.h"
#include "Web/DocumentFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QMimeDatabase>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <utility>

namespace {

const QString pageHost = QStringLiteral("page");
const QString scriptHost = QStringLiteral("script");
const QString filesPart = QStringLiteral("files/");
const QString linkPart = QStringLiteral("link");
// Pictures of pages read and drawn at once.
constexpr int pictureJobLimit = 4;

// Published pages by id. Main thread only: the scheme handler runs there too.
QHash<QString, WebPageScheme::Page> &pages()
{
    static QHash<QString, WebPageScheme::Page> store;
    return store;
}

// Requests for reserved addresses, by id, waiting for their page.
QHash<QString, QList<QPointer<QWebEngineUrlRequestJob>>> &waiting()
{
    static QHash<QString, QList<QPointer<QWebEngineUrlRequestJob>>> store;
    return store;
}

// A page's answer that comes in two goes: its start at once, the rest when the whole page is published. Read by the
// engine as it arrives (readyRead), ended by readChannelFinished.
class StreamedBody : public QIODevice {
public:
    explicit StreamedBody(QObject *parent)
        : QIODevice(parent)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    void append(const QByteArray &bytes)
    {
        m_data += bytes;
        Q_EMIT readyRead();
    }

    void finish()
    {
        m_finished = true;
        Q_EMIT readyRead();
        Q_EMIT readChannelFinished();
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_data.size() - m_at + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_finished && m_at == m_data.size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min<qint64>(maxSize, m_data.size() - m_at);
        if (count <= 0)
            return m_finished ? -1 : 0;
        std::memcpy(data, m_data.constData() + m_at, size_t(count));
        m_at += count;
        if (m_at == m_data.size()) {
            m_data.clear();
            m_at = 0;
        }
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qsizetype m_at = 0;
    bool m_finished = false;
};

// Pages whose start is out and whose rest is still being made, by id: the bytes sent so far and the answers that
// wait for the rest. A rest made before the start has painted is held until it has (or for restHoldLimit): the
// renderer would otherwise take the rest's megabytes in before it makes the start's first frame, and the first
// screen would show only with the whole page (WebPageScheme::restHoldLimit).
struct Stream {
    QByteArray sent;
    QList<QPointer<StreamedBody>> bodies;
    bool painted = false;
    std::optional<QByteArray> heldRest;
};

QHash<QString, Stream> &streams()
{
    static QHash<QString, Stream> store;
    return store;
}

// Sends a stream's rest to the answers waiting for it and ends them.
void finishStream(const QString &id, const QByteArray rest)
{
    for (const QPointer<StreamedBody> &body : streams().take(id).bodies) {
        if (body) {
            body->append(rest);
            body->finish();
        }
    }
}

void replyStreamed(QWebEngineUrlRequestJob *job, Stream &stream)
{
    auto *body = new StreamedBody(job);
    body->append(stream.sent);
    stream.bodies.append(QPointer<StreamedBody>(body));
    job->reply("text/html", body);
}

const QString paintedPart = QStringLiteral("painted");

// The page's id and, for one of its scripts, the script's name.
std::pair<QString, QString> pagePath(const QUrl &url)
{
    if (url.scheme() != QLatin1String(WebPageScheme::name) || url.host() != pageHost)
        return {};
    const QString path = url.path().mid(1);
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return {path, QString()};
    return {path.left(slash), path.mid(slash + 1)};
}

QString pageId(const QUrl &url)
{
    const auto [id, part] = pagePath(url);
    return part.isEmpty() ? id : QString();
}

// 128 random bits from the system's generator: another page cannot guess a published page's address.
QString newPageId()
{
    quint64 bits[2];
    QRandomGenerator::system()->fillRange(bits, 2);
    return QString::number(bits[0], 16).rightJustified(16, QLatin1Char('0'))
        + QString::number(bits[1], 16).rightJustified(16, QLatin1Char('0'));
}

// Maps a script address onto the resource that holds it; empty for anything else. Only plain names are accepted,
// so a path cannot climb out of the script folders.
QString scriptResource(const QString &path)
{
    static const QRegularExpression plain(QStringLiteral("^/([A-Za-z0-9._-]+/)*[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
    if (!plain.match(path).hasMatch() || path.contains(QLatin1String("..")))
        return {};
    if (path.startsWith(QLatin1String("/prism/components/")))
        return QStringLiteral(":/web/prism/components/") + path.mid(18);
    return QStringLiteral(":/web/scripts") + path;
}

QByteArray contentType(const QString &resource)
{
    if (resource.endsWith(QLatin1String(".js")))
        return "text/javascript";
    if (resource.endsWith(QLatin1String(".css")))
        return "text/css";
    return QMimeDatabase().mimeTypeForFile(resource, QMimeDatabase::MatchExtension).name().toLatin1();
}

void reply(QWebEngineUrlRequestJob *job, const QByteArray &type, const QByteArray &body)
{
    auto *buffer = new QBuffer(job);
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    job->reply(type, buffer);
}

class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        if (job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        const QUrl url = job->requestUrl();
        if (url.host() == pageHost) {
            const auto [id, part] = pagePath(url);
            if (part.isEmpty() && streams().contains(id)) {
                replyStreamed(job, streams()[id]);
                return;
            }
            if (part.isEmpty() && waiting().contains(id)) {
                waiting()[id].append(QPointer<QWebEngineUrlRequestJob>(job));
                return;
            }
            if (part == paintedPart && pages().contains(id)) {
                if (streams().contains(id)) {
                    Stream &stream = streams()[id];
                    stream.painted = true;
                    if (stream.heldRest)
                        finishStream(id, *stream.heldRest);
                }
                if (const std::function<void()> painted = std::exchange(pages()[id].painted, {}))
                    painted();
                reply(job, "text/plain", {});
                return;
            }
            const auto it = pages().constFind(id);
            if (it != pages().constEnd() && it->folder && part.startsWith(filesPart)) {
                servePicture(job, it->folder, part.mid(filesPart.size()));
                return;
            }
            if (it != pages().constEnd() && !part.isEmpty() && !it->scripts.contains(part) && it->answer) {
                const std::optional<WebPageScheme::Page::Answer> made = it->answer(part, url);
                if (made)
                    reply(job, made->type, made->body);
                else
                    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
            }
            if (it == pages().constEnd() || (!part.isEmpty() && !it->scripts.contains(part))) {
                job->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
            }
            if (part.isEmpty())
                reply(job, "text/html", it->html);
            else
                reply(job, "text/javascript", it->scripts.value(part));
            return;
        }
        if (url.host() == scriptHost) {
            const QString resource = scriptResource(url.path());
            QFile file(resource);
            if (resource.isEmpty() || !file.open(QIODevice::ReadOnly)) {
                job->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
            }
            reply(job, contentType(resource), file.readAll());
            return;
        }
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    }

private:
    // Read and checked on a worker; the answer goes back on the main thread unless the page gave up on it. A few
    // pictures at a time, whatever the pages name: the others wait without holding a thread of the blocking pool,
    // which also does the program's file reads, git and downloads. A picture whose page gave up before its turn is
    // not read, and a drawing on its long budget is given up with the page.
    static void servePicture(QWebEngineUrlRequestJob *job, std::shared_ptr<const DocumentFolder> folder,
                             const QString &relativePath)
    {
        static const std::shared_ptr<DecodeLimiter> limiter = DecodeLimiter::create(pictureJobLimit);
        QPointer<QWebEngineUrlRequestJob> guard(job);
        auto wanted = std::make_shared<std::atomic_bool>(true);
        QObject::connect(job, &QObject::destroyed, [wanted] { *wanted = false; });
        limiter->submit([guard, wanted, folder = std::move(folder), relativePath] {
            if (!*wanted)
                return;
            DocumentFolder::Picture picture = folder->picture(relativePath, [wanted] { return wanted->load(); });
            Dispatch::main([guard, picture = std::move(picture)] {
                if (!guard)
                    return;
                if (picture.ok())
                    reply(guard, picture.mimeType, picture.bytes);
                else
                    guard->fail(QWebEngineUrlRequestJob::UrlNotFound);
            });
        });
    }

};

} // namespace

void WebPageScheme::registerScheme()
{
    if (QWebEngineUrlScheme::schemeByName(name).name() == name)
        return;
    QWebEngineUrlScheme scheme(name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure, so pages count as a secure context; no local-access or CSP-bypass flags: our pages live under
    // their own content security policy and cannot read files. CORS-enabled so a page can read its own answers with
    // XMLHttpRequest; no answer allows another origin, so no other page can read them.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void WebPageScheme::install(QWebEngineProfile *profile)
{
    if (profile->urlSchemeHandler(name))
        return;
    profile->installUrlSchemeHandler(name, new PageSchemeHandler(profile));
}

QUrl WebPageScheme::publish(const QByteArray &html, QObject *owner)
{
    return publish(Page{html, {}}, owner);
}

QUrl WebPageScheme::newAddress()
{
    QUrl url;
    url.setScheme(QString::fromLatin1(name));
    url.setHost(pageHost);
    url.setPath(QLatin1Char('/') + newPageId());
    return url;
}

QUrl WebPageScheme::fileUrl(const QUrl &pageUrl, const QString &relativePath)
{
    QUrl url = pageUrl;
    url.setPath(pageUrl.path() + QLatin1Char('/') + filesPart + relativePath);
    return url;
}

bool WebPageScheme::isFileUrl(const QUrl &url)
{
    return pagePath(url).second.startsWith(filesPart);
}

std::optional<QString> WebPageScheme::localFile(const QUrl &url)
{
    const auto [id, part] = pagePath(url);
    const auto it = pages().constFind(id);
    if (it == pages().constEnd() || !it->folder || !part.startsWith(filesPart))
        return std::nullopt;
    return it->folder->existingPath(part.mid(filesPart.size()));
}

bool WebPageScheme::isLinkUrl(const QUrl &url)
{
    return pagePath(url).second == linkPart;
}

std::optional<QString> WebPageScheme::linkedPath(const QUrl &url)
{
    const auto [id, part] = pagePath(url);
    const auto it = pages().constFind(id);
    if (part != linkPart || it == pages().constEnd() || it->document.isEmpty())
        return std::nullopt;
    return linkTarget(it->document, QUrlQuery(url).queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded));
}

std::optional<QString> WebPageScheme::linkTarget(const QString &documentPath, const QString &href)
{
    const QUrl link(href.trimmed(), QUrl::TolerantMode);
    if (!link.isValid() || documentPath.isEmpty())
        return std::nullopt;
    QString path;
    if (link.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0) {
        if (!link.host().isEmpty() && link.host() != QLatin1String("localhost"))
            return std::nullopt;
        path = link.path(QUrl::FullyDecoded);
    } else if (link.scheme().isEmpty() && link.authority().isEmpty()) {
        path = link.path(QUrl::FullyDecoded);
    } else {
        return std::nullopt;
    }
    if (path.isEmpty() || path.contains(QChar(0)))
        return std::nullopt;
    if (!QDir::isAbsolutePath(path))
        path = QFileInfo(documentPath).absoluteDir().filePath(path);
    path = QDir::cleanPath(path);
    // The root's parent is the root itself, as the kernel has it; the lexical clean-up keeps the steps above it.
    while (path.startsWith(QLatin1String("/../")))
        path.remove(0, 3);
    return path == QLatin1String("/..") ? QStringLiteral("/") : path;
}

void WebPageScheme::reserve(const QUrl &address)
{
    const QString id = pageId(address);
    if (!id.isEmpty() && !pages().contains(id))
        waiting()[id];
}

QUrl WebPageScheme::publish(Page page, QObject *owner)
{
    QUrl url = page.address;
    if (pageId(url).isEmpty())
        url = newAddress();
    const QString id = pageId(url);
    const QByteArray html = page.html;
    if (streams().contains(id)) {
        // The start went out already: the rest follows it, once the start has painted. A page that has said it is
        // painted says so once.
        Stream &stream = streams()[id];
        if (pages().contains(id) && !pages()[id].painted)
            page.painted = {};
        QByteArray rest = html.startsWith(stream.sent) ? html.mid(stream.sent.size()) : QByteArray();
        if (stream.painted) {
            finishStream(id, rest);
        } else {
            stream.heldRest = std::move(rest);
            QTimer::singleShot(WebPageScheme::restHoldLimit, [id] {
                if (streams().contains(id) && streams()[id].heldRest)
                    finishStream(id, *streams()[id].heldRest);
            });
        }
    }
    pages().insert(id, std::move(page));
    if (owner)
        QObject::connect(owner, &QObject::destroyed, [url] { withdraw(url); });
    for (const QPointer<QWebEngineUrlRequestJob> &job : waiting().take(id)) {
        if (job)
            reply(job, "text/html", html);
    }
    return url;
}

void WebPageScheme::publishStart(Page start)
{
    const QString id = pageId(start.address);
    // Only for an address still waiting for its page.
    if (id.isEmpty() || !waiting().contains(id))
        return;
    Stream &stream = streams()[id];
    stream.sent = start.html;
    pages().insert(id, std::move(start));
    for (const QPointer<QWebEngineUrlRequestJob> &job : waiting().take(id)) {
        if (job)
            replyStreamed(job, stream);
    }
}

void WebPageScheme::withdraw(const QUrl &pageUrl)
{
    const QString id = pageId(pageUrl);
    if (id.isEmpty())
        return;
    for (const QPointer<StreamedBody> &body : streams().take(id).bodies) {
        if (body)
            body->finish();
    }
    pages().remove(id);
    for (const QPointer<QWebEngineUrlRequestJob> &job : waiting().take(id)) {
        if (job)
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    }
}

bool WebPageScheme::isPublished(const QUrl &pageUrl)
{
    const QString id = pageId(pageUrl);
    return !id.isEmpty() && pages().contains(id) && (!streams().contains(id) || streams().value(id).heldRest);
}

QUrl WebPageScheme::scriptUrl(const QString &name)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(WebPageScheme::name));
    url.setHost(scriptHost);
    url.setPath(QLatin1Char('/') + name);
    return url;
}

QString WebPageScheme::cspSource()
{
    return QString::fromLatin1(name) + QLatin1Char(':');
}
