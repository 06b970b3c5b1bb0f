#include "FakeBackend/CatalogRoutes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

// ---------------------------------------------------------------------------------------------------------------
// TestSigningKey

struct TestSigningKey::Private {
    EVP_PKEY *key = nullptr;
};

TestSigningKey::TestSigningKey()
    : d(std::make_unique<Private>())
{
    d->key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!d->key)
        throw std::runtime_error("could not make an Ed25519 key");
}

TestSigningKey::~TestSigningKey()
{
    EVP_PKEY_free(d->key);
}

QByteArray TestSigningKey::publicKey() const
{
    QByteArray raw(32, '\0');
    size_t length = size_t(raw.size());
    EVP_PKEY_get_raw_public_key(d->key, reinterpret_cast<unsigned char *>(raw.data()), &length);
    raw.resize(qsizetype(length));
    return raw;
}

QString TestSigningKey::publicKeyBase64() const
{
    return QString::fromLatin1(publicKey().toBase64());
}

QByteArray TestSigningKey::sign(const QByteArray &message) const
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    QByteArray signature(64, '\0');
    size_t length = size_t(signature.size());
    const bool ok =
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, d->key) == 1 &&
        EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size())) == 1;
    EVP_MD_CTX_free(context);
    if (!ok)
        throw std::runtime_error("could not sign");
    signature.resize(qsizetype(length));
    return signature;
}

// ---------------------------------------------------------------------------------------------------------------
// The signer's canonical writer

namespace {

QByteArray writeString(const QString &text)
{
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte == '\b') {
            out += "\\b";
        } else if (byte == '\f') {
            out += "\\f";
        } else if (byte < 0x20) {
            out += "\\u" + QByteArray::number(byte, 16).rightJustified(4, '0');
        } else {
            out += c;
        }
    }
    return out + '"';
}

QByteArray writeValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return value.toBool() ? "true" : "false";
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (std::trunc(number) == number && std::fabs(number) < 9007199254740992.0)
            return QByteArray::number(qint64(number));
        return QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::String:
        return writeString(value.toString());
    case QJsonValue::Array: {
        QByteArrayList elements;
        for (const QJsonValue &element : value.toArray())
            elements.append(writeValue(element));
        return '[' + elements.join(',') + ']';
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QStringList keys = object.keys();
        std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
            return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(), b.utf16() + b.size());
        });
        QByteArrayList members;
        for (const QString &key : keys)
            members.append(writeString(key) + ':' + writeValue(object.value(key)));
        return '{' + members.join(',') + '}';
    }
    case QJsonValue::Undefined:
        break;
    }
    return "null";
}

} // namespace

QByteArray CatalogRoutes::canonicalJSON(const QJsonObject &manifest)
{
    QJsonObject copy = manifest;
    copy.remove(QStringLiteral("signature"));
    return writeValue(copy);
}

QString CatalogRoutes::base64url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// ---------------------------------------------------------------------------------------------------------------
// Routes

struct CatalogRoutes::State {
    QMutex mutex;
    QList<QJsonObject> published;
    std::optional<FakeBackend::Response> listAnswer;
    QMap<QString, FakeBackend::Response> manifestAnswers;
    TestSigningKey marketKey;
    TestSigningKey developerKey;
};

CatalogRoutes::CatalogRoutes(FakeBackend &backend)
    : m_backend(backend)
    , m_state(std::make_shared<State>())
{
    std::weak_ptr<State> weak = m_state;
    m_backend.route("GET", QStringLiteral("/api/v2/widgets/?"), [weak](const FakeBackend::Request &) {
        const auto state = weak.lock();
        if (!state)
            return failure(QStringLiteral("Catalog closed"), 503);
        QMutexLocker lock(&state->mutex);
        if (state->listAnswer)
            return *state->listAnswer;
        QJsonArray widgets;
        for (const QJsonObject &manifest : state->published)
            widgets.append(manifest);
        const QJsonObject pagination {{QStringLiteral("page"), 1},
                                      {QStringLiteral("limit"), 50},
                                      {QStringLiteral("total"), widgets.size()},
                                      {QStringLiteral("totalPages"), 1}};
        return success(QJsonObject {{QStringLiteral("widgets"), widgets}, {QStringLiteral("pagination"), pagination}});
    });
    m_backend.route("GET", QStringLiteral("/api/v2/widgets/.+"), [weak](const FakeBackend::Request &request) {
        const auto state = weak.lock();
        if (!state)
            return failure(QStringLiteral("Catalog closed"), 503);
        const QString id = widgetID(request);
        QMutexLocker lock(&state->mutex);
        if (const auto answer = state->manifestAnswers.constFind(id); answer != state->manifestAnswers.constEnd())
            return *answer;
        for (const QJsonObject &manifest : state->published)
            if (!id.isEmpty() && manifest.value(QStringLiteral("id")).toString() == id)
                return success(manifest);
        return failure(QStringLiteral("Widget not found"), 404, QStringLiteral("WIDGET_NOT_FOUND"));
    });
}

CatalogRoutes::~CatalogRoutes() = default;

const TestSigningKey &CatalogRoutes::marketKey() const
{
    return m_state->marketKey;
}

const TestSigningKey &CatalogRoutes::developerKey() const
{
    return m_state->developerKey;
}

QJsonObject CatalogRoutes::sampleManifest(const QString &id, const QString &name)
{
    const QJsonObject schema {
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"),
         QJsonObject {{QStringLiteral("scale"), QJsonObject {{QStringLiteral("type"), QStringLiteral("number")},
                                                             {QStringLiteral("default"), 2},
                                                             {QStringLiteral("maximum"), 4.5}}}}},
    };
    const QJsonObject command {
        {QStringLiteral("id"), QStringLiteral("upscale")},
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), QStringLiteral("Make a sharper, larger copy.")},
        {QStringLiteral("inputTypes"), QJsonArray {QStringLiteral("image")}},
        {QStringLiteral("inputMimeTypes"), QJsonArray {QStringLiteral("image/png"), QStringLiteral("image/jpeg")}},
        {QStringLiteral("outputs"), QJsonArray {QStringLiteral("image")}},
        {QStringLiteral("showResultURL"), true},
        {QStringLiteral("taskType"), QStringLiteral("image.upscale.v1")},
        {QStringLiteral("requiresUpload"), true},
        {QStringLiteral("parameterSchema"), schema},
    };
    return QJsonObject {
        {QStringLiteral("schemaVersion"), 1},
        {QStringLiteral("id"), id},
        {QStringLiteral("version"), QStringLiteral("1.2.0")},
        {QStringLiteral("name"), name},
        {QStringLiteral("summary"), QStringLiteral("Sharper images, four times larger.")},
        {QStringLiteral("author"), QStringLiteral("Vornalix")},
        {QStringLiteral("iconURL"), QStringLiteral("https://cdn.example.com/icons/upscale.png")},
        {QStringLiteral("official"), true},
        {QStringLiteral("execution"), QJsonObject {{QStringLiteral("mode"), QStringLiteral("remote")}}},
        {QStringLiteral("commands"), QJsonArray {command}},
        {QStringLiteral("privacy"), QJsonObject {{QStringLiteral("uploadsMedia"), true},
                                                 {QStringLiteral("notice"), QStringLiteral("Images are uploaded.")}}},
        {QStringLiteral("minimumTobrelVersion"), QStringLiteral("1.0.0")},
        {QStringLiteral("updatedAt"), QStringLiteral("2026-01-15T10:00:00Z")},
        {QStringLiteral("signature"), QJsonObject {{QStringLiteral("algorithm"), QStringLiteral("Ed25519")},
                                                   {QStringLiteral("keyID"), marketKeyID},
                                                   {QStringLiteral("value"), QString()}}},
        {QStringLiteral("localizations"),
         QJsonObject {
             {QStringLiteral("zh-Hans"),
              QJsonObject {{QStringLiteral("name"), QStringLiteral("超分")},
                           {QStringLiteral("commands"),
                            QJsonObject {{QStringLiteral("upscale"),
                                          QJsonObject {{QStringLiteral("name"), QStringLiteral("超分")}}}}}}}}},
        {QStringLiteral("creditCost"), 2},
    };
}

QJsonObject CatalogRoutes::signedManifest(QJsonObject manifest, const QString &keyID) const
{
    const TestSigningKey &key = keyID == developerKeyID ? developerKey() : marketKey();
    const QByteArray signature = key.sign(canonicalJSON(manifest));
    manifest.insert(QStringLiteral("signature"), QJsonObject {{QStringLiteral("algorithm"), QStringLiteral("Ed25519")},
                                                              {QStringLiteral("keyID"), keyID},
                                                              {QStringLiteral("value"), base64url(signature)}});
    return manifest;
}

void CatalogRoutes::publish(const QJsonObject &manifest)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->published.append(manifest);
}

void CatalogRoutes::clear()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->published.clear();
}

void CatalogRoutes::answerList(const FakeBackend::Response &response)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->listAnswer = response;
}

void CatalogRoutes::answerManifest(const QString &id, const FakeBackend::Response &response)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->manifestAnswers.insert(id, response);
}

FakeBackend::Response CatalogRoutes::success(const QJsonValue &result)
{
    return FakeBackend::Response::json(
        QJsonDocument(QJsonObject {{QStringLiteral("success"), true}, {QStringLiteral("result"), result}})
            .toJson(QJsonDocument::Compact));
}

FakeBackend::Response CatalogRoutes::failure(const QString &message, int status, const QString &code)
{
    QJsonObject error {{QStringLiteral("message"), message}};
    if (!code.isEmpty())
        error.insert(QStringLiteral("code"), code);
    return FakeBackend::Response::json(
        QJsonDocument(QJsonObject {{QStringLiteral("success"), false}, {QStringLiteral("error"), error}})
            .toJson(QJsonDocument::Compact),
        status);
}

QString CatalogRoutes::widgetID(const FakeBackend::Request &request)
{
    static const QByteArray prefix = "/api/v2/widgets/";
    QByteArray target = request.target;
    const int query = target.indexOf('?');
    if (query >= 0)
        target.truncate(query);
    if (!target.startsWith(prefix))
        return {};
    const QByteArray segment = target.mid(prefix.size());
    if (segment.isEmpty() || segment.contains('/'))
        return {};
    return QUrl::fromPercentEncoding(segment);
}
