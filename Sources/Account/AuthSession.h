#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <utility>

// The records the account subsystem exchanges with the service backend, and the one it keeps: the signed-in
// session. All are plain values. Decoding is strict: a required field that is missing, null or of another JSON
// type fails the whole record (and whatever contains it); an optional field may be missing or null, but a present
// one of another type fails too; unknown keys are ignored. Encoding writes compact JSON without nulls.

// The account record.
struct AuthUser {
    qint64 id = 0;
    std::optional<qint64> credits;
    QString email;
    std::optional<QString> googleId;
    std::optional<QString> name;
    std::optional<QString> avatarUrl;
    QString role;
    QString authProvider;
    bool emailVerified = false;
    QString status;
    // The backend's timestamps, kept exactly as sent; never parsed.
    QString createdAt;
    QString updatedAt;
    std::optional<QString> lastLoginAt;

    static std::optional<AuthUser> fromJson(const QJsonValue &json);
    QJsonObject toJson() const;
    bool operator==(const AuthUser &) const = default;
};

// The signed-in session: the account, the bearer token of every authenticated request and when it ends.
struct AuthSession {
    AuthUser user;
    QString token;
    QString expiresAt; // ISO 8601 internet date-time

    static std::optional<AuthSession> fromJson(const QJsonValue &json);
    static std::optional<AuthSession> fromJsonData(const QByteArray &data);
    QJsonObject toJson() const;
    QByteArray toJsonData() const; // compact

    // Whether the session has ended at `now`: at or after `expiresAt`, or when `expiresAt` is not an internet
    // date-time (with or without fractional seconds). Evaluated afresh on every call.
    bool isExpired() const;
    bool isExpired(const QDateTime &now) const;
    // `expiresAt` as an instant; none when it is not an internet date-time.
    static std::optional<QDateTime> parseExpiry(const QString &text);

    bool operator==(const AuthSession &) const = default;
};

// The reply of the send-code request.
struct EmailCodeResponse {
    QString email;
    QString expiresAt;

    static std::optional<EmailCodeResponse> fromJson(const QJsonValue &json);
    QJsonObject toJson() const;
};

// The reply of the verify-code request: either a whole session or a one-time code to exchange for one.
struct EmailVerifyResponse {
    std::optional<AuthUser> user;
    std::optional<QString> token;
    std::optional<QString> expiresAt;
    std::optional<QString> code;
    std::optional<QString> redirectUrl; // carried, not acted on

    static std::optional<EmailVerifyResponse> fromJson(const QJsonValue &json);
    QJsonObject toJson() const;
};

// The error object inside the backend's reply wrapper.
struct ApiError {
    std::optional<QString> code;
    QString message;

    static std::optional<ApiError> fromJson(const QJsonValue &json);
};

// The backend's reply wrapper {"success", "result", "error"}, over the record type of its result.
template <class Result>
struct ApiEnvelope {
    bool success = false;
    std::optional<Result> result;
    std::optional<ApiError> error;

    static std::optional<ApiEnvelope> fromJson(const QJsonValue &json);
    static std::optional<ApiEnvelope> fromJsonData(const QByteArray &data);
};

// The one error of every account operation: a display text, shown and logged as it stands. Whether the text was
// translated is decided where the error is made.
class AuthError {
public:
    static AuthError message(const QString &text) { return AuthError(text); }
    QString errorDescription() const { return m_text; }
    QString localizedDescription() const { return m_text; }
    bool operator==(const AuthError &) const = default;

private:
    explicit AuthError(QString text)
        : m_text(std::move(text))
    {
    }
    QString m_text;
};

// Success with a value, or an AuthError.
template <class T>
class AuthResult {
public:
    static AuthResult success(T value) { return AuthResult(std::move(value)); }
    static AuthResult failure(AuthError error) { return AuthResult(std::move(error)); }

    bool isSuccess() const { return m_value.has_value(); }
    const T &value() const { return *m_value; }
    const AuthError &error() const { return *m_error; }

private:
    explicit AuthResult(T value)
        : m_value(std::move(value))
    {
    }
    explicit AuthResult(AuthError error)
        : m_error(std::move(error))
    {
    }
    std::optional<T> m_value;
    std::optional<AuthError> m_error;
};

namespace AuthJson {
// The field readers behind every record. Each answers false for a wrong type (or a missing required field).
bool requiredText(const QJsonObject &object, const char *key, QString &out);
bool optionalText(const QJsonObject &object, const char *key, std::optional<QString> &out);
bool requiredInteger(const QJsonObject &object, const char *key, qint64 &out);
bool optionalInteger(const QJsonObject &object, const char *key, std::optional<qint64> &out);
bool requiredBool(const QJsonObject &object, const char *key, bool &out);
// Missing and null both count as absent.
bool isAbsent(const QJsonValue &value);
std::optional<QJsonValue> parse(const QByteArray &data);
} // namespace AuthJson

template <class Result>
std::optional<ApiEnvelope<Result>> ApiEnvelope<Result>::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    ApiEnvelope envelope;
    if (!AuthJson::requiredBool(object, "success", envelope.success))
        return std::nullopt;
    const QJsonValue result = object.value(QLatin1String("result"));
    if (!AuthJson::isAbsent(result)) {
        envelope.result = Result::fromJson(result);
        if (!envelope.result)
            return std::nullopt;
    }
    const QJsonValue error = object.value(QLatin1String("error"));
    if (!AuthJson::isAbsent(error)) {
        envelope.error = ApiError::fromJson(error);
        if (!envelope.error)
            return std::nullopt;
    }
    return envelope;
}

template <class Result>
std::optional<ApiEnvelope<Result>> ApiEnvelope<Result>::fromJsonData(const QByteArray &data)
{
    const std::optional<QJsonValue> json = AuthJson::parse(data);
    if (!json)
        return std::nullopt;
    return fromJson(*json);
}
