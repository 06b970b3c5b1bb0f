#include "Media/NetworkSession.h"

#include "Platform/DiskSpace.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

namespace {

constexpr qint64 readBufferSize = 1024 * 1024;

// Refuses every cookie both ways, like an ephemeral session whose cookie policy is "never".
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

QThread *startThread(const QString &name)
{
    auto *thread = new QThread;
    thread->setObjectName(name);
    thread->start();
    return thread;
}

// One thread with an event loop for every in-memory request of the process; each session keeps its own manager on
// it. Nothing on it touches a file.
QThread *networkThread()
{
    static QThread *thread = [] {
        QThread *t = startThread(QStringLiteral("com.tobrel.media-network"));
        qAddPostRoutine([] {
            thread->quit();
            thread->wait(2000);
        });
        return t;
    }();
    return thread;
}

// The thread of the requests that write their body into a file.
QThread *downloadThread()
{
    static QThread *thread = [] {
        QThread *t = startThread(QStringLiteral("com.tobrel.media-download"));
        qAddPostRoutine([] {
            thread->quit();
            thread->wait(2000);
        });
        return t;
    }();
    return thread;
}

} // namespace

struct NetworkSession::Private {
    int requestTimeoutMs = 0;
    int resourceTimeoutMs = 0;
    QMutex mutex;
    // One per thread, each living on its thread and made there on first use.
    QPointer<QNetworkAccessManager> manager;
    QPointer<QNetworkAccessManager> downloadManager;

    ~Private()
    {
        if (manager)
            manager->deleteLater();
        if (downloadManager)
            downloadManager->deleteLater();
    }

    // Runs on the network thread, or on the download thread for `forDownloads`.
    QNetworkAccessManager *ensureManager(bool forDownloads)
    {
        QMutexLocker lock(&mutex);
        QPointer<QNetworkAccessManager> &slot = forDownloads ? downloadManager : manager;
        if (!slot) {
            slot = new QNetworkAccessManager;
            slot->setCookieJar(new NoCookieJar(slot));
            slot->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        }
        return slot;
    }
};

// The state of one transfer; lives on the network thread.
struct NetworkSession::Transfer {
    std::shared_ptr<NetworkSession::Private> session; // keeps the manager alive while the transfer runs
    NetworkSession::Request request;
    std::function<void(NetworkSession::Response)> completion;
    NetworkSession::Response response;
    QNetworkReply *reply = nullptr;
    std::unique_ptr<QTemporaryFile> file;
    std::unique_ptr<DiskSpace::Budget> budget; // with a file and a reserve
    qint64 received = 0;
    bool finished = false;

    void fail(const QString &text)
    {
        if (response.errorText.isEmpty())
            response.errorText = text;
    }

    void abortWith(const QString &text)
    {
        fail(text);
        if (reply && reply->isRunning())
            reply->abort();
    }

    // Reads what has arrived; stops the transfer once the body passes the limit.
    void drain()
    {
        if (!reply || !response.errorText.isEmpty())
            return;
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty())
            return;
        received += chunk.size();
        if (request.maxBytes >= 0 && received > request.maxBytes) {
            response.tooLarge = true;
            response.data.clear();
            abortWith(QStringLiteral("The response is too large."));
            return;
        }
        if (file) {
            if (budget && !budget->take(chunk.size())) {
                response.diskFull = true;
                abortWith(NetworkSession::diskFullDescription());
                return;
            }
            if (file->write(chunk) != chunk.size())
                abortWith(QStringLiteral("Could not write the download: ") + file->errorString());
        } else {
            response.data.append(chunk);
        }
    }

    void checkDeclaredLength()
    {
        if (!reply || !response.errorText.isEmpty())
            return;
        bool ok = false;
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (!ok)
            return;
        if (request.maxBytes >= 0 && declared > request.maxBytes) {
            response.tooLarge = true;
            abortWith(QStringLiteral("The response is too large."));
        } else if (budget && declared > received && !budget->fits(declared - received)) {
            response.diskFull = true;
            abortWith(NetworkSession::diskFullDescription());
        }
    }

    void finish()
    {
        if (finished)
            return;
        finished = true;
        drain();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid())
            response.status = status.toInt();
        // An HTTP error status is an answer, not a transport failure: the caller judges the status.
        const QNetworkReply::NetworkError error = reply->error();
        const bool httpAnswer = status.isValid() && error >= QNetworkReply::ContentAccessDenied
            && error <= QNetworkReply::UnknownServerError;
        if (error != QNetworkReply::NoError && !httpAnswer)
            fail(reply->errorString());
        if (file) {
            if (response.errorText.isEmpty() && file->flush()) {
                file->setAutoRemove(false);
                response.filePath = file->fileName();
            }
            file.reset(); // closes, and removes the partial file unless it was kept
        }
        if (!response.errorText.isEmpty())
            response.data.clear();
        reply->deleteLater();
        reply = nullptr;
        auto done = std::move(completion);
        NetworkSession::Response result = std::move(response);
        done(std::move(result));
    }
};

NetworkSession::NetworkSession(int requestTimeoutMs, int resourceTimeoutMs)
    : d(std::make_shared<Private>())
{
    d->requestTimeoutMs = requestTimeoutMs;
    d->resourceTimeoutMs = resourceTimeoutMs;
}

NetworkSession::~NetworkSession() = default;

QString NetworkSession::temporaryDownloadTemplate()
{
    return QStringLiteral(".tobrel-partial-XXXXXX.download");
}

bool NetworkSession::isTemporaryDownloadName(const QString &fileName)
{
    static const QRegularExpression shape(QStringLiteral("^\\.tobrel-partial-[A-Za-z0-9]{6}\\.download$"));
    return shape.match(fileName).hasMatch();
}

void NetworkSession::get(const Request &request, std::function<void(Response)> completion)
{
    auto transfer = std::make_shared<Transfer>();
    transfer->session = d;
    transfer->request = request;
    transfer->completion = std::move(completion);
    const bool toFile = !request.downloadFolder.isEmpty();
    QThread *thread = toFile ? downloadThread() : networkThread();
    auto *anchor = new QObject;
    anchor->moveToThread(thread);
    QMetaObject::invokeMethod(anchor, [anchor, transfer] {
        anchor->deleteLater();
        const QString scheme = transfer->request.url.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            transfer->response.errorText = QStringLiteral("unsupported URL");
            auto done = std::move(transfer->completion);
            done(std::move(transfer->response));
            return;
        }
        if (!transfer->request.downloadFolder.isEmpty()) {
            transfer->file = std::make_unique<QTemporaryFile>(
                transfer->request.downloadFolder + QLatin1Char('/') + temporaryDownloadTemplate());
            if (!transfer->file->open()) {
                transfer->response.errorText
                    = QStringLiteral("Could not create the download file: ") + transfer->file->errorString();
                transfer->file.reset();
                auto done = std::move(transfer->completion);
                done(std::move(transfer->response));
                return;
            }
            if (transfer->request.keepFreeBytes >= 0)
                transfer->budget = std::make_unique<DiskSpace::Budget>(transfer->request.downloadFolder,
                                                                       transfer->request.keepFreeBytes);
        }
        QNetworkAccessManager *manager = transfer->session->ensureManager(transfer->file != nullptr);
        QNetworkRequest networkRequest(transfer->request.url);
        for (const auto &header : transfer->request.headers)
            networkRequest.setRawHeader(header.first, header.second);
        networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        const int idle = transfer->request.idleTimeoutMs > 0 ? transfer->request.idleTimeoutMs
                                                             : transfer->session->requestTimeoutMs;
        QNetworkReply *reply = manager->get(networkRequest);
        transfer->reply = reply;
        // Qt reads from the socket on a thread of its own; a bounded buffer makes it wait for us, so a size limit
        // stops the transfer near the limit and a slow disk slows the download instead of filling memory.
        reply->setReadBufferSize(readBufferSize);

        // The idle and whole-transfer limits: Qt's transfer time-out would report a plain cancellation, so both are
        // timers of our own that say what happened.
        auto *idleTimer = new QTimer(reply);
        idleTimer->setSingleShot(true);
        idleTimer->start(idle);
        QObject::connect(idleTimer, &QTimer::timeout, reply, [transfer] {
            transfer->response.timedOut = true;
            transfer->abortWith(NetworkSession::timeoutDescription());
        });
        const int total = transfer->request.totalTimeoutMs > 0 ? transfer->request.totalTimeoutMs
                                                               : transfer->session->resourceTimeoutMs;
        if (total > 0) {
            QTimer::singleShot(total, reply, [transfer] {
                transfer->response.timedOut = true;
                transfer->abortWith(NetworkSession::timeoutDescription());
            });
        }
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [transfer, idleTimer, idle] {
            idleTimer->start(idle);
            transfer->checkDeclaredLength();
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [transfer, idleTimer, idle] {
            idleTimer->start(idle);
            transfer->drain();
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [transfer] { transfer->finish(); });
    });
}
