#include "Account/AuthSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <limits>

namespace AuthJson {

bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

bool requiredText(const QJsonObject &object, const char *key, QString &out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool optionalText(const QJsonObject &object, const char *key, std::optional<QString> &out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (isAbsent(value)) {
        out.reset();
        return true;
    }
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

static std::optional<qint64> integerOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // toInteger() answers its default for a fraction or a value out of range; two defaults tell that apart.
    const qint64 low = value.toInteger(std::numeric_limits<qint64>::min());
    const qint64 high = value.toInteger(std::numeric_limits<qint64>::max());
    if (low != high)
        return std::nullopt;
    return low;
}

bool requiredInteger(const QJsonObject &object, const char *key, qint64 &out)
{
    const std::optional<qint64> value = integerOf(object.value(QLatin1String(key)));
    if (!value)
        return false;
    out = *value;
    return true;
}

bool optionalInteger(const QJsonObject &object, const char *key, std::optional<qint64> &out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (isAbsent(value)) {
        out.reset();
        return true;
    }
    out = integerOf(value);
    return out.has_value();
}

bool requiredBool(const QJsonObject &object, const char *key, bool &out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isBool())
        return false;
    out = value.toBool();
    return true;
}

std::optional<QJsonValue> parse(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (document.isObject())
        return QJsonValue(document.object());
    if (document.isArray())
        return QJsonValue(document.array());
    return std::nullopt;
}

} // namespace AuthJson

using namespace AuthJson;

namespace {

void putOptional(QJsonObject &object, const char *key, const std::optional<QString> &value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

} // namespace

std::optional<AuthUser> AuthUser::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject o = json.toObject();
    AuthUser user;
    const bool ok = requiredInteger(o, "id", user.id) && optionalInteger(o, "credits", user.credits) &&
                    requiredText(o, "email", user.email) && optionalText(o, "google_id", user.googleId) &&
                    optionalText(o, "name", user.name) && optionalText(o, "avatar_url", user.avatarUrl) &&
                    requiredText(o, "role", user.role) && requiredText(o, "auth_provider", user.authProvider) &&
                    requiredBool(o, "email_verified", user.emailVerified) && requiredText(o, "status", user.status) &&
                    requiredText(o, "created_at", user.createdAt) && requiredText(o, "updated_at", user.updatedAt) &&
                    optionalText(o, "last_login_at", user.lastLoginAt);
    if (!ok)
        return std::nullopt;
    return user;
}

QJsonObject AuthUser::toJson() const
{
    QJsonObject o;
    o.insert(QLatin1String("id"), id);
    if (credits)
        o.insert(QLatin1String("credits"), *credits);
    o.insert(QLatin1String("email"), email);
    putOptional(o, "google_id", googleId);
    putOptional(o, "name", name);
    putOptional(o, "avatar_url", avatarUrl);
    o.insert(QLatin1String("role"), role);
    o.insert(QLatin1String("auth_provider"), authProvider);
    o.insert(QLatin1String("email_verified"), emailVerified);
    o.insert(QLatin1String("status"), status);
    o.insert(QLatin1String("created_at"), createdAt);
    o.insert(QLatin1String("updated_at"), updatedAt);
    putOptional(o, "last_login_at", lastLoginAt);
    return o;
}

std::optional<AuthSession> AuthSession::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject o = json.toObject();
    std::optional<AuthUser> user = AuthUser::fromJson(o.value(QLatin1String("user")));
    AuthSession session;
    if (!user || !requiredText(o, "token", session.token) || !requiredText(o, "expires_at", session.expiresAt))
        return std::nullopt;
    session.user = std::move(*user);
    return session;
}

std::optional<AuthSession> AuthSession::fromJsonData(const QByteArray &data)
{
    const std::optional<QJsonValue> json = parse(data);
    if (!json)
        return std::nullopt;
    return fromJson(*json);
}

QJsonObject AuthSession::toJson() const
{
    QJsonObject o;
    o.insert(QLatin1String("user"), user.toJson());
    o.insert(QLatin1String("token"), token);
    o.insert(QLatin1String("expires_at"), expiresAt);
    return o;
}

QByteArray AuthSession::toJsonData() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<QDateTime> AuthSession::parseExpiry(const QString &text)
{
    // The internet date-time form: full date, "T", time with colons, an optional fraction of a second, and "Z"
    // or an offset. Qt's own ISO parser also takes a bare date, which must count as no expiry at all.
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:(Z)|([+-])(\d{2}):(\d{2}))$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    int milliseconds = 0;
    if (match.hasCaptured(7))
        milliseconds = match.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), milliseconds);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    if (!match.hasCaptured(8)) {
        const int hours = match.captured(10).toInt();
        const int minutes = match.captured(11).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (match.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toUTC();
}

bool AuthSession::isExpired(const QDateTime &now) const
{
    const std::optional<QDateTime> end = parseExpiry(expiresAt);
    if (!end)
        return true;
    return now.toMSecsSinceEpoch() >= end->toMSecsSinceEpoch();
}

bool AuthSession::isExpired() const
{
    return isExpired(QDateTime::currentDateTimeUtc());
}

std::optional<EmailCodeResponse> EmailCodeResponse::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject o = json.toObject();
    EmailCodeResponse response;
    if (!requiredText(o, "email", response.email) || !requiredText(o, "expires_at", response.expiresAt))
        return std::nullopt;
    return response;
}

QJsonObject EmailCodeResponse::toJson() const
{
    return QJsonObject{{QLatin1String("email"), email}, {QLatin1String("expires_at"), expiresAt}};
}

std::optional<EmailVerifyResponse> EmailVerifyResponse::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject o = json.toObject();
    EmailVerifyResponse response;
    const QJsonValue user = o.value(QLatin1String("user"));
    if (!isAbsent(user)) {
        response.user = AuthUser::fromJson(user);
        if (!response.user)
            return std::nullopt;
    }
    if (!optionalText(o, "token", response.token) || !optionalText(o, "expires_at", response.expiresAt) ||
        !optionalText(o, "code", response.code) || !optionalText(o, "redirect_url", response.redirectUrl))
        return std::nullopt;
    return response;
}

QJsonObject EmailVerifyResponse::toJson() const
{
    QJsonObject o;
    if (user)
        o.insert(QLatin1String("user"), user->toJson());
    putOptional(o, "token", token);
    putOptional(o, "expires_at", expiresAt);
    putOptional(o, "code", code);
    putOptional(o, "redirect_url", redirectUrl);
    return o;
}

std::optional<ApiError> ApiError::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject o = json.toObject();
    ApiError error;
    if (!optionalText(o, "code", error.code) || !requiredText(o, "message", error.message))
        return std::nullopt;
    return error;
}
