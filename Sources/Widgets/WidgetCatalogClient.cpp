#include "Widgets/WidgetCatalogClient.h"

#include "Core/LanguageService.h"
#include "Core/Preferences.h"
#include "Platform/Dispatch.h"
#include "Widgets/WidgetSettings.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

// ---------------------------------------------------------------------------------------------------------------
// WidgetCatalogError

WidgetCatalogError WidgetCatalogError::widgetError(WidgetError error)
{
    WidgetCatalogError result;
    result.m_kind = Kind::widget;
    result.m_widget = error;
    return result;
}

WidgetCatalogError WidgetCatalogError::networkError(QNetworkReply::NetworkError error, bool timedOut,
                                                    const QString &detail)
{
    WidgetCatalogError result;
    result.m_kind = Kind::network;
    result.m_network = error;
    result.m_timedOut = timedOut;
    result.m_detail = detail;
    return result;
}

WidgetCatalogError WidgetCatalogError::decodingError(const QString &detail)
{
    WidgetCatalogError result;
    result.m_kind = Kind::decoding;
    result.m_detail = detail;
    return result;
}

WidgetCatalogError WidgetCatalogError::publicKeyError()
{
    WidgetCatalogError result;
    result.m_kind = Kind::publicKey;
    result.m_detail = QStringLiteral("signing key not configured");
    return result;
}

QString WidgetCatalogError::errorDescription() const
{
    switch (m_kind) {
    case Kind::widget:
        return ::errorDescription(m_widget.value_or(WidgetError::unavailable));
    case Kind::decoding:
        return LanguageService::tr("The data couldn’t be read because it isn’t in the correct format.");
    case Kind::publicKey:
        return ::errorDescription(WidgetError::invalidSignature);
    case Kind::network:
        break;
    }
    if (m_timedOut)
        return LanguageService::tr("The request timed out.");
    switch (m_network) {
    case QNetworkReply::ConnectionRefusedError:
        return LanguageService::tr("Could not connect to the server.");
    case QNetworkReply::HostNotFoundError:
        return LanguageService::tr("A server with the specified hostname could not be found.");
    case QNetworkReply::RemoteHostClosedError:
        return LanguageService::tr("The network connection was lost.");
    case QNetworkReply::SslHandshakeFailedError:
        return LanguageService::tr("A secure connection to the server could not be made.");
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return LanguageService::tr("The Internet connection appears to be offline.");
    default:
        return LanguageService::tr("A network error occurred.");
    }
}

// ---------------------------------------------------------------------------------------------------------------
// WidgetCatalogClient

namespace {

constexpr const char *tooLargeProperty = "tobrelAnswerTooLarge";
constexpr qint64 readBufferMarginBytes = 1024 * 1024;

QUrl catalogURL(const QString &serviceBaseURL)
{
    QUrl url(serviceBaseURL, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || url.host().isEmpty())
        return {};
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/api/v2/widgets"), QUrl::StrictMode);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

} // namespace

WidgetCatalogClient &WidgetCatalogClient::shared()
{
    static WidgetCatalogClient *instance = [] {
        const WidgetSettings &settings = WidgetSettings::shared();
        Configuration configuration;
        configuration.serviceBaseURL = Preferences::shared().serviceBaseURL();
        configuration.marketPublicKey =
            WidgetSignatureVerifier::decodeBase64(settings.catalogPublicKey()).value_or(QByteArray());
        configuration.developerPublicKey =
            WidgetSignatureVerifier::decodeBase64(settings.developerPublicKey()).value_or(QByteArray());
        // Lives for the whole process: destroying it at exit would tear down network objects after the
        // application object.
        return new WidgetCatalogClient(configuration);
    }();
    return *instance;
}

WidgetCatalogClient::WidgetCatalogClient(Configuration configuration)
    : m_baseURL(catalogURL(configuration.serviceBaseURL))
    , m_verifier(configuration.marketPublicKey, configuration.developerPublicKey)
    , m_timeoutMs(configuration.timeoutMs)
    , m_context(std::make_unique<QObject>())
{
    m_network = new QNetworkAccessManager(m_context.get());
    // Replies and completions belong to the main thread, whichever thread made the client.
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread())
        m_context->moveToThread(QCoreApplication::instance()->thread());
}

WidgetCatalogClient::~WidgetCatalogClient() = default;

QUrl WidgetCatalogClient::manifestURL(const QString &widgetID) const
{
    // "." and ".." would be read as path steps by servers that normalise percent escapes of unreserved
    // characters; no widget id is either, so they are not requested at all.
    if (m_baseURL.isEmpty() || widgetID.isEmpty() || widgetID == QLatin1String(".") || widgetID == QLatin1String(".."))
        return {};
    QUrl url = m_baseURL;
    url.setPath(m_baseURL.path(QUrl::FullyEncoded) + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(widgetID)),
                QUrl::StrictMode);
    return url;
}

void WidgetCatalogClient::fetchAll(ListCompletion completion)
{
    using Result = WidgetCatalogResult<QList<WidgetManifest>>;
    if (m_baseURL.isEmpty()) {
        Dispatch::main(m_context.get(), [completion] {
            completion(Result {std::nullopt, WidgetCatalogError::widgetError(WidgetError::unavailable)});
        });
        return;
    }
    get(m_baseURL, [completion](QNetworkReply *reply) {
        if (auto failure = transportFailure(reply)) {
            completion(Result {std::nullopt, failure});
            return;
        }
        completion(parseList(reply->readAll()));
    });
}

void WidgetCatalogClient::fetch(const QString &widgetID, ManifestCompletion completion)
{
    using Result = WidgetCatalogResult<WidgetManifest>;
    const QUrl url = manifestURL(widgetID);
    if (url.isEmpty()) {
        const WidgetError error = m_baseURL.isEmpty() ? WidgetError::unavailable : WidgetError::invalidManifest;
        Dispatch::main(m_context.get(), [completion, error] {
            completion(Result {std::nullopt, WidgetCatalogError::widgetError(error)});
        });
        return;
    }
    get(url, [this, completion](QNetworkReply *reply) {
        if (auto failure = transportFailure(reply)) {
            completion(Result {std::nullopt, failure});
            return;
        }
        completion(parseManifest(reply->readAll()));
    });
}

void WidgetCatalogClient::get(const QUrl &url, ReplyHandler handler)
{
    QObject *context = m_context.get();
    auto start = [network = QPointer<QNetworkAccessManager>(m_network), context, url, timeout = m_timeoutMs,
                  handler = std::move(handler)] {
        if (!network)
            return;
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        // Like the platform's request time-out: the clock restarts whenever data moves.
        request.setTransferTimeout(timeout);
        QNetworkReply *reply = network->get(request);
        // Unbounded, the network thread reads an endless answer as fast as it arrives, long after the abort
        // below, and holds back every later request meanwhile. Bounded, it stops reading and waits for the
        // abort. The network thread stops a little short of the bound, so it lies well past the cap.
        reply->setReadBufferSize(WidgetCatalogClient::maximumAnswerBytes + readBufferMarginBytes);
        // An answer past the cap is not read on: the reply is ended and reported as one that cannot be read.
        const auto capped = [reply] {
            bool declared = false;
            const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&declared);
            if ((declared && length > WidgetCatalogClient::maximumAnswerBytes) ||
                reply->bytesAvailable() > WidgetCatalogClient::maximumAnswerBytes) {
                reply->setProperty(tooLargeProperty, true);
                reply->abort();
            }
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, context, capped);
        QObject::connect(reply, &QNetworkReply::readyRead, context, capped);
        QObject::connect(reply, &QNetworkReply::finished, context, [reply, handler] {
            reply->deleteLater();
            handler(reply);
        });
    };
    if (Dispatch::isMainThread())
        start();
    else
        Dispatch::main(context, std::move(start));
}

std::optional<WidgetCatalogError> WidgetCatalogClient::transportFailure(QNetworkReply *reply)
{
    if (reply->property(tooLargeProperty).toBool())
        return WidgetCatalogError::decodingError(QStringLiteral("the answer is larger than %1 bytes")
                                                     .arg(maximumAnswerBytes));
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Errors in Qt's HTTP-status ranges are answers, judged by their status below; the rest (connection,
    // time-out, TLS, proxy, a broken reply) never produced a complete answer.
    const bool answered = status.isValid() && error != QNetworkReply::ProtocolFailure &&
                          (error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied);
    if (!answered) {
        const bool timedOut = error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError;
        return WidgetCatalogError::networkError(error == QNetworkReply::NoError ? QNetworkReply::UnknownNetworkError
                                                                                : error,
                                                timedOut, reply->errorString());
    }
    const int code = status.toInt();
    if (code < 200 || code > 299)
        return WidgetCatalogError::widgetError(WidgetError::unavailable);
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------------------
// Replies: {"success": Bool, "result": …}. The whole envelope decodes first; only then does "success" count.

namespace {

std::optional<QJsonObject> envelope(const QByteArray &body, QString *error)
{
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = parseError.errorString();
        return std::nullopt;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("expected an object");
        return std::nullopt;
    }
    if (!document.object().value(QStringLiteral("success")).isBool()) {
        *error = QStringLiteral("success: missing or not a boolean");
        return std::nullopt;
    }
    return document.object();
}

bool isPresent(const QJsonValue &value)
{
    return !value.isUndefined() && !value.isNull();
}

bool isInteger(const QJsonValue &value)
{
    return value.isDouble() && value.toDouble() == double(value.toInteger());
}

} // namespace

WidgetCatalogResult<QList<WidgetManifest>> WidgetCatalogClient::parseList(const QByteArray &body)
{
    using Result = WidgetCatalogResult<QList<WidgetManifest>>;
    QString error;
    const auto object = envelope(body, &error);
    if (!object)
        return Result {std::nullopt, WidgetCatalogError::decodingError(error)};
    QList<WidgetManifest> widgets;
    const QJsonValue result = object->value(QStringLiteral("result"));
    if (isPresent(result)) {
        if (!result.isObject())
            return Result {std::nullopt, WidgetCatalogError::decodingError(QStringLiteral("result: not an object"))};
        const QJsonObject listResult = result.toObject();
        const QJsonValue entries = listResult.value(QStringLiteral("widgets"));
        if (!entries.isArray())
            return Result {std::nullopt, WidgetCatalogError::decodingError(QStringLiteral("widgets: missing"))};
        const QJsonValue pagination = listResult.value(QStringLiteral("pagination"));
        if (!pagination.isObject())
            return Result {std::nullopt, WidgetCatalogError::decodingError(QStringLiteral("pagination: missing"))};
        for (const char *key : {"page", "limit", "total", "totalPages"})
            if (!isInteger(pagination.toObject().value(QLatin1String(key))))
                return Result {std::nullopt,
                               WidgetCatalogError::decodingError(QStringLiteral("pagination.") + QLatin1String(key))};
        const QJsonArray array = entries.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            QString manifestError;
            auto manifest = WidgetManifest::fromJSONValue(array.at(i), &manifestError);
            if (!manifest)
                return Result {std::nullopt, WidgetCatalogError::decodingError(QStringLiteral("widgets[%1].").arg(i) +
                                                                               manifestError)};
            widgets.append(*manifest);
        }
    }
    if (!object->value(QStringLiteral("success")).toBool())
        return Result {std::nullopt, WidgetCatalogError::widgetError(WidgetError::unavailable)};
    return Result {widgets, std::nullopt};
}

WidgetCatalogResult<WidgetManifest> WidgetCatalogClient::parseManifest(const QByteArray &body) const
{
    using Result = WidgetCatalogResult<WidgetManifest>;
    QString error;
    const auto object = envelope(body, &error);
    if (!object)
        return Result {std::nullopt, WidgetCatalogError::decodingError(error)};
    std::optional<WidgetManifest> manifest;
    const QJsonValue result = object->value(QStringLiteral("result"));
    if (isPresent(result)) {
        QString manifestError;
        manifest = WidgetManifest::fromJSONValue(result, &manifestError);
        if (!manifest)
            return Result {std::nullopt, WidgetCatalogError::decodingError(QStringLiteral("result.") + manifestError)};
    }
    if (!object->value(QStringLiteral("success")).toBool())
        return Result {std::nullopt, WidgetCatalogError::widgetError(WidgetError::unavailable)};
    if (!manifest)
        return Result {std::nullopt, WidgetCatalogError::widgetError(WidgetError::invalidManifest)};
    // Only a manifest whose signature verified is ever handed out.
    if (const auto failure = m_verifier.validate(*manifest)) {
        if (*failure == WidgetSignatureVerifier::Failure::invalidPublicKey)
            return Result {std::nullopt, WidgetCatalogError::publicKeyError()};
        return Result {std::nullopt, WidgetCatalogError::widgetError(WidgetError::invalidSignature)};
    }
    return Result {manifest, std::nullopt};
}
