#include "WidgetTasks/WidgetTaskClient.h"

#include "Account/AuthManager.h"
#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Core/Preferences.h"
#include "Media/ImageDecoder.h"
#include "Platform/StandardPaths.h"
#include "Widgets/WidgetSettings.h"
#include "WidgetTasks/WidgetTaskClock.h"
#include "WidgetTasks/WidgetTaskFiles.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <cstring>

#include <unistd.h>

using namespace WidgetTaskProtocol;

namespace {

constexpr qsizetype maximumAnswerInMemory = 16 * 1024 * 1024;

// How Qt 6.4 on Linux reports a connection that the network or the peer dropped in the middle of a request:
// "Connection closed" when it gives up at once; UnknownNetworkError when its own quiet resend of the request meets
// a reset socket; ContentReSendError when the body could not be rewound for that resend. All are worth a new try.
bool isDroppedConnection(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ContentReSendError:
        return true;
    default:
        return false;
    }
}

QString newUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// One request as the client sends it; the body is built afresh for every attempt.
struct HttpRequest {
    enum class Route { directThenSystem, system };
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    std::optional<QString> token; // sent as a bearer token; then only same-origin redirects are followed
    QByteArray body;
    std::function<std::unique_ptr<QIODevice>()> streamedBody;
    int idleTimeoutMs = 60000;
    int totalTimeoutMs = 180000;
    Route route = Route::directThenSystem;
    std::shared_ptr<WidgetTaskFiles::PartialFile> saveTo; // a 2xx body is written here, not kept in memory
};

struct HttpAnswer {
    std::optional<int> status; // none: no complete HTTP answer
    QByteArray body;
    QString mime;
    QString suggestedName;
    std::optional<WidgetTaskError::Transport> failure;
    bool retryable = false; // our time-out, or the connection closed under us
    bool saveFailed = false;
};

// A backend upload body read from disk as it is sent: the part head, the file, the closing boundary. Random
// access, so the network stack can rewind it; nothing of the file is held in memory.
class MultipartFileDevice : public QIODevice {
public:
    MultipartFileDevice(QByteArray head, std::shared_ptr<QFile> file, QByteArray tail)
        : m_head(std::move(head))
        , m_file(std::move(file))
        , m_tail(std::move(tail))
    {
        m_fileSize = m_file ? m_file->size() : 0;
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_head.size() + m_fileSize + m_tail.size(); }
    bool atEnd() const override { return pos() >= size(); }
    qint64 bytesAvailable() const override { return size() - pos(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 position = pos();
        qint64 done = 0;
        while (done < maxSize && position < size()) {
            qint64 n = 0;
            if (position < m_head.size()) {
                n = qMin(maxSize - done, m_head.size() - position);
                std::memcpy(data + done, m_head.constData() + position, size_t(n));
            } else if (position < m_head.size() + m_fileSize) {
                const qint64 offset = position - m_head.size();
                if (!m_file || !m_file->seek(offset))
                    return done > 0 ? done : -1;
                n = m_file->read(data + done, qMin(maxSize - done, m_fileSize - offset));
                if (n <= 0)
                    return done > 0 ? done : -1;
            } else {
                const qint64 offset = position - m_head.size() - m_fileSize;
                n = qMin(maxSize - done, m_tail.size() - offset);
                std::memcpy(data + done, m_tail.constData() + offset, size_t(n));
            }
            done += n;
            position += n;
        }
        return done;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_head;
    std::shared_ptr<QFile> m_file;
    QByteArray m_tail;
    qint64 m_fileSize = 0;
};

QString contentDispositionName(const QByteArray &header)
{
    static const QRegularExpression quoted(QStringLiteral("filename\\s*=\\s*\"([^\"]*)\""));
    static const QRegularExpression bare(QStringLiteral("filename\\s*=\\s*([^;\\s]+)"));
    const QString text = QString::fromUtf8(header);
    QRegularExpressionMatch match = quoted.match(text);
    if (!match.hasMatch())
        match = bare.match(text);
    return match.hasMatch() ? QFileInfo(match.captured(1)).fileName() : QString();
}

QString extensionOf(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? WidgetTaskFiles::safeExtension(name.mid(dot + 1)) : QString();
}

QString mimeExtension(const QString &mime)
{
    if (mime.isEmpty() || mime == QLatin1String("application/octet-stream"))
        return {};
    const QMimeType type = QMimeDatabase().mimeTypeForName(mime);
    return type.isValid() ? WidgetTaskFiles::safeExtension(type.preferredSuffix()) : QString();
}

QString mimeForFile(const QString &path)
{
    static const QMap<QString, QString> known{
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},  {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},   {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")}, {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")}, {QStringLiteral("heif"), QStringLiteral("image/heif")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},   {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
    };
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix.isEmpty())
        return QStringLiteral("application/octet-stream");
    if (known.contains(suffix))
        return known.value(suffix);
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("x.") + suffix);
    return types.isEmpty() ? QStringLiteral("application/octet-stream") : types.first().name();
}

const QSet<QString> &imageHostTypes()
{
    static const QSet<QString> types{QStringLiteral("image/jpeg"), QStringLiteral("image/png"),
                                     QStringLiteral("image/gif"), QStringLiteral("image/webp"),
                                     QStringLiteral("image/bmp")};
    return types;
}

// The bytes and type the image host takes: its five types as they are, HEIC and HEIF as PNG.
std::optional<QPair<QByteArray, QString>> imageHostImage(const QByteArray &data, const QString &mime)
{
    if (imageHostTypes().contains(mime))
        return qMakePair(data, mime);
    if (mime != QLatin1String("image/heic") && mime != QLatin1String("image/heif"))
        return std::nullopt;
    const std::optional<QImage> image = ImageDecoder::decodeSingle(ImageDecoder::Source::bytes(data), std::nullopt);
    if (!image || image->isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(*image))
        return std::nullopt;
    return qMakePair(png, QStringLiteral("image/png"));
}

WidgetTaskError transportError(const HttpAnswer &answer)
{
    return WidgetTaskError::transport(answer.failure.value_or(WidgetTaskError::Transport::other));
}

// The task endpoints' answer: decoded, or the transport failure when no HTTP answer came.
WidgetTaskResult<TaskEnvelope> taskEnvelope(const HttpAnswer &answer)
{
    return answer.status ? decodeTaskEnvelope(answer.status, answer.body)
                         : WidgetTaskResult<TaskEnvelope>::failure(transportError(answer));
}

// The address a finished task's result is fetched from: its single address, else the first item's that names a
// fetchable one.
std::optional<QUrl> resultAddress(const WidgetPollStep &step)
{
    if (step.resultURL)
        return step.resultURL;
    for (const TaskArtifact &artifact : step.artifacts) {
        const QUrl url(artifact.url.value_or(QString()), QUrl::StrictMode);
        if (artifact.url && isFetchableURL(url))
            return url;
    }
    return std::nullopt;
}

// A failed download: no complete answer, a status outside 2xx, or the file could not be written.
std::optional<WidgetTaskError> downloadFailure(const HttpAnswer &answer)
{
    if (answer.saveFailed)
        return WidgetTaskError::file(LanguageService::tr("Could not write the file"));
    if (!answer.status)
        return transportError(answer);
    if (*answer.status < 200 || *answer.status > 299)
        return WidgetTaskError::request(*answer.status);
    return std::nullopt;
}

} // namespace

WidgetTaskClient::Configuration WidgetTaskClient::Configuration::standard()
{
    Configuration configuration;
    configuration.serviceBase = QUrl(Preferences::shared().serviceBaseURL());
    const WidgetSettings &settings = WidgetSettings::shared();
    configuration.countryLookupBase = QUrl(settings.countryLookupURL());
    configuration.imageHostBase = QUrl(settings.imageHostURL());
    configuration.imageHostDomain = settings.imageHostDomain();
    configuration.imageHostCDNDomain = settings.imageHostCDNDomain();
    configuration.downloads = StandardPaths::downloads();
    const QString temporary = StandardPaths::privateTemporaryFolder();
    if (!temporary.isEmpty())
        configuration.clipboardFolder = QDir(temporary).filePath(QStringLiteral("TobrelClipboard"));
    return configuration;
}

struct RunState {
    WidgetTaskClient::RunRequest request;
    QList<QUrl> media;
    QString token;
    std::shared_ptr<WidgetTaskCancellation> cancellation;
    WidgetTaskClient::Callbacks callbacks;
    QString country;
    UploadConfig config;
    QStringList uploaded;
    std::optional<QString> mask;
    bool finished = false;

    bool cancelled() const { return cancellation && cancellation->isCancelled(); }
    void complete(const WidgetTaskResult<WidgetTaskOutput> &result)
    {
        if (finished)
            return;
        finished = true;
        if (callbacks.completion)
            callbacks.completion(result);
    }
    void fail(const WidgetTaskError &error) { complete(WidgetTaskResult<WidgetTaskOutput>::failure(error)); }
    void progress(WidgetTaskPhase phase, qint64 value)
    {
        if (callbacks.progress)
            callbacks.progress(phase, value);
    }
    void queue(const std::optional<WidgetQueueInfo> &info)
    {
        if (callbacks.queue)
            callbacks.queue(info);
    }
    void resultReady(const std::optional<QUrl> &address)
    {
        if (callbacks.resultReady)
            callbacks.resultReady(address);
    }
};
using Run = std::shared_ptr<RunState>;

struct WidgetTaskClient::Private : std::enable_shared_from_this<WidgetTaskClient::Private> {
    Configuration configuration;
    AuthManager &account;
    WidgetTaskClock &clock;
    QUrl apiBase;
    std::function<void(const QString &)> priceChanged;

    std::unique_ptr<QThread> thread;
    QObject *worker = nullptr; // lives on the thread; parent of the two network managers
    QNetworkAccessManager *direct = nullptr;
    QNetworkAccessManager *system = nullptr;

    Private(Configuration c, AuthManager &a, WidgetTaskClock &k)
        : configuration(std::move(c))
        , account(a)
        , clock(k)
    {
    }

    std::weak_ptr<Private> weak() { return weak_from_this(); }

    // Runs `work` on the network thread while the client exists.
    void onWorker(std::function<void(Private &)> work)
    {
        QMetaObject::invokeMethod(
            worker,
            [weak = weak(), work = std::move(work)] {
                if (auto self = weak.lock())
                    work(*self);
            },
            Qt::QueuedConnection);
    }
    void after(double seconds, std::function<void(Private &)> work)
    {
        clock.after(seconds, worker, [weak = weak(), work = std::move(work)] {
            if (auto self = weak.lock())
                work(*self);
        });
    }

    QUrl endpoint(const QString &path) const
    {
        if (apiBase.isEmpty())
            return {};
        return QUrl::fromEncoded(apiBase.toEncoded() + '/' + path.toUtf8());
    }

    QUrl taskURL(const QString &taskID) const
    {
        if (apiBase.isEmpty() || taskID.isEmpty() || taskID == QLatin1String(".") || taskID == QLatin1String(".."))
            return {};
        return QUrl::fromEncoded(apiBase.toEncoded() + "/tasks/" + QUrl::toPercentEncoding(taskID));
    }

    std::optional<QString> sessionToken()
    {
        const std::optional<AuthSession> session = account.currentSession();
        return session ? std::optional<QString>(session->token) : std::nullopt;
    }

    HttpRequest apiRequest(const QUrl &url, const std::optional<QString> &token) const
    {
        HttpRequest request;
        request.url = url;
        request.token = token;
        request.idleTimeoutMs = configuration.requestIdleTimeoutMs;
        request.totalTimeoutMs = configuration.requestTotalTimeoutMs;
        return request;
    }

    // -- transport ---------------------------------------------------------------------------------------------

    void sendOnce(QNetworkAccessManager *network, const HttpRequest &spec, std::function<void(HttpAnswer)> done)
    {
        if (!spec.url.isValid() || spec.url.isEmpty()) {
            HttpAnswer answer;
            answer.failure = WidgetTaskError::Transport::cannotConnect;
            done(answer);
            return;
        }
        QNetworkRequest request(spec.url);
        for (const auto &header : spec.headers)
            request.setRawHeader(header.first, header.second);
        if (spec.token)
            request.setRawHeader("Authorization", "Bearer " + spec.token->toUtf8());
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             spec.token ? QNetworkRequest::SameOriginRedirectPolicy
                                        : QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        QNetworkReply *reply = nullptr;
        if (spec.streamedBody) {
            std::unique_ptr<QIODevice> device = spec.streamedBody();
            request.setHeader(QNetworkRequest::ContentLengthHeader, device->size());
            reply = network->sendCustomRequest(request, spec.method, device.get());
            device.release()->setParent(reply);
        } else if (!spec.body.isEmpty() || spec.method == "POST") {
            reply = network->sendCustomRequest(request, spec.method, spec.body);
        } else {
            reply = network->sendCustomRequest(request, spec.method);
        }

        struct ReplyState {
            bool timedOut = false;
            bool saveFailed = false;
            bool tooLarge = false;
            QByteArray body;
        };
        // Qt's reading thread waits for us past this much, so an answer never piles up in memory unread.
        reply->setReadBufferSize(1024 * 1024);
        auto state = std::make_shared<ReplyState>();
        auto *idle = new QTimer(reply);
        idle->setSingleShot(true);
        auto *total = new QTimer(reply);
        total->setSingleShot(true);
        const auto expire = [reply, state] {
            state->timedOut = true;
            reply->abort();
        };
        QObject::connect(idle, &QTimer::timeout, reply, expire);
        QObject::connect(total, &QTimer::timeout, reply, expire);
        idle->start(spec.idleTimeoutMs);
        total->start(spec.totalTimeoutMs);
        const int idleMs = spec.idleTimeoutMs;
        const auto moving = [idle, idleMs](qint64, qint64) { idle->start(idleMs); };
        QObject::connect(reply, &QNetworkReply::uploadProgress, idle, moving);
        QObject::connect(reply, &QNetworkReply::downloadProgress, idle, moving);
        std::shared_ptr<WidgetTaskFiles::PartialFile> saveTo = spec.saveTo;
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, saveTo] {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            const bool ok = status.isValid() && status.toInt() >= 200 && status.toInt() <= 299;
            const QByteArray chunk = reply->readAll();
            if (saveTo && ok) {
                if (!state->saveFailed && !saveTo->write(chunk)) {
                    state->saveFailed = true;
                    reply->abort();
                }
            } else if (state->tooLarge) {
                return;
            } else if (state->body.size() + chunk.size() <= maximumAnswerInMemory) {
                state->body += chunk;
            } else {
                // Past the cap nothing more is read: the answer is given up (and reads as an empty one).
                state->tooLarge = true;
                state->body.clear();
                reply->abort();
            }
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, state, done = std::move(done)] {
            reply->deleteLater();
            HttpAnswer answer;
            const QByteArray rest = reply->readAll();
            if (!state->tooLarge && state->body.size() + rest.size() <= maximumAnswerInMemory)
                state->body += rest;
            const QNetworkReply::NetworkError error = reply->error();
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // An answer too large to read is still an answer: its status stands, its body is empty.
            const bool transportFailed = !state->tooLarge && (state->timedOut ||
                                         (error != QNetworkReply::NoError && error < 200) || !status.isValid());
            answer.saveFailed = state->saveFailed;
            if (transportFailed) {
                if (state->timedOut) {
                    answer.failure = WidgetTaskError::Transport::timedOut;
                    answer.retryable = true;
                } else if (isDroppedConnection(error)) {
                    answer.failure = WidgetTaskError::Transport::connectionLost;
                    answer.retryable = true;
                } else if (error == QNetworkReply::ConnectionRefusedError ||
                           error == QNetworkReply::HostNotFoundError) {
                    answer.failure = WidgetTaskError::Transport::cannotConnect;
                } else if (error == QNetworkReply::TimeoutError) {
                    answer.failure = WidgetTaskError::Transport::timedOut;
                } else {
                    answer.failure = WidgetTaskError::Transport::other;
                }
            } else {
                answer.status = status.toInt();
                answer.body = state->body;
                answer.mime = reply->header(QNetworkRequest::ContentTypeHeader)
                                  .toString()
                                  .section(QLatin1Char(';'), 0, 0)
                                  .trimmed()
                                  .toLower();
                answer.suggestedName = contentDispositionName(reply->rawHeader("Content-Disposition"));
                if (answer.suggestedName.isEmpty())
                    answer.suggestedName = QFileInfo(reply->url().path()).fileName();
            }
            done(answer);
        });
    }

    // The backend's requests go straight to it first; only a failure without any HTTP answer is sent once more
    // through the system's proxy settings.
    void send(const HttpRequest &spec, std::function<void(HttpAnswer)> done)
    {
        if (spec.route == HttpRequest::Route::system) {
            sendOnce(system, spec, std::move(done));
            return;
        }
        sendOnce(direct, spec, [weak = weak(), spec, done = std::move(done)](HttpAnswer answer) {
            auto self = weak.lock();
            if (!self)
                return;
            if (answer.status) {
                done(answer);
                return;
            }
            Logger::warning(QStringLiteral("Direct Tobrel API request failed; trying system network: ") +
                            transportError(answer).errorDescription());
            self->sendOnce(self->system, spec, done);
        });
    }

    // -- the run -----------------------------------------------------------------------------------------------

    void runAuthenticated(const Run &run)
    {
        fetchCountry(run, [weak = weak(), run](const QString &country) {
            auto self = weak.lock();
            if (!self)
                return;
            run->country = country;
            self->fetchUploadConfig(run, [weak, run](const UploadConfig &config) {
                auto self = weak.lock();
                if (!self)
                    return;
                run->config = config;
                if (run->cancelled())
                    return run->fail(WidgetTaskError::cancelled());
                self->uploadMedia(run, 0, [weak, run](const std::optional<WidgetTaskError> &error) {
                    auto self = weak.lock();
                    if (!self)
                        return;
                    if (error)
                        return run->fail(*error);
                    if (run->cancelled())
                        return run->fail(WidgetTaskError::cancelled());
                    const std::optional<QUrl> mask = run->request.input ? run->request.input->maskURL : std::nullopt;
                    if (!mask)
                        return self->submit(run);
                    self->uploadIfNeeded(run, *mask, [weak, run](const WidgetTaskResult<QString> &uploaded) {
                        auto self = weak.lock();
                        if (!self)
                            return;
                        if (!uploaded.ok())
                            return run->fail(*uploaded.error);
                        run->mask = *uploaded.value;
                        self->submit(run);
                    });
                });
            });
        });
    }

    void fetchCountry(const Run &run, std::function<void(const QString &)> done)
    {
        HttpRequest request = apiRequest(endpoint(QStringLiteral("location")), run->token);
        request.idleTimeoutMs = request.totalTimeoutMs = configuration.lookupTimeoutMs;
        send(request, [weak = weak(), done](const HttpAnswer &answer) {
            auto self = weak.lock();
            if (!self)
                return;
            if (const std::optional<QString> location = decodeLocation(answer.status, answer.body))
                return done(*location);
            Logger::warning(QStringLiteral("TobrelService location unavailable; trying ipapi"));
            self->fetchLookupCountry(done);
        });
    }

    void fetchLookupCountry(std::function<void(const QString &)> done)
    {
        const auto unknown = [done] {
            Logger::warning(QStringLiteral("Country lookup unavailable; using R2"));
            done(QStringLiteral("Unknown"));
        };
        const QUrl base = configuration.countryLookupBase;
        if (!isFetchableURL(base))
            return unknown();
        HttpRequest request;
        request.url = base.resolved(QUrl(QStringLiteral("/country/")));
        request.route = HttpRequest::Route::system;
        request.idleTimeoutMs = request.totalTimeoutMs = configuration.lookupTimeoutMs;
        send(request, [done, unknown](const HttpAnswer &answer) {
            if (const std::optional<QString> country = decodeLookupCountry(answer.status, answer.body))
                return done(*country);
            unknown();
        });
    }

    void fetchUploadConfig(const Run &run, std::function<void(const UploadConfig &)> done)
    {
        HttpRequest request = apiRequest(endpoint(QStringLiteral("tobrel_config")), run->token);
        request.idleTimeoutMs = request.totalTimeoutMs = configuration.lookupTimeoutMs;
        send(request, [done](const HttpAnswer &answer) {
            if (const std::optional<UploadConfig> config = decodeUploadConfig(answer.status, answer.body))
                return done(*config);
            Logger::warning(QStringLiteral("Widget upload config unavailable; using R2"));
            done(UploadConfig{});
        });
    }

    void uploadMedia(const Run &run, int index, std::function<void(const std::optional<WidgetTaskError> &)> done)
    {
        if (index >= run->media.size())
            return done(std::nullopt);
        uploadIfNeeded(run, run->media.at(index), [weak = weak(), run, index, done](const WidgetTaskResult<QString> &r) {
            auto self = weak.lock();
            if (!self)
                return;
            if (!r.ok())
                return done(r.error);
            run->uploaded.append(*r.value);
            self->uploadMedia(run, index + 1, done);
        });
    }

    void uploadIfNeeded(const Run &run, const QUrl &input, std::function<void(const WidgetTaskResult<QString> &)> done)
    {
        prepareLocalInput(input, [weak = weak(), run, done](const WidgetTaskResult<QString> &prepared) {
            auto self = weak.lock();
            if (!self)
                return;
            if (!prepared.ok())
                return done(prepared);
            self->route(run, *prepared.value, done);
        });
    }

    void route(const Run &run, const QString &path, std::function<void(const WidgetTaskResult<QString> &)> done)
    {
        const auto opened = WidgetTaskFiles::openRegularFile(path);
        if (!opened.ok())
            return done(WidgetTaskResult<QString>::failure(*opened.error));
        const QString mime = mimeForFile(path);
        const QString fileName = QFileInfo(path).fileName();
        const QString routingLog = QStringLiteral("Widget upload using R2 (country: ") + run->country +
                                   QStringLiteral(", location routing: ") +
                                   (run->config.locationBasedUpload ? QStringLiteral("true") : QStringLiteral("false")) +
                                   QStringLiteral(")");
        if (!run->config.locationBasedUpload || !isImageHostCountry(run->country) ||
            !mime.startsWith(QLatin1String("image/"))) {
            Logger::info(routingLog);
            return uploadToService(run, path, mime, fileName, done);
        }
        const QString key = run->config.freeimageKey.value_or(QString()).trimmed();
        if (key.isEmpty()) {
            Logger::warning(QStringLiteral("Freeimage API key missing from config; falling back to R2"));
            return uploadToService(run, path, mime, fileName, done);
        }
        // Only the image-host attempt holds an image in memory; the backend route streams from disk.
        const QByteArray bytes = (*opened.value)->readAll();
        const std::optional<QPair<QByteArray, QString>> image = imageHostImage(bytes, mime);
        if (!image || !isFetchableURL(configuration.imageHostBase)) {
            Logger::warning(QStringLiteral("Image cannot be prepared for Freeimage; falling back to R2"));
            return uploadToService(run, path, mime, fileName, done);
        }
        Logger::info(QStringLiteral("Widget upload using Freeimage (country: ") + run->country + QStringLiteral(")"));
        uploadToImageHost(image->first, image->second, key,
                          [weak = weak(), run, path, mime, fileName, done](const WidgetTaskResult<QString> &r) {
                              auto self = weak.lock();
                              if (!self)
                                  return;
                              if (r.ok()) {
                                  Logger::info(QStringLiteral("Widget upload completed via Freeimage"));
                                  return done(r);
                              }
                              Logger::warning(QStringLiteral("Freeimage upload failed; falling back to R2: ") +
                                              r.error->errorDescription());
                              self->uploadToService(run, path, mime, fileName, done);
                          });
    }

    void uploadToImageHost(const QByteArray &image, const QString &mime, const QString &key,
                           std::function<void(const WidgetTaskResult<QString> &)> done)
    {
        const QString boundary = QStringLiteral("FreeimageBoundary-") + newUUID().remove(QLatin1Char('-'));
        HttpRequest request;
        request.method = "POST";
        request.url = configuration.imageHostBase.resolved(QUrl(QStringLiteral("/api/1/upload")));
        request.headers.append({"Content-Type", "multipart/form-data; boundary=" + boundary.toUtf8()});
        request.body = imageHostBody(boundary, key, image, mime);
        request.route = HttpRequest::Route::system;
        request.idleTimeoutMs = qMin(configuration.requestIdleTimeoutMs, configuration.imageHostTimeoutMs);
        request.totalTimeoutMs = configuration.imageHostTimeoutMs;
        const QString own = configuration.imageHostDomain;
        const QString cdn = configuration.imageHostCDNDomain;
        send(request, [done, own, cdn](const HttpAnswer &answer) {
            if (!answer.status)
                return done(WidgetTaskResult<QString>::failure(transportError(answer)));
            done(imageHostURL(*answer.status, answer.body, own, cdn));
        });
    }

    void uploadToService(const Run &run, const QString &path, const QString &mime, const QString &fileName,
                         std::function<void(const WidgetTaskResult<QString> &)> done)
    {
        const QString boundary = QStringLiteral("Boundary-") + newUUID();
        HttpRequest request = apiRequest(endpoint(QStringLiteral("uploads")), run->token);
        request.method = "POST";
        request.headers.append({"Content-Type", "multipart/form-data; boundary=" + boundary.toUtf8()});
        const QByteArray head = uploadHead(boundary, fileName, mime);
        const QByteArray tail = uploadTail(boundary);
        // Every attempt and every resend reads the file again from the start, with the same boundary.
        request.streamedBody = [path, head, tail]() -> std::unique_ptr<QIODevice> {
            const auto file = WidgetTaskFiles::openRegularFile(path);
            return std::make_unique<MultipartFileDevice>(head, file.ok() ? *file.value : nullptr, tail);
        };
        uploadAttempt(request, 0, std::move(done));
    }

    void uploadAttempt(const HttpRequest &request, int attempt,
                       std::function<void(const WidgetTaskResult<QString> &)> done)
    {
        send(request, [weak = weak(), request, attempt, done](const HttpAnswer &answer) {
            auto self = weak.lock();
            if (!self)
                return;
            if (!answer.status && answer.retryable && attempt < 2) {
                self->after(attempt + 1, [request, attempt, done](Private &client) {
                    client.uploadAttempt(request, attempt + 1, done);
                });
                return;
            }
            const WidgetTaskResult<QString> result =
                answer.status ? decodeUploadURL(answer.status, answer.body)
                              : WidgetTaskResult<QString>::failure(transportError(answer));
            if (result.ok())
                Logger::info(QStringLiteral("Widget upload completed via R2"));
            else
                Logger::warning(QStringLiteral("R2 upload failed: ") + result.error->errorDescription());
            done(result);
        });
    }

    // Fetches `url` into a new partial file in `folder` (through the system network, no token). `done` gets the
    // complete file and the answer, or why there is none: a transport error, a status outside 2xx, a failed write.
    using Fetched = WidgetTaskResult<std::shared_ptr<WidgetTaskFiles::PartialFile>>;
    void fetchToFile(const QUrl &url, const QString &folder, const QList<QPair<QByteArray, QByteArray>> &headers,
                     std::function<void(const Fetched &, const HttpAnswer &)> done)
    {
        const auto partial = WidgetTaskFiles::PartialFile::create(folder);
        if (!partial.ok())
            return done(Fetched::failure(*partial.error), {});
        HttpRequest request;
        request.url = url;
        request.headers = headers;
        request.route = HttpRequest::Route::system;
        request.idleTimeoutMs = configuration.requestIdleTimeoutMs;
        request.totalTimeoutMs = configuration.requestTotalTimeoutMs;
        request.saveTo = *partial.value;
        const auto file = *partial.value;
        send(request, [file, done](const HttpAnswer &answer) {
            if (const std::optional<WidgetTaskError> failure = downloadFailure(answer)) {
                file->discard();
                return done(Fetched::failure(*failure), answer);
            }
            if (!file->finish()) {
                file->discard();
                return done(Fetched::failure(WidgetTaskError::file(LanguageService::tr("Could not write the file"))),
                            answer);
            }
            done(Fetched::success(file), answer);
        });
    }

    // A remote input becomes a copy in Downloads/Tobrel, a pasted image is copied there, any other local file is
    // used where it is.
    void prepareLocalInput(const QUrl &input, std::function<void(const WidgetTaskResult<QString> &)> done)
    {
        using Result = WidgetTaskResult<QString>;
        if (!input.isLocalFile()) {
            if (!isFetchableURL(input))
                return done(Result::failure(WidgetTaskError::widget()));
            const auto folder = WidgetTaskFiles::resultFolder(configuration.downloads);
            if (!folder.ok())
                return done(Result::failure(*folder.error));
            fetchToFile(input, *folder.value, {{QByteArray("User-Agent"), QByteArray("Tobrel/2.0")}},
                        [input, done](const Fetched &file, const HttpAnswer &answer) {
                            if (!file.ok())
                                return done(Result::failure(*file.error));
                            QString extension = extensionOf(answer.suggestedName);
                            if (extension.isEmpty())
                                extension = extensionOf(QFileInfo(input.path()).fileName());
                            if (extension.isEmpty())
                                extension = QStringLiteral("bin");
                            done((*file.value)->claimExactly(QStringLiteral("input-") + newUUID() + QLatin1Char('.') +
                                                             extension));
                        });
            return;
        }
        const QString path = QDir::cleanPath(input.toLocalFile());
        const QString clipboard = configuration.clipboardFolder.isEmpty()
                                      ? QString()
                                      : QDir::cleanPath(configuration.clipboardFolder) + QLatin1Char('/');
        if (clipboard.isEmpty() || !path.startsWith(clipboard))
            return done(Result::success(path));
        const auto source = WidgetTaskFiles::openRegularFile(path);
        if (!source.ok())
            return done(Result::failure(*source.error));
        const auto folder = WidgetTaskFiles::resultFolder(configuration.downloads);
        if (!folder.ok())
            return done(Result::failure(*folder.error));
        const auto partial = WidgetTaskFiles::PartialFile::create(*folder.value);
        if (!partial.ok())
            return done(Result::failure(*partial.error));
        QFile &from = **source.value;
        while (!from.atEnd()) {
            const QByteArray chunk = from.read(1 << 20);
            if (chunk.isEmpty() || !(*partial.value)->write(chunk))
                return done(Result::failure(WidgetTaskError::file(LanguageService::tr("Could not write the file"))));
        }
        if (!(*partial.value)->finish())
            return done(Result::failure(WidgetTaskError::file(LanguageService::tr("Could not write the file"))));
        QString extension = extensionOf(QFileInfo(path).fileName());
        if (extension.isEmpty())
            extension = QStringLiteral("bin");
        done((*partial.value)->claimExactly(QStringLiteral("input-") + newUUID() + QLatin1Char('.') + extension));
    }

    void submit(const Run &run)
    {
        run->progress(WidgetTaskPhase::submitting, 0);
        const WidgetTaskClient::RunRequest &r = run->request;
        WidgetTaskSubmission submission;
        submission.widgetID = r.widgetID;
        submission.commandID = r.commandID;
        submission.mediaURLs = run->uploaded;
        submission.prompt = r.input ? r.input->prompt : std::nullopt;
        submission.maskURL = run->mask;
        submission.usesMultipleImages = r.input && r.input->usesMultipleImages.value_or(false);
        submission.usesMultipleVideos = r.input && r.input->usesMultipleVideos.value_or(false);
        submission.mediaType = r.mediaKind == MediaInfo::Kind::video ? QStringLiteral("video") : QStringLiteral("image");
        submission.location = run->country;
        submission.expectedCreditCost = r.expectedCreditCost;
        if (submission.mediaURLs.isEmpty())
            return run->fail(WidgetTaskError::invalidInput());

        const QString key = newUUID();
        const QJsonObject body = submissionObject(submission);
        if (!run->callbacks.submitting)
            return sendSubmission(run, key, body);
        run->callbacks.submitting(key, body, [weak = weak(), run, key, body] {
            if (auto self = weak.lock())
                self->onWorker([run, key, body](Private &client) { client.sendSubmission(run, key, body); });
        });
    }

    // The submission with its idempotency key: the service makes (and charges) one task per key, so sending the
    // same key again is safe while an earlier answer is unknown.
    void sendSubmission(const Run &run, const QString &key, const QJsonObject &body)
    {
        HttpRequest request = apiRequest(endpoint(QStringLiteral("tasks")), run->token);
        request.method = "POST";
        request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
        request.headers.append({"Idempotency-Key", key.toLatin1()});
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        send(request, [weak = weak(), run](const HttpAnswer &answer) {
            auto self = weak.lock();
            if (!self)
                return;
            if (!answer.status)
                return run->fail(transportError(answer));
            const WidgetTaskResult<TaskEnvelope> decoded = decodeTaskEnvelope(answer.status, answer.body);
            if (!decoded.ok()) {
                const WidgetTaskError &error = *decoded.error;
                if (error.kind() == WidgetTaskError::Kind::request && error.code() == QLatin1String("price_changed"))
                    self->announcePriceChange(run->request.widgetID);
                if (error.kind() == WidgetTaskError::Kind::request && error.statusCode() == 429)
                    return run->fail(WidgetTaskError::busy());
                return run->fail(error);
            }
            if (!decoded.value->success || !decoded.value->result)
                return run->fail(WidgetTaskError::widget());
            const TaskResult &accepted = *decoded.value->result;
            self->account.refreshAccount();
            if (run->callbacks.submitted)
                run->callbacks.submitted(accepted.taskID);
            std::optional<WidgetQueueInfo> queue;
            if (accepted.queuePosition && *accepted.queuePosition >= 1)
                queue = WidgetQueueInfo{*accepted.queuePosition, accepted.estimatedWaitSeconds};
            run->queue(queue);
            if (run->cancelled()) {
                self->deleteTask(accepted.taskID, run->token);
                return run->fail(WidgetTaskError::cancelled());
            }
            run->progress(WidgetTaskPhase::processing, 0);
            self->poll(run, accepted.taskID, self->clock.now());
        });
    }

    void announcePriceChange(const QString &widgetID)
    {
        if (!priceChanged)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handler = priceChanged, widgetID] { handler(widgetID); },
            Qt::QueuedConnection);
    }

    void poll(const Run &run, const QString &taskID, const QDateTime &started)
    {
        if (run->cancelled())
            return run->fail(WidgetTaskError::cancelled());
        const double elapsed = double(started.msecsTo(clock.now())) / 1000.0;
        if (elapsed > WidgetTaskClient::pollTimeLimitSeconds) {
            deleteTask(taskID, run->token);
            return run->fail(WidgetTaskError::widget());
        }
        const std::optional<QString> token = run->token.isEmpty() ? sessionToken() : std::optional(run->token);
        send(apiRequest(taskURL(taskID), token), [weak = weak(), run, taskID, started](const HttpAnswer &answer) {
            auto self = weak.lock();
            if (!self)
                return;
            const WidgetPollStep step = pollStep(taskEnvelope(answer));
            switch (step.kind) {
            case WidgetPollStep::Kind::running:
                run->progress(WidgetTaskPhase::processing, step.progress);
                run->queue(step.queue);
                [[fallthrough]];
            case WidgetPollStep::Kind::retry:
                self->after(step.delaySeconds,
                            [run, taskID, started](Private &client) { client.poll(run, taskID, started); });
                return;
            case WidgetPollStep::Kind::succeeded:
                run->resultReady(resultAddress(step));
                if (step.resultURL)
                    return run->complete(WidgetTaskResult<WidgetTaskOutput>::success(
                        WidgetTaskOutput::remote(*step.resultURL)));
                return self->prepareResults(run, step.artifacts, taskID);
            case WidgetPollStep::Kind::failed:
                return run->fail(*step.error);
            }
        });
    }

    void deleteTask(const QString &taskID, const std::optional<QString> &token)
    {
        HttpRequest request = apiRequest(taskURL(taskID), token && !token->isEmpty() ? token : sessionToken());
        request.method = "DELETE";
        send(request, [](const HttpAnswer &answer) {
            if (answer.status)
                Logger::info(QStringLiteral("Widget task cancel answered HTTP ") + QString::number(*answer.status));
            else
                Logger::warning(QStringLiteral("Widget task cancel request failed: ") +
                                transportError(answer).errorDescription());
        });
    }

    // -- results -------------------------------------------------------------------------------------------------

    void prepareResults(const Run &run, const QList<TaskArtifact> &artifacts, const QString &taskID)
    {
        if (artifacts.size() == 1 && artifacts.first().type != QLatin1String("text") && artifacts.first().url) {
            const QUrl url(*artifacts.first().url, QUrl::StrictMode);
            if (url.isValid()) {
                if (!isFetchableURL(url))
                    return run->fail(WidgetTaskError::address());
                return run->complete(WidgetTaskResult<WidgetTaskOutput>::success(WidgetTaskOutput::remote(url)));
            }
        }
        const auto root = WidgetTaskFiles::resultFolder(configuration.downloads);
        if (!root.ok())
            return run->fail(*root.error);
        QString prefix = WidgetTaskFiles::safeFolderName(taskID);
        if (prefix.isEmpty())
            prefix = QStringLiteral("task");
        const auto folder = WidgetTaskFiles::makeFolder(*root.value, prefix + QLatin1Char('-') + newUUID());
        if (!folder.ok())
            return run->fail(*folder.error);
        saveArtifact(run, artifacts, *folder.value, 0);
    }

    // A run that fails while saving its results takes its folder along when nothing was saved into it (rmdir
    // removes only an empty folder); what did arrive stays.
    static void failSaving(const Run &run, const QString &folder, const WidgetTaskError &error)
    {
        ::rmdir(QFile::encodeName(folder).constData());
        run->fail(error);
    }

    void saveArtifact(const Run &run, const QList<TaskArtifact> &artifacts, const QString &folder, int index)
    {
        if (index >= artifacts.size()) {
            const QString output = artifacts.size() == 1 ? lastWritten(folder) : folder;
            return run->complete(WidgetTaskResult<WidgetTaskOutput>::success(WidgetTaskOutput::local(output)));
        }
        const TaskArtifact &artifact = artifacts.at(index);
        const QString number = QString::number(index + 1);
        if (artifact.type == QLatin1String("text") && artifact.text) {
            const QString name = artifacts.size() == 1 ? QStringLiteral("result.txt")
                                                       : QStringLiteral("result-") + number + QStringLiteral(".txt");
            const auto written = WidgetTaskFiles::writeWhole(QDir(folder).filePath(name), artifact.text->toUtf8());
            if (!written.ok())
                return failSaving(run, folder, *written.error);
            return saveArtifact(run, artifacts, folder, index + 1);
        }
        if (!artifact.url)
            return failSaving(run, folder, WidgetTaskError::widget());
        const QUrl url(*artifact.url, QUrl::StrictMode);
        if (!isFetchableURL(url))
            return failSaving(run, folder, WidgetTaskError::address());
        fetchToFile(url, folder, {},
                    [weak = weak(), run, artifacts, folder, index, number](const Fetched &file, const HttpAnswer &answer) {
                        auto self = weak.lock();
                        if (!self)
                            return;
                        if (!file.ok())
                            return failSaving(run, folder, WidgetTaskError::download(*file.error));
                        QString extension = mimeExtension(answer.mime);
                        if (extension.isEmpty()) {
                            const QString type = artifacts.at(index).type.value_or(QString());
                            extension = type == QLatin1String("audio")   ? QStringLiteral("m4a")
                                        : type == QLatin1String("video") ? QStringLiteral("mp4")
                                                                         : QStringLiteral("png");
                        }
                        const auto claimed = (*file.value)->claimExactly(QStringLiteral("result-") + number +
                                                                         QLatin1Char('.') + extension);
                        if (!claimed.ok())
                            return failSaving(run, folder, *claimed.error);
                        self->saveArtifact(run, artifacts, folder, index + 1);
                    });
    }

    static QString lastWritten(const QString &folder)
    {
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
        return files.isEmpty() ? folder : QDir(folder).filePath(files.first());
    }
};

WidgetTaskClient::WidgetTaskClient(Configuration configuration, AuthManager &account, WidgetTaskClock &clock)
    : d(std::make_shared<Private>(std::move(configuration), account, clock))
{
    const QUrl base = d->configuration.serviceBase;
    const QString scheme = base.scheme().toLower();
    if (base.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
        !base.host().isEmpty()) {
        QUrl api = base;
        QString path = api.path();
        while (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        api.setPath(path + QStringLiteral("/api/v2"));
        api.setQuery(QString());
        api.setFragment(QString());
        d->apiBase = api;
    }
    d->thread = std::make_unique<QThread>();
    d->thread->setObjectName(QStringLiteral("com.tobrel.widget-tasks"));
    d->thread->start();
    d->worker = new QObject;
    d->worker->moveToThread(d->thread.get());
    QMetaObject::invokeMethod(
        d->worker,
        [p = d.get()] {
            p->direct = new QNetworkAccessManager(p->worker);
            p->direct->setProxy(QNetworkProxy::NoProxy);
            p->system = new QNetworkAccessManager(p->worker);
        },
        Qt::BlockingQueuedConnection);
}

WidgetTaskClient::~WidgetTaskClient()
{
    QMetaObject::invokeMethod(d->worker, [worker = d->worker] { delete worker; }, Qt::BlockingQueuedConnection);
    d->thread->quit();
    d->thread->wait();
}

const WidgetTaskClient::Configuration &WidgetTaskClient::configuration() const
{
    return d->configuration;
}

QUrl WidgetTaskClient::apiBase() const
{
    return d->apiBase;
}

QUrl WidgetTaskClient::taskURL(const QString &taskID) const
{
    return d->taskURL(taskID);
}

void WidgetTaskClient::setPriceChangedHandler(std::function<void(const QString &)> handler)
{
    d->priceChanged = std::move(handler);
}

void WidgetTaskClient::run(const RunRequest &request, std::shared_ptr<WidgetTaskCancellation> cancellation,
                           Callbacks callbacks)
{
    auto run = std::make_shared<RunState>();
    run->request = request;
    run->cancellation = std::move(cancellation);
    run->callbacks = std::move(callbacks);
    if (d->apiBase.isEmpty())
        return run->fail(WidgetTaskError::widget());
    const std::optional<AuthSession> session = d->account.currentSession();
    const QString signInText = LanguageService::tr("Please sign in to use Widgets.");
    if (!session)
        return run->fail(WidgetTaskError::account(signInText));
    d->account.refreshAccount([weak = d->weak(), run, token = session->token, signInText](const AuthResult<AuthUser> &r) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!r.isSuccess())
            return run->fail(WidgetTaskError::account(r.error().localizedDescription()));
        const std::optional<AuthSession> now = self->account.currentSession();
        if (!now || now->token != token)
            return run->fail(WidgetTaskError::account(signInText));
        if (r.value().credits.value_or(0) < run->request.expectedCreditCost)
            return run->fail(WidgetTaskError::account(LanguageService::tr("Not enough credits to run this Widget.")));
        run->token = token;
        run->media = run->request.input ? run->request.input->mediaURLs : QList<QUrl>{run->request.mediaURL};
        if (run->media.isEmpty() || run->media.size() > 4)
            return run->fail(WidgetTaskError::invalidInput());
        run->progress(WidgetTaskPhase::uploading, 0);
        self->onWorker([run](Private &client) { client.runAuthenticated(run); });
    });
}

void WidgetTaskClient::resume(const QString &taskID, std::shared_ptr<WidgetTaskCancellation> cancellation,
                              Callbacks callbacks)
{
    auto run = std::make_shared<RunState>();
    run->cancellation = std::move(cancellation);
    run->callbacks = std::move(callbacks);
    run->progress(WidgetTaskPhase::processing, 0);
    const QDateTime started = d->clock.now();
    d->onWorker([run, taskID, started](Private &client) { client.poll(run, taskID, started); });
}

void WidgetTaskClient::resubmit(const QString &widgetID, const QString &key, const QJsonObject &body,
                                std::shared_ptr<WidgetTaskCancellation> cancellation, Callbacks callbacks)
{
    auto run = std::make_shared<RunState>();
    run->request.widgetID = widgetID;
    run->cancellation = std::move(cancellation);
    run->callbacks = std::move(callbacks);
    if (d->apiBase.isEmpty())
        return run->fail(WidgetTaskError::widget());
    const std::optional<AuthSession> session = d->account.currentSession();
    if (!session)
        return run->fail(WidgetTaskError::account(LanguageService::tr("Please sign in to use Widgets.")));
    run->token = session->token;
    run->progress(WidgetTaskPhase::submitting, 0);
    d->onWorker([run, key, body](Private &client) { client.sendSubmission(run, key, body); });
}

void WidgetTaskClient::cancel(const QString &taskID)
{
    d->onWorker([taskID](Private &client) { client.deleteTask(taskID, std::nullopt); });
}

void WidgetTaskClient::fetchResultURL(const QString &taskID,
                                      std::function<void(const WidgetTaskResult<QUrl> &)> completion)
{
    d->onWorker([taskID, completion](Private &client) {
        client.send(client.apiRequest(client.taskURL(taskID), client.sessionToken()),
                    [completion](const HttpAnswer &answer) {
                        completion(freshResultURL(taskEnvelope(answer)));
                    });
    });
}

void WidgetTaskClient::downloadResult(const QUrl &url, const QString &baseName,
                                      std::function<void(const WidgetTaskResult<QString> &)> completion)
{
    d->onWorker([url, baseName, completion](Private &client) {
        using Result = WidgetTaskResult<QString>;
        if (!isFetchableURL(url))
            return completion(Result::failure(WidgetTaskError::address()));
        const auto folder = WidgetTaskFiles::resultFolder(client.configuration.downloads);
        if (!folder.ok())
            return completion(Result::failure(*folder.error));
        client.fetchToFile(url, *folder.value, {}, [url, baseName, completion](const Private::Fetched &file,
                                                                             const HttpAnswer &answer) {
            if (!file.ok())
                return completion(Result::failure(WidgetTaskError::download(*file.error)));
            QString extension = extensionOf(answer.suggestedName);
            if (extension.isEmpty())
                extension = mimeExtension(answer.mime);
            if (extension.isEmpty())
                extension = extensionOf(QFileInfo(url.path()).fileName());
            if (extension.isEmpty())
                extension = QStringLiteral("bin");
            completion((*file.value)->claim(baseName, extension));
        });
    });
}
