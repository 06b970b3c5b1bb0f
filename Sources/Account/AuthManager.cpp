#include "Account/AuthManager.h"

#include "Account/BrowserLauncher.h"
#include "Account/SignInPresenter.h"
#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Core/Preferences.h"
#include "Platform/Dispatch.h"
#include "Platform/NotificationCenter.h"
#include "Platform/SecretStore.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QUrlQuery>
#include <QUuid>

namespace {

constexpr int kRequestTimeoutMs = 60000;
const QString kKeychainLabel = QStringLiteral("Tobrel account session");

QString signInRequiredText()
{
    return LanguageService::tr("Please sign in to use Widgets.");
}

QString refreshFailedText()
{
    return LanguageService::tr("Could not refresh your account.");
}

QString signInExpiredText()
{
    return LanguageService::tr("This sign-in request expired. Please sign in again.");
}

QString notConfiguredText()
{
    return LanguageService::tr("Sign-in is not available: Tobrel has no account service set up on this computer. Ask whoever installed it to set the service address.");
}

// 32 upper-case hexadecimal characters of a random (version 4) UUID.
QString randomHex()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

struct QueryItem {
    QString name;
    std::optional<QString> value; // none for an item without "="
};

// The query items in order, telling "name" (no value) from "name=" (empty value). "+" stays a plus sign.
std::optional<QList<QueryItem>> queryItems(const QUrl &url)
{
    if (!url.hasQuery())
        return std::nullopt;
    QList<QueryItem> items;
    const QString query = url.query(QUrl::FullyEncoded);
    if (query.isEmpty())
        return items;
    for (const QString &part : query.split(QLatin1Char('&'))) {
        const int equals = part.indexOf(QLatin1Char('='));
        QueryItem item;
        item.name = QUrl::fromPercentEncoding((equals < 0 ? part : part.left(equals)).toUtf8());
        if (equals >= 0)
            item.value = QUrl::fromPercentEncoding(part.mid(equals + 1).toUtf8());
        items.append(item);
    }
    return items;
}

// The first item of that name; null when absent.
const QueryItem *firstItem(const QList<QueryItem> &items, const QString &name)
{
    for (const QueryItem &item : items)
        if (item.name == name)
            return &item;
    return nullptr;
}

} // namespace

std::optional<AuthManager::AccountResponse> AuthManager::AccountResponse::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    std::optional<AuthUser> user = AuthUser::fromJson(json.toObject().value(QLatin1String("user")));
    if (!user)
        return std::nullopt;
    return AccountResponse{std::move(*user)};
}

AuthManager &AuthManager::shared()
{
    // Never destroyed: requests and readers on other threads may still reach it while the process ends.
    static AuthManager *instance =
        new AuthManager(QUrl(Preferences::shared().serviceBaseURL()), SecretStore::system(), UserDefaults::standard());
    return *instance;
}

AuthManager::AuthManager(const QUrl &apiBase, SecretStore &secrets, UserDefaults &defaults)
    : m_apiBase(apiBase)
    , m_secrets(secrets)
    , m_defaults(defaults)
    , m_context(std::make_unique<QObject>())
{
    if (auto *app = QCoreApplication::instance(); app && m_context->thread() != app->thread())
        m_context->moveToThread(app->thread());
    if (!isConfigured())
        Logger::warning(QStringLiteral("AuthManager: the service address is not set or not an http(s) address; "
                                       "account requests will fail"));
    // Nothing else can see the manager yet: no lock needed, and loading is not a change.
    m_cachedSession = loadSessionFromStorage();
}

AuthManager::~AuthManager() = default;

bool AuthManager::isConfigured() const
{
    const QString scheme = m_apiBase.scheme();
    return m_apiBase.isValid() && !m_apiBase.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

std::optional<AuthSession> AuthManager::loadSessionFromStorage()
{
    QByteArray stored;
    QString errorText;
    const SecretStore::Status status = m_secrets.lookup(keychainService, sessionKey, &stored, &errorText);
    if (status == SecretStore::Status::ok) {
        if (std::optional<AuthSession> session = AuthSession::fromJsonData(stored))
            return session;
        // An item that does not decode stays; the next save replaces it.
    } else if (status == SecretStore::Status::unavailable || status == SecretStore::Status::failed) {
        Logger::info(QStringLiteral("AuthManager: Secret Service could not be read (") + errorText +
                     QStringLiteral("); a session will be kept in memory only"));
        m_keptInMemoryOnly = true;
    }

    const QByteArray legacy = m_defaults.data(sessionKey);
    if (legacy.isEmpty())
        return std::nullopt;
    std::optional<AuthSession> session = AuthSession::fromJsonData(legacy);
    if (!session)
        return std::nullopt; // left in place until the next sign-out removes it
    saveSessionToStorage(*session);
    // The token must not stay in the plain settings file, whether or not the Secret Service took it: without one
    // the session lives in memory for this run only.
    m_defaults.remove(sessionKey);
    m_defaults.synchronize();
    Logger::info(QStringLiteral("AuthManager: Moved the account session out of the settings file"));
    return session;
}

void AuthManager::saveSessionToStorage(const AuthSession &session)
{
    const QByteArray json = session.toJsonData();
    QString errorText;
    const SecretStore::Status status = m_secrets.store(keychainService, sessionKey, kKeychainLabel, json, &errorText);
    if (status == SecretStore::Status::ok) {
        m_keptInMemoryOnly = false;
        return;
    }
    m_keptInMemoryOnly = true;
    Logger::warning(QStringLiteral("Could not save the account session to Keychain."));
    Logger::info(QStringLiteral("AuthManager: Secret Service answered: ") + errorText +
                 QStringLiteral("; the session is kept in memory only"));
}

bool AuthManager::storeSession(const AuthSession &session, const std::function<bool()> &allowed)
{
    {
        QMutexLocker storage(&m_storageMutex);
        {
            QMutexLocker lock(&m_sessionLock);
            if (allowed && !allowed())
                return false;
            m_cachedSession = session;
        }
        saveSessionToStorage(session);
    }
    notifyChange();
    return true;
}

std::optional<AuthSession> AuthManager::cachedSessionCopy() const
{
    QMutexLocker lock(&m_sessionLock);
    return m_cachedSession;
}

std::optional<AuthSession> AuthManager::currentSession()
{
    const std::optional<AuthSession> session = cachedSessionCopy();
    if (!session)
        return std::nullopt;
    if (session->isExpired()) {
        signOutIfCurrent(*session);
        return std::nullopt;
    }
    return session;
}

void AuthManager::signOut()
{
    signOutWhere([](const std::optional<AuthSession> &) { return true; });
}

bool AuthManager::signOutIfCurrent(const AuthSession &session)
{
    const QString token = session.token;
    return signOutWhere([&token](const std::optional<AuthSession> &cached) {
        return cached && cached->token == token;
    });
}

bool AuthManager::signOutWhere(const std::function<bool(const std::optional<AuthSession> &)> &matches)
{
    std::optional<QString> oldToken;
    {
        QMutexLocker storage(&m_storageMutex);
        {
            QMutexLocker lock(&m_sessionLock);
            if (!matches(m_cachedSession))
                return false;
            if (m_cachedSession)
                oldToken = m_cachedSession->token;
            m_cachedSession.reset();
            m_pendingOAuth.reset();
        }
        m_secrets.remove(keychainService, sessionKey);
        if (m_defaults.hasStoredValue(sessionKey)) {
            m_defaults.remove(sessionKey);
            m_defaults.synchronize();
        }
    }
    notifyChange();
    if (oldToken)
        sendLogout(*oldToken);
    return true;
}

void AuthManager::notifyChange()
{
    Dispatch::main([] { NotificationCenter::defaultCenter().post(authDidChange); });
}

void AuthManager::onMainThread(std::function<void()> work)
{
    if (Dispatch::isMainThread())
        work();
    else
        Dispatch::main(m_context.get(), std::move(work));
}

QNetworkAccessManager &AuthManager::network()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(m_context.get());
    return *m_network;
}

QNetworkRequest AuthManager::makeRequest(const QString &path) const
{
    QNetworkRequest request(appendingPath(m_apiBase, path));
    request.setTransferTimeout(kRequestTimeoutMs);
    // Requests carry a bearer token or sign-in codes: a redirect is followed only to the same scheme, host and
    // port, so neither ever reaches another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

void AuthManager::send(const QNetworkRequest &request, const QByteArray &verb, const QByteArray &body,
                       std::function<void(const HttpReply &)> done)
{
    Dispatch::main(m_context.get(), [this, request, verb, body, done = std::move(done)] {
        QNetworkReply *reply = network().sendCustomRequest(request, verb, body);
        QObject::connect(reply, &QNetworkReply::finished, m_context.get(), [reply, done] {
            reply->deleteLater();
            HttpReply result;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid())
                result.status = status.toInt();
            const QNetworkReply::NetworkError error = reply->error();
            // Codes below 200 are the network's own (connection, time-out, TLS, refused redirect); the others
            // restate an HTTP status, which the callers judge themselves.
            if (error != QNetworkReply::NoError && (error < QNetworkReply::ContentAccessDenied || !result.status)) {
                result.transportFailed = true;
                result.transportError = reply->errorString();
                result.status.reset();
            } else {
                result.body = reply->readAll();
            }
            if (done)
                done(result);
        });
    });
}

QString AuthManager::codeChallenge(const QString &verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QUrl AuthManager::appendingPath(const QUrl &base, const QString &path)
{
    QUrl url = base;
    QString head = base.path();
    while (head.endsWith(QLatin1Char('/')))
        head.chop(1);
    QString tail = path;
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    url.setPath(head + QLatin1Char('/') + tail);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

void AuthManager::refreshAccount(Completion<AuthUser> completion)
{
    const std::optional<AuthSession> session = cachedSessionCopy();
    if (session && !session->isExpired()) {
        if (!isConfigured()) {
            if (completion)
                onMainThread([completion] {
                    completion(AuthResult<AuthUser>::failure(AuthError::message(notConfiguredText())));
                });
            return;
        }
        sendRefresh(*session, std::move(completion));
        return;
    }
    if (session)
        signOutIfCurrent(*session);
    if (completion)
        onMainThread([completion] {
            completion(AuthResult<AuthUser>::failure(AuthError::message(signInRequiredText())));
        });
}

void AuthManager::sendRefresh(const AuthSession &session, Completion<AuthUser> completion)
{
    QNetworkRequest request = makeRequest(QStringLiteral("auth/me"));
    request.setRawHeader("Authorization", "Bearer " + session.token.toUtf8());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    send(request, "GET", {}, [this, session, completion](const HttpReply &reply) {
        handleRefreshReply(session, reply, completion);
    });
}

void AuthManager::handleRefreshReply(const AuthSession &sent, const HttpReply &reply,
                                     const Completion<AuthUser> &completion)
{
    auto fail = [&completion](const QString &text) {
        if (completion)
            completion(AuthResult<AuthUser>::failure(AuthError::message(text)));
    };
    const std::optional<AuthSession> current = cachedSessionCopy();
    if (!current)
        return fail(signInRequiredText());
    if (current->isExpired()) {
        signOutIfCurrent(*current);
        return fail(signInRequiredText());
    }
    if (current->token != sent.token)
        return fail(signInRequiredText()); // signed out or signed in again meanwhile: leave that alone
    if (reply.status == 401) {
        signOutIfCurrent(sent);
        return fail(signInRequiredText());
    }
    if (reply.transportFailed)
        return fail(reply.transportError);
    if (reply.body.isEmpty())
        return fail(refreshFailedText());
    const std::optional<ApiEnvelope<AccountResponse>> envelope =
        ApiEnvelope<AccountResponse>::fromJsonData(reply.body);
    if (!envelope || !envelope->success || !envelope->result)
        return fail(refreshFailedText());

    const AuthSession refreshed{envelope->result->user, sent.token, sent.expiresAt};
    const bool stored = storeSession(refreshed, [this, &sent] {
        return m_cachedSession && m_cachedSession->token == sent.token;
    });
    if (!stored)
        return fail(signInRequiredText());
    if (completion)
        completion(AuthResult<AuthUser>::success(refreshed.user));
}

void AuthManager::sendLogout(const QString &token)
{
    if (!isConfigured())
        return;
    QNetworkRequest request = makeRequest(QStringLiteral("auth/logout"));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    send(request, "POST", {}, {}); // the answer does not matter: the local sign-out has happened
}

template <class T>
AuthResult<T> AuthManager::judgePostReply(const HttpReply &reply)
{
    auto fail = [](const QString &text) { return AuthResult<T>::failure(AuthError::message(text)); };
    if (reply.transportFailed)
        return fail(reply.transportError);
    if (!reply.status && reply.body.isEmpty())
        return fail(QStringLiteral("Empty server response."));
    if (reply.status && (*reply.status < 200 || *reply.status > 299)) {
        const std::optional<ApiEnvelope<T>> envelope = ApiEnvelope<T>::fromJsonData(reply.body);
        if (envelope && envelope->error)
            return fail(envelope->error->message);
        return fail(QStringLiteral("Request failed with HTTP %1.").arg(*reply.status));
    }
    std::optional<ApiEnvelope<T>> envelope = ApiEnvelope<T>::fromJsonData(reply.body);
    if (!envelope)
        return fail(QStringLiteral("Could not read server response."));
    if (envelope->success && envelope->result)
        return AuthResult<T>::success(std::move(*envelope->result));
    if (envelope->error)
        return fail(envelope->error->message);
    return fail(QStringLiteral("Request failed."));
}

template <class T>
void AuthManager::post(const QString &path, const QMap<QString, QString> &body, Completion<T> completion)
{
    if (!isConfigured()) {
        Dispatch::main(m_context.get(), [completion] {
            if (completion)
                completion(AuthResult<T>::failure(AuthError::message(notConfiguredText())));
        });
        return;
    }
    QJsonObject object;
    for (auto it = body.cbegin(); it != body.cend(); ++it)
        object.insert(it.key(), it.value());
    QNetworkRequest request = makeRequest(path);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    send(request, "POST", QJsonDocument(object).toJson(QJsonDocument::Compact), [completion](const HttpReply &reply) {
        if (completion)
            completion(judgePostReply<T>(reply));
    });
}

void AuthManager::sendEmailCode(const QString &email, Completion<EmailCodeResponse> completion)
{
    post<EmailCodeResponse>(QStringLiteral("/auth/email/send-code"), {{QStringLiteral("email"), email}},
                            std::move(completion));
}

void AuthManager::openGoogleSignIn()
{
    if (!Dispatch::isMainThread()) {
        Dispatch::main(m_context.get(), [this] { openGoogleSignIn(); });
        return;
    }
    const PendingOAuth pending{randomHex(), randomHex() + randomHex()};
    {
        QMutexLocker lock(&m_sessionLock);
        m_pendingOAuth = pending; // an earlier browser sign-in can no longer complete
    }
    // Without a browser no callback will ever come: say so in the sign-in panel instead of leaving it waiting.
    auto report = [](const QString &reason, const QString &text) {
        Logger::warning(QStringLiteral("AuthManager: Could not open the browser for sign-in: ") + reason);
        if (SignInPresenter *presenter = SignInPresenter::current())
            presenter->showAuthError(text);
    };
    if (!isConfigured()) {
        report(QStringLiteral("no service address"), notConfiguredText());
        return;
    }
    QUrl url = appendingPath(m_apiBase, QStringLiteral("auth/google"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client"), QStringLiteral("tobrel"));
    query.addQueryItem(QStringLiteral("state"), pending.state);
    query.addQueryItem(QStringLiteral("code_challenge"), codeChallenge(pending.verifier));
    url.setQuery(query);
    BrowserLauncher::open(url, [report](const QString &reason) {
        report(reason, LanguageService::tr("Could not open your browser to sign in."));
    });
}

AuthManager::CallbackReading AuthManager::readCallback(const QUrl &url, const std::optional<QString> &pendingState)
{
    using Kind = CallbackReading::Kind;
    if (url.scheme().compare(QLatin1String("tobrel"), Qt::CaseInsensitive) != 0 ||
        url.host() != QLatin1String("auth") || url.path() != QLatin1String("/callback"))
        return {Kind::unsupported, {}};
    if (!pendingState)
        return {Kind::expired, {}};
    const std::optional<QList<QueryItem>> items = queryItems(url);
    if (!items || items->isEmpty())
        return {Kind::expired, {}};
    const QueryItem *state = firstItem(*items, QStringLiteral("state"));
    if (!state || !state->value || *state->value != *pendingState)
        return {Kind::expired, {}};
    if (const QueryItem *error = firstItem(*items, QStringLiteral("error")); error && error->value)
        return {Kind::error, *error->value};
    const QueryItem *code = firstItem(*items, QStringLiteral("code"));
    if (code && code->value && !code->value->isEmpty())
        return {Kind::code, *code->value};
    return {Kind::noCode, {}};
}

void AuthManager::handleCallbackURL(const QUrl &url, Completion<AuthSession> completion)
{
    auto fail = [this, &completion](const QString &text) {
        if (completion)
            onMainThread([completion, text] {
                completion(AuthResult<AuthSession>::failure(AuthError::message(text)));
            });
    };
    std::optional<PendingOAuth> pending;
    {
        QMutexLocker lock(&m_sessionLock);
        pending = m_pendingOAuth;
    }
    const CallbackReading reading = readCallback(url, pending ? std::optional(pending->state) : std::nullopt);
    switch (reading.kind) {
    case CallbackReading::Kind::unsupported:
        return fail(QStringLiteral("Unsupported callback URL."));
    case CallbackReading::Kind::expired:
        return fail(signInExpiredText());
    case CallbackReading::Kind::error:
        return fail(reading.text);
    case CallbackReading::Kind::noCode:
        return fail(QStringLiteral("Callback URL did not include a code."));
    case CallbackReading::Kind::code:
        return exchangeNativeCode(reading.text, std::move(completion));
    }
}

void AuthManager::verifyEmailCode(const QString &email, const QString &code, Completion<AuthSession> completion)
{
    const QMap<QString, QString> body{
        {QStringLiteral("email"), email},
        {QStringLiteral("code"), code},
        {QStringLiteral("redirect_uri"), nativeCallback},
    };
    post<EmailVerifyResponse>(
        QStringLiteral("/auth/email/verify-code"), body,
        [this, completion](const AuthResult<EmailVerifyResponse> &result) {
            if (!result.isSuccess()) {
                if (completion)
                    completion(AuthResult<AuthSession>::failure(result.error()));
                return;
            }
            const EmailVerifyResponse &response = result.value();
            if (response.user && response.token && response.expiresAt) {
                const AuthSession session{*response.user, *response.token, *response.expiresAt};
                storeSession(session, [this] {
                    m_pendingOAuth.reset();
                    return true;
                });
                if (completion)
                    completion(AuthResult<AuthSession>::success(session));
                return;
            }
            if (response.code)
                return exchangeNativeCode(*response.code, completion);
            if (completion)
                completion(AuthResult<AuthSession>::failure(
                    AuthError::message(QStringLiteral("Sign-in response did not include a session code."))));
        });
}

void AuthManager::exchangeNativeCode(const QString &code, Completion<AuthSession> completion)
{
    std::optional<PendingOAuth> pending;
    {
        QMutexLocker lock(&m_sessionLock);
        pending = m_pendingOAuth;
    }
    if (!pending) {
        if (completion)
            onMainThread([completion] {
                completion(AuthResult<AuthSession>::failure(
                    AuthError::message(LanguageService::tr("Please start sign-in again."))));
            });
        return;
    }
    const QMap<QString, QString> body{
        {QStringLiteral("code"), code},
        {QStringLiteral("code_verifier"), pending->verifier},
    };
    post<AuthSession>(QStringLiteral("/auth/native/exchange"), body,
                      [this, pending = *pending, completion](const AuthResult<AuthSession> &result) {
                          if (!result.isSuccess()) {
                              if (completion)
                                  completion(result);
                              return;
                          }
                          // A sign-out, or a newer browser sign-in, while the exchange was under way has
                          // withdrawn this one: its session is not stored.
                          const bool stored = storeSession(result.value(), [this, &pending] {
                              if (m_pendingOAuth != pending)
                                  return false;
                              m_pendingOAuth.reset();
                              return true;
                          });
                          if (!completion)
                              return;
                          if (stored)
                              completion(result);
                          else
                              completion(AuthResult<AuthSession>::failure(AuthError::message(signInExpiredText())));
                      });
}
