#include "FakeBackend/AccountRoutes.h"

#include "FakeBackend/FakeBackend.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

namespace {

QJsonObject bodyOf(const FakeBackend::Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

QString bearerOf(const FakeBackend::Request &request)
{
    const QByteArray header = request.headers.value("authorization");
    if (!header.startsWith("Bearer "))
        return {};
    return QString::fromUtf8(header.mid(7));
}

QString s256(const QString &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

FakeBackend::Response redirectTo(const QUrl &location)
{
    FakeBackend::Response response = FakeBackend::Response::text({}, 302);
    response.headers.append({"Location", location.toString(QUrl::FullyEncoded).toUtf8()});
    return response;
}

} // namespace

QJsonObject AccountRoutes::sampleUser(qint64 id, const QString &email)
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("credits"), 120},
        {QStringLiteral("email"), email},
        {QStringLiteral("name"), QStringLiteral("Ada")},
        {QStringLiteral("role"), QStringLiteral("user")},
        {QStringLiteral("auth_provider"), QStringLiteral("email")},
        {QStringLiteral("email_verified"), true},
        {QStringLiteral("status"), QStringLiteral("active")},
        {QStringLiteral("created_at"), QStringLiteral("2024-03-01T08:00:00Z")},
        {QStringLiteral("updated_at"), QStringLiteral("2024-03-02T08:00:00Z")},
    };
}

QByteArray AccountRoutes::success(const QJsonValue &result)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("result"), result}})
        .toJson(QJsonDocument::Compact);
}

QByteArray AccountRoutes::failure(const QString &message, const QString &code)
{
    QJsonObject error{{QStringLiteral("message"), message}};
    if (!code.isEmpty())
        error.insert(QStringLiteral("code"), code);
    return QJsonDocument(QJsonObject{{QStringLiteral("success"), false}, {QStringLiteral("error"), error}})
        .toJson(QJsonDocument::Compact);
}

AccountRoutes::AccountRoutes(FakeBackend &backend)
    : m_user(sampleUser())
{
    using Request = FakeBackend::Request;
    using Response = FakeBackend::Response;

    backend.route("GET", QStringLiteral("/auth/google"), [this](const Request &request) {
        const QString state = request.query.queryItemValue(QStringLiteral("state"));
        const QString challenge = request.query.queryItemValue(QStringLiteral("code_challenge"));
        QUrlQuery callback;
        callback.addQueryItem(QStringLiteral("state"), state);
        if (request.query.queryItemValue(QStringLiteral("client")) != QLatin1String("tobrel") || challenge.isEmpty()) {
            callback.addQueryItem(QStringLiteral("error"), QStringLiteral("invalid_request"));
        } else {
            QMutexLocker lock(&m_mutex);
            m_challenges.append(challenge);
            callback.addQueryItem(QStringLiteral("code"), issueCode(challenge));
        }
        QUrl location(QStringLiteral("tobrel://auth/callback"));
        location.setQuery(callback);
        return redirectTo(location);
    });

    backend.route("POST", QStringLiteral("/auth/native/exchange"), [this](const Request &request) {
        const QJsonObject body = bodyOf(request);
        const QString code = body.value(QStringLiteral("code")).toString();
        const QString verifier = body.value(QStringLiteral("code_verifier")).toString();
        QMutexLocker lock(&m_mutex);
        const auto it = m_codes.constFind(code);
        if (it == m_codes.cend())
            return Response::json(failure(QStringLiteral("Invalid or used code."), QStringLiteral("invalid_code")),
                                  400);
        if (!it->challenge.isEmpty() && s256(verifier) != it->challenge)
            return Response::json(failure(QStringLiteral("Code verifier does not match."),
                                          QStringLiteral("invalid_verifier")),
                                  400);
        m_codes.remove(code);
        return Response::json(success(issueSession()));
    });

    backend.route("POST", QStringLiteral("/auth/email/send-code"), [this](const Request &request) {
        const QString email = bodyOf(request).value(QStringLiteral("email")).toString();
        if (email.isEmpty())
            return Response::json(failure(QStringLiteral("Email is required.")), 400);
        QMutexLocker lock(&m_mutex);
        return Response::json(success(QJsonObject{{QStringLiteral("email"), email},
                                                  {QStringLiteral("expires_at"), m_expiresAt}}));
    });

    backend.route("POST", QStringLiteral("/auth/email/verify-code"), [this](const Request &request) {
        const QJsonObject body = bodyOf(request);
        QMutexLocker lock(&m_mutex);
        if (body.value(QStringLiteral("code")).toString() != m_emailCode)
            return Response::json(failure(QStringLiteral("Invalid or expired code."), QStringLiteral("invalid_code")),
                                  400);
        if (m_verifyAnswer == VerifyAnswer::exchangeCode) {
            const QString code = issueCode({});
            return Response::json(success(QJsonObject{
                {QStringLiteral("code"), code},
                {QStringLiteral("redirect_url"),
                 body.value(QStringLiteral("redirect_uri")).toString() + QStringLiteral("?code=") + code}}));
        }
        return Response::json(success(issueSession()));
    });

    backend.route("GET", QStringLiteral("/auth/me"), [this](const Request &request) {
        QMutexLocker lock(&m_mutex);
        if (!m_validTokens.contains(bearerOf(request)))
            return Response::json(failure(QStringLiteral("Unauthorized"), QStringLiteral("unauthorized")), 401);
        return Response::json(success(QJsonObject{{QStringLiteral("user"), m_user}}));
    });

    backend.route("POST", QStringLiteral("/auth/logout"), [this](const Request &request) {
        QMutexLocker lock(&m_mutex);
        const QString token = bearerOf(request);
        m_loggedOut.append(token);
        m_validTokens.remove(token);
        return Response::json(R"({"success":true})");
    });
}

QJsonObject AccountRoutes::issueSession()
{
    const QString token = QStringLiteral("tok-%1-").arg(++m_counter) + QUuid::createUuid().toString(QUuid::Id128);
    m_validTokens.insert(token);
    m_issuedTokens.append(token);
    return QJsonObject{{QStringLiteral("user"), m_user},
                       {QStringLiteral("token"), token},
                       {QStringLiteral("expires_at"), m_expiresAt}};
}

QString AccountRoutes::issueCode(const QString &challenge)
{
    const QString code = QStringLiteral("code-%1-").arg(++m_counter) + QUuid::createUuid().toString(QUuid::Id128);
    m_codes.insert(code, PendingCode{challenge});
    return code;
}

void AccountRoutes::setUser(const QJsonObject &user)
{
    QMutexLocker lock(&m_mutex);
    m_user = user;
}

QJsonObject AccountRoutes::user() const
{
    QMutexLocker lock(&m_mutex);
    return m_user;
}

void AccountRoutes::setEmailCode(const QString &code)
{
    QMutexLocker lock(&m_mutex);
    m_emailCode = code;
}

QString AccountRoutes::emailCode() const
{
    QMutexLocker lock(&m_mutex);
    return m_emailCode;
}

void AccountRoutes::setVerifyAnswer(VerifyAnswer answer)
{
    QMutexLocker lock(&m_mutex);
    m_verifyAnswer = answer;
}

void AccountRoutes::setExpiresAt(const QString &expiresAt)
{
    QMutexLocker lock(&m_mutex);
    m_expiresAt = expiresAt;
}

void AccountRoutes::acceptToken(const QString &token)
{
    QMutexLocker lock(&m_mutex);
    m_validTokens.insert(token);
}

QStringList AccountRoutes::issuedTokens() const
{
    QMutexLocker lock(&m_mutex);
    return m_issuedTokens;
}

QStringList AccountRoutes::loggedOutTokens() const
{
    QMutexLocker lock(&m_mutex);
    return m_loggedOut;
}

QStringList AccountRoutes::challenges() const
{
    QMutexLocker lock(&m_mutex);
    return m_challenges;
}

bool AccountRoutes::isTokenAccepted(const QString &token) const
{
    QMutexLocker lock(&m_mutex);
    return m_validTokens.contains(token);
}

bool AccountRoutes::charge(qint64 credits)
{
    QMutexLocker lock(&m_mutex);
    const qint64 balance = m_user.value(QStringLiteral("credits")).toInteger();
    if (balance < credits)
        return false;
    m_user.insert(QStringLiteral("credits"), balance - credits);
    return true;
}
