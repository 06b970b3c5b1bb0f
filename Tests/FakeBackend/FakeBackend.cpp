#include "FakeBackend/FakeBackend.h"

#include <QCryptographicHash>
#include <QHash>
#include <QHostAddress>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

FakeBackend::Response FakeBackend::Response::json(const QByteArray &body, int status)
{
    Response response;
    response.status = status;
    response.body = body;
    return response;
}

FakeBackend::Response FakeBackend::Response::text(const QByteArray &body, int status)
{
    Response response;
    response.status = status;
    response.contentType = "text/plain; charset=utf-8";
    response.body = body;
    return response;
}

// Lives on the server thread: parses requests (one per connection read; keep-alive is honoured) and writes answers.
struct FakeBackend::Server : QTcpServer {
    FakeBackend *owner = nullptr;

    // A large body on its way in: hashed chunk by chunk, only its head kept.
    struct Streamed {
        Request request;
        qint64 length = 0;
        qint64 received = 0;
        qint64 fileStart = -1;
        qint64 fileEnd = 0;
        qint64 hashedUpTo = 0;
        qint64 cutAfter = -1; // reset the connection once this much of the body has arrived
        QCryptographicHash hash{QCryptographicHash::Sha256};
    };
    static constexpr qsizetype keptHead = 64 * 1024;
    QHash<QTcpSocket *, std::shared_ptr<Streamed>> streaming;

    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        // Read no further ahead than this: a large upload then waits in the kernel, not in this process.
        socket->setReadBufferSize(1024 * 1024);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { streaming.remove(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    static std::shared_ptr<Streamed> begin(const Request &request, qint64 length)
    {
        auto s = std::make_shared<Streamed>();
        s->request = request;
        s->request.body.clear();
        s->length = length;
        const QByteArray contentType = request.headers.value("content-type");
        const int at = contentType.indexOf("boundary=");
        if (contentType.startsWith("multipart/") && at >= 0) {
            const QByteArray boundary = contentType.mid(at + 9).trimmed();
            s->fileEnd = length - (boundary.size() + 8); // CR LF "--" boundary "--" CR LF
        } else {
            s->fileStart = 0;
            s->fileEnd = length;
        }
        return s;
    }

    static void feed(Streamed &s, const QByteArray &chunk)
    {
        const qint64 start = s.received;
        if (s.request.body.size() < keptHead)
            s.request.body += chunk.left(keptHead - s.request.body.size());
        if (s.fileStart < 0) {
            const int headEnd = s.request.body.indexOf("\r\n\r\n");
            if (headEnd >= 0) {
                s.fileStart = headEnd + 4;
                const qint64 to = qMin<qint64>(s.request.body.size(), s.fileEnd);
                if (to > s.fileStart)
                    s.hash.addData(QByteArrayView(s.request.body).sliced(s.fileStart, to - s.fileStart));
                s.hashedUpTo = qMax(s.fileStart, to);
            }
        }
        if (s.fileStart >= 0) {
            const qint64 from = qMax(start, s.hashedUpTo);
            const qint64 to = qMin(start + chunk.size(), s.fileEnd);
            if (to > from)
                s.hash.addData(QByteArrayView(chunk).sliced(from - start, to - from));
            s.hashedUpTo = qMax(s.hashedUpTo, to);
        }
        s.received += chunk.size();
    }

    void readFrom(QTcpSocket *socket)
    {
        QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        for (;;) {
            if (const std::shared_ptr<Streamed> s = streaming.value(socket)) {
                const qint64 take = qMin<qint64>(s->length - s->received, buffer.size());
                feed(*s, buffer.left(take));
                buffer.remove(0, take);
                if (s->cutAfter >= 0 && s->received >= s->cutAfter && s->received < s->length) {
                    cut(socket);
                    return;
                }
                if (s->received < s->length)
                    break;
                streaming.remove(socket);
                s->request.bodySize = s->length;
                s->request.bodyDigest = s->hash.result();
                answer(socket, owner->handle(s->request), false);
                continue;
            }
            const int headerEnd = buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                break;
            const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            Request request;
            request.method = requestLine.value(0);
            request.target = requestLine.value(1);
            const QUrl target(QString::fromUtf8("http://local" + requestLine.value(1)));
            request.path = target.path(QUrl::FullyDecoded);
            request.query = QUrlQuery(target);
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const int colon = line.indexOf(':');
                if (colon > 0)
                    request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
            const qint64 length = request.headers.value("content-length", "0").toLongLong();
            const std::optional<qint64> cutAfter = length > 0 ? owner->takeBodyCut(request.path) : std::nullopt;
            if (length > owner->streamedBodyThreshold() || cutAfter) {
                request.bodyStreamed = true;
                const std::shared_ptr<Streamed> s = begin(request, length);
                s->cutAfter = cutAfter ? qBound<qint64>(0, *cutAfter, length - 1) : -1;
                streaming.insert(socket, s);
                buffer.remove(0, headerEnd + 4);
                continue;
            }
            if (buffer.size() < headerEnd + 4 + length)
                break;
            request.body = buffer.mid(headerEnd + 4, length);
            request.bodySize = request.body.size();
            const std::shared_ptr<Streamed> whole = begin(request, length);
            feed(*whole, request.body);
            request.bodyDigest = whole->hash.result();
            buffer.remove(0, headerEnd + 4 + length);
            answer(socket, owner->handle(request), request.method == "HEAD");
        }
        socket->setProperty("buffer", buffer);
    }

    // A reset (no lingering), as a dropped network shows to the sender: its next write or read fails.
    void cut(QTcpSocket *socket)
    {
        streaming.remove(socket);
        const struct linger reset{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        socket->abort();
        socket->deleteLater();
        owner->countCutBody();
    }

    void answer(QTcpSocket *socket, const Response &response, bool headOnly)
    {
        auto send = [socket, response, headOnly] {
            if (response.dropConnection) {
                socket->abort();
                return;
            }
            QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                              reasonPhrase(response.status) + "\r\n";
            head += "Content-Type: " + response.contentType + "\r\n";
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            for (const auto &header : response.headers)
                head += header.first + ": " + header.second + "\r\n";
            head += "\r\n";
            socket->write(head);
            if (headOnly)
                return;
            if (response.stallAfterBytes >= 0) {
                socket->write(response.body.left(response.stallAfterBytes));
                return; // the rest never comes
            }
            socket->write(response.body);
        };
        if (response.delayMs > 0)
            QTimer::singleShot(response.delayMs, socket, send);
        else
            send();
    }
};

FakeBackend::FakeBackend() = default;

FakeBackend::~FakeBackend()
{
    stop();
}

void FakeBackend::stop()
{
    if (m_thread && m_thread->isRunning()) {
        QMetaObject::invokeMethod(m_server, [server = m_server] { delete server; }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
    }
}

bool FakeBackend::start(quint16 port)
{
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("FakeBackend"));
    m_thread->start();
    QSemaphore ready;
    bool ok = false;
    auto *anchor = new QObject;
    anchor->moveToThread(m_thread.get());
    QMetaObject::invokeMethod(
        anchor,
        [this, anchor, port, &ready, &ok] {
            m_server = new Server;
            m_server->owner = this;
            ok = m_server->listen(QHostAddress::LocalHost, port);
            m_port = m_server->serverPort();
            delete anchor;
            ready.release();
        },
        Qt::QueuedConnection);
    ready.acquire();
    return ok;
}

QUrl FakeBackend::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

quint16 FakeBackend::port() const
{
    return m_port;
}

void FakeBackend::route(const QByteArray &method, const QString &pathPattern, Handler handler)
{
    QMutexLocker lock(&m_mutex);
    m_routes.append({method, QRegularExpression(QRegularExpression::anchoredPattern(pathPattern)), std::move(handler)});
}

void FakeBackend::setStreamedBodyThreshold(qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    m_streamedBodyThreshold = bytes;
}

qint64 FakeBackend::streamedBodyThreshold() const
{
    QMutexLocker lock(&m_mutex);
    return m_streamedBodyThreshold;
}

QList<FakeBackend::Request> FakeBackend::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

int FakeBackend::requestCount(const QByteArray &method, const QString &path) const
{
    QMutexLocker lock(&m_mutex);
    int count = 0;
    for (const Request &request : m_requests)
        if (request.method == method && request.path == path)
            ++count;
    return count;
}

void FakeBackend::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

void FakeBackend::cutBodies(const QString &path, qint64 afterBytes, int times)
{
    QMutexLocker lock(&m_mutex);
    m_bodyCuts.append(BodyCut{path, afterBytes, times});
}

void FakeBackend::clearBodyCuts()
{
    QMutexLocker lock(&m_mutex);
    m_bodyCuts.clear();
}

int FakeBackend::cutBodyCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_cutBodies;
}

void FakeBackend::countCutBody()
{
    QMutexLocker lock(&m_mutex);
    ++m_cutBodies;
}

std::optional<qint64> FakeBackend::takeBodyCut(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = m_bodyCuts.begin(); it != m_bodyCuts.end(); ++it) {
        if (it->path != path)
            continue;
        const qint64 after = it->afterBytes;
        if (it->times > 0 && --it->times == 0)
            m_bodyCuts.erase(it);
        return after;
    }
    return std::nullopt;
}

FakeBackend::Response FakeBackend::handle(Request request)
{
    Handler handler;
    bool pathKnown = false;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_routes.crbegin(); it != m_routes.crend(); ++it) {
            const QRegularExpressionMatch match = it->pattern.match(request.path);
            if (!match.hasMatch())
                continue;
            pathKnown = true;
            if (it->method != request.method && !(request.method == "HEAD" && it->method == "GET"))
                continue;
            request.match = match;
            handler = it->handler;
            break;
        }
        m_requests.append(request);
    }
    if (handler)
        return handler(request);
    if (pathKnown)
        return Response::json(R"({"success":false,"error":{"message":"Method Not Allowed"}})", 405);
    return Response::json(R"({"success":false,"error":{"message":"Not Found"}})", 404);
}
