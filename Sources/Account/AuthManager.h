#pragma once

#include "Account/AuthSession.h"

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;
class QObject;
class SecretStore;
class UserDefaults;

// The one account of the program: the signed-in session in memory and in the Secret Service, and the service
// backend's account endpoints (account refresh, logout, e-mail code, browser sign-in with PKCE and the
// "tobrel://auth/callback" return, code exchange). `AuthManager::shared()` is the instance of the run, made on first
// use with the configured service address, the system's Secret Service and the standard user defaults; tests make
// their own with the constructor.
//
// Threads: `currentSession()`, `signOut()` and `refreshAccount()` may be called from any thread; the sign-in flows
// are called on the main thread. Every completion runs on the main thread. "AuthManager.authDidChange" is posted
// asynchronously on the main thread after every change of the session.
class AuthManager {
public:
    template <class T>
    using Completion = std::function<void(const AuthResult<T> &)>;

    static inline const QString authDidChange = QStringLiteral("AuthManager.authDidChange");
    static inline const QString keychainService = QStringLiteral("ai.vornalix.tobrel.auth");
    // The account name of the stored item and the key of the session in older user defaults.
    static inline const QString sessionKey = QStringLiteral("tobrel.auth.session");
    static inline const QString nativeCallback = QStringLiteral("tobrel://auth/callback");

    static AuthManager &shared();

    // Loads the stored session (moving one found in the user defaults into `secrets`). Posts nothing.
    AuthManager(const QUrl &apiBase, SecretStore &secrets, UserDefaults &defaults);
    ~AuthManager();
    AuthManager(const AuthManager &) = delete;
    AuthManager &operator=(const AuthManager &) = delete;

    QUrl apiBase() const { return m_apiBase; }
    // Whether `apiBase` is an absolute http(s) address; without one every request fails at once.
    bool isConfigured() const;

    // The session to use now, none when signed out. An expired session is signed out (with its logout request)
    // and answers none.
    std::optional<AuthSession> currentSession();
    // Signs out locally (memory, Secret Service, old user defaults, pending browser sign-in), posts the change and,
    // when there was a session, tells the backend without waiting.
    void signOut();
    // Signs out only when `session` is still the cached one (same token); a newer session stored meanwhile is
    // left alone. For readers that found `session` expired. Answers whether it signed out.
    bool signOutIfCurrent(const AuthSession &session);
    // True once the Secret Service could not keep the session: it then lives for this run only.
    bool isSessionKeptInMemoryOnly() const { return m_keptInMemoryOnly; }

    // Fetches the account record again and stores it with the session's token and expiry.
    void refreshAccount(Completion<AuthUser> completion = {});
    // Opens the backend's sign-in page in the default browser with a fresh state and PKCE challenge. When the
    // browser cannot be opened, the failure goes to the sign-in panel (SignInPresenter).
    void openGoogleSignIn();
    // The browser's return: checks the URL and the pending state, then exchanges the code for a session.
    void handleCallbackURL(const QUrl &url, Completion<AuthSession> completion);
    // What a callback link says to the browser sign-in waiting with `pendingState` (none: nothing waits): not
    // ours, expired (no sign-in waits, no query, another state), the server's error text, no code, or the code.
    struct CallbackReading {
        enum class Kind { unsupported, expired, error, noCode, code };
        Kind kind = Kind::unsupported;
        QString text; // the error text or the code
    };
    static CallbackReading readCallback(const QUrl &url, const std::optional<QString> &pendingState);
    void sendEmailCode(const QString &email, Completion<EmailCodeResponse> completion);
    void verifyEmailCode(const QString &email, const QString &code, Completion<AuthSession> completion);

    // The PKCE S256 challenge of a verifier: base64url of its SHA-256 digest, without padding.
    static QString codeChallenge(const QString &verifier);
    // `base` with `path` appended so that exactly one "/" stands between them.
    static QUrl appendingPath(const QUrl &base, const QString &path);

private:
    struct AccountResponse {
        AuthUser user;
        static std::optional<AccountResponse> fromJson(const QJsonValue &json);
    };
    struct PendingOAuth {
        QString state;
        QString verifier;
        bool operator==(const PendingOAuth &) const = default;
    };
    // What came back for one request.
    struct HttpReply {
        bool transportFailed = false;
        QString transportError; // the network layer's own description
        std::optional<int> status;
        QByteArray body;
    };

    std::optional<AuthSession> loadSessionFromStorage();
    void saveSessionToStorage(const AuthSession &session);
    // Replaces the cached session and stores it, when `allowed` (checked under the session lock) agrees; then
    // notifies. Answers whether it stored.
    bool storeSession(const AuthSession &session, const std::function<bool()> &allowed = {});
    bool signOutWhere(const std::function<bool(const std::optional<AuthSession> &)> &matches);
    void notifyChange();
    std::optional<AuthSession> cachedSessionCopy() const;

    void sendRefresh(const AuthSession &session, Completion<AuthUser> completion);
    void handleRefreshReply(const AuthSession &sent, const HttpReply &reply, const Completion<AuthUser> &completion);
    void sendLogout(const QString &token);
    void exchangeNativeCode(const QString &code, Completion<AuthSession> completion);
    template <class T>
    void post(const QString &path, const QMap<QString, QString> &body, Completion<T> completion);
    template <class T>
    static AuthResult<T> judgePostReply(const HttpReply &reply);

    // Sends on the main thread and hands the reply to `done` there; dropped when the manager is gone.
    void send(const QNetworkRequest &request, const QByteArray &verb, const QByteArray &body,
              std::function<void(const HttpReply &)> done);
    QNetworkRequest makeRequest(const QString &path) const;
    QNetworkAccessManager &network();
    // Runs `work` on the main thread: at once when already there, else at the next turn of the main loop.
    void onMainThread(std::function<void()> work);

    const QUrl m_apiBase;
    SecretStore &m_secrets;
    UserDefaults &m_defaults;

    // Guards the cached session and the pending browser sign-in, held only to copy or replace them.
    mutable QMutex m_sessionLock;
    std::optional<AuthSession> m_cachedSession;
    std::optional<PendingOAuth> m_pendingOAuth;
    // Orders the writes and deletes of the stored session like the changes of the cached one, so a sign-out
    // finishing late never deletes a session stored after it. Taken before the session lock, never inside it.
    QMutex m_storageMutex;
    std::atomic_bool m_keptInMemoryOnly{false};

    std::unique_ptr<QObject> m_context; // lives on the main thread; owns the network access
    QNetworkAccessManager *m_network = nullptr;
};
