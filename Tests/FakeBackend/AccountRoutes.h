#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

class FakeBackend;

// The account endpoints of the fake service, with the state behind them: e-mail codes, the browser sign-in page
// (which checks the PKCE challenge at the exchange, as the real service does), the account record and logout.
// Routes run on the server thread; the state is guarded by a lock. A test replaces any answer by registering a
// route of its own after this one.
//
//   GET  /auth/google?client=tobrel&state=…&code_challenge=…  → 302 to tobrel://auth/callback?state=…&code=…
//   POST /auth/native/exchange {"code","code_verifier"}       → session
//   POST /auth/email/send-code {"email"}                       → {"email","expires_at"}
//   POST /auth/email/verify-code {"email","code","redirect_uri"} → session, or {"code"} to exchange
//   GET  /auth/me (bearer)                                     → {"user"}; 401 for an unknown token
//   POST /auth/logout (bearer)                                 → {"success":true}
class AccountRoutes {
public:
    // What verify-code answers for the right code.
    enum class VerifyAnswer { session, exchangeCode };

    explicit AccountRoutes(FakeBackend &backend);

    static QJsonObject sampleUser(qint64 id = 42, const QString &email = QStringLiteral("ada@example.com"));
    static QByteArray success(const QJsonValue &result);
    static QByteArray failure(const QString &message, const QString &code = {});

    void setUser(const QJsonObject &user);
    QJsonObject user() const;
    void setEmailCode(const QString &code);
    QString emailCode() const;
    void setVerifyAnswer(VerifyAnswer answer);
    // The expiry of every session handed out.
    void setExpiresAt(const QString &expiresAt);

    // Makes `token` one that /auth/me accepts (a session a test stored by itself).
    void acceptToken(const QString &token);
    bool isTokenAccepted(const QString &token) const;
    // Takes `credits` from the user's balance when it holds that many; answers whether it did.
    bool charge(qint64 credits);
    QStringList issuedTokens() const;
    QStringList loggedOutTokens() const;
    // The challenge of each browser sign-in page request, in order.
    QStringList challenges() const;

private:
    struct PendingCode {
        QString challenge; // empty for codes that need no verifier check
    };
    QJsonObject issueSession();
    QString issueCode(const QString &challenge);

    mutable QMutex m_mutex;
    QJsonObject m_user;
    QString m_emailCode = QStringLiteral("123456");
    VerifyAnswer m_verifyAnswer = VerifyAnswer::session;
    QString m_expiresAt = QStringLiteral("2099-01-01T00:00:00Z");
    QSet<QString> m_validTokens;
    QStringList m_issuedTokens;
    QStringList m_loggedOut;
    QStringList m_challenges;
    QMap<QString, PendingCode> m_codes;
    int m_counter = 0;
};
