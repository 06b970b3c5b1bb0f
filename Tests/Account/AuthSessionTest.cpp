#include "Account/AuthManager.h"
#include "Account/AuthSession.h"
#include "FakeBackend/AccountRoutes.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

QJsonObject userWith(const char *key, const QJsonValue &value)
{
    QJsonObject user = AccountRoutes::sampleUser();
    if (value.isUndefined())
        user.remove(QLatin1String(key));
    else
        user.insert(QLatin1String(key), value);
    return user;
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

AuthSession sessionExpiring(const QString &expiresAt)
{
    return AuthSession{*AuthUser::fromJson(AccountRoutes::sampleUser()), QStringLiteral("t"), expiresAt};
}

} // namespace

struct UserCase {
    const char *name;
    const char *key;
    QJsonValue value; // undefined: the key is left out
    bool decodes;
};

TEST(AuthRecords, UserFieldsAreCheckedByType)
{
    const UserCase cases[] = {
        {"credits null", "credits", QJsonValue::Null, true},
        {"credits missing", "credits", QJsonValue::Undefined, true},
        {"credits as text", "credits", QStringLiteral("5"), false},
        {"credits with a fraction", "credits", 5.5, false},
        {"role missing", "role", QJsonValue::Undefined, false},
        {"role null", "role", QJsonValue::Null, false},
        {"email_verified as number", "email_verified", 1, false},
        {"id as text", "id", QStringLiteral("42"), false},
        {"name as number", "name", 7, false},
        {"last_login_at null", "last_login_at", QJsonValue::Null, true},
        {"unknown key", "favourite_colour", QStringLiteral("teal"), true},
    };
    for (const UserCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject user = userWith(c.key, c.value);
        EXPECT_EQ(AuthUser::fromJson(user).has_value(), c.decodes);
        // A stored session containing the user fails with it.
        const QJsonObject session{{"user", user}, {"token", "t"}, {"expires_at", "2030-01-01T00:00:00Z"}};
        EXPECT_EQ(AuthSession::fromJsonData(json(session)).has_value(), c.decodes);
    }
}

TEST(AuthRecords, EncodingLeavesOutAbsentOptionalsAndRoundTrips)
{
    const std::optional<AuthUser> user = AuthUser::fromJson(userWith("credits", QJsonValue::Null));
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->credits);
    const QJsonObject encoded = user->toJson();
    EXPECT_FALSE(encoded.contains(QLatin1String("credits")));
    EXPECT_FALSE(encoded.contains(QLatin1String("google_id")));
    EXPECT_EQ(encoded.value(QLatin1String("email_verified")), QJsonValue(true));

    const AuthSession session{*user, QStringLiteral("token-1"), QStringLiteral("2030-01-01T00:00:00Z")};
    const QByteArray data = session.toJsonData();
    EXPECT_FALSE(data.contains("null"));
    EXPECT_FALSE(data.contains('\n'));
    EXPECT_EQ(AuthSession::fromJsonData(data), session);

    const qint64 big = 9007199254740993; // beyond a double's exact integers
    const std::optional<AuthUser> bigId = AuthUser::fromJson(QJsonDocument::fromJson(
        R"({"id":9007199254740993,"email":"a","role":"r","auth_provider":"p","email_verified":false,)"
        R"("status":"s","created_at":"c","updated_at":"u"})").object());
    ASSERT_TRUE(bigId);
    EXPECT_EQ(bigId->id, big);
}

TEST(AuthRecords, RepliesAndEnvelopes)
{
    const std::optional<EmailVerifyResponse> empty = EmailVerifyResponse::fromJson(QJsonObject{});
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->user || empty->token || empty->expiresAt || empty->code || empty->redirectUrl);

    const auto onlySuccess = ApiEnvelope<EmailCodeResponse>::fromJsonData(R"({"success":true})");
    ASSERT_TRUE(onlySuccess);
    EXPECT_TRUE(onlySuccess->success);
    EXPECT_FALSE(onlySuccess->result || onlySuccess->error);

    EXPECT_FALSE(ApiEnvelope<EmailCodeResponse>::fromJsonData(R"({"result":{"email":"a","expires_at":"b"}})"));
    EXPECT_FALSE(ApiEnvelope<EmailCodeResponse>::fromJsonData(R"({"success":"true"})"));
    EXPECT_FALSE(ApiEnvelope<EmailCodeResponse>::fromJsonData(R"({"success":true,"result":{"email":"a"}})"));
    EXPECT_FALSE(ApiEnvelope<EmailCodeResponse>::fromJsonData(R"({"success":false,"error":{"code":7,"message":"m"}})"));
    EXPECT_FALSE(ApiEnvelope<EmailCodeResponse>::fromJsonData("[]"));
    EXPECT_FALSE(ApiEnvelope<EmailCodeResponse>::fromJsonData(""));

    const auto onlyMessage =
        ApiEnvelope<EmailCodeResponse>::fromJsonData(R"({"success":false,"error":{"message":"m"}})");
    ASSERT_TRUE(onlyMessage && onlyMessage->error);
    EXPECT_EQ(onlyMessage->error->message, QStringLiteral("m"));
    EXPECT_FALSE(onlyMessage->error->code);

    const QString text = QStringLiteral("Callback URL did not include a code.");
    EXPECT_EQ(AuthError::message(text).localizedDescription(), text);
}

TEST(AuthRecords, ExpiryFollowsTheInternetDateTimeForm)
{
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(1893456000000, Qt::UTC); // 2030-01-01T00:00:00Z
    struct Case {
        const char *expiresAt;
        qint64 endMs; // -1: never valid, always expired
    } const cases[] = {
        {"2030-01-01T00:00:00Z", 1893456000000},
        {"2030-01-01T00:00:00.250Z", 1893456000250},
        {"2030-01-01T08:00:00+08:00", 1893456000000},
        {"2029-12-31T19:00:00-05:00", 1893456000000},
        {"", -1},
        {"2030-01-01", -1},
        {"2030-01-01 00:00:00Z", -1},
        {"2030-01-01T00:00:00", -1},
        {"2030-02-30T00:00:00Z", -1},
        {"next tuesday", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expiresAt);
        const AuthSession session = sessionExpiring(QString::fromLatin1(c.expiresAt));
        if (c.endMs < 0) {
            EXPECT_TRUE(session.isExpired(instant.addYears(-20)));
            continue;
        }
        const QDateTime end = QDateTime::fromMSecsSinceEpoch(c.endMs, Qt::UTC);
        EXPECT_TRUE(session.isExpired(end));
        EXPECT_FALSE(session.isExpired(end.addMSecs(-1)));
        EXPECT_TRUE(session.isExpired(end.addMSecs(1)));
    }
    EXPECT_FALSE(sessionExpiring(QStringLiteral("2099-01-01T00:00:00Z")).isExpired());
    EXPECT_TRUE(sessionExpiring(QStringLiteral("2001-01-01T00:00:00Z")).isExpired());
}

TEST(Pkce, ChallengeMatchesTheRfc7636Example)
{
    // RFC 7636, appendix B.
    EXPECT_EQ(AuthManager::codeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    const QString challenge = AuthManager::codeChallenge(QString(64, QLatin1Char('F')));
    EXPECT_EQ(challenge.size(), 43);
    EXPECT_FALSE(challenge.contains(QLatin1Char('=')) || challenge.contains(QLatin1Char('+')) ||
                 challenge.contains(QLatin1Char('/')));
}

TEST(AuthManagerAddress, PathsAreJoinedWithOneSlash)
{
    EXPECT_EQ(AuthManager::appendingPath(QUrl(QStringLiteral("https://api.example.com")),
                                         QStringLiteral("/auth/email/send-code")),
              QUrl(QStringLiteral("https://api.example.com/auth/email/send-code")));
    EXPECT_EQ(AuthManager::appendingPath(QUrl(QStringLiteral("https://api.example.com/v1/")),
                                         QStringLiteral("auth/me")),
              QUrl(QStringLiteral("https://api.example.com/v1/auth/me")));
}
