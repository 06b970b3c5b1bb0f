#pragma once

#include "Account/AuthSession.h"
#include "Core/Preferences.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

// What the sign-in page posts to the panel through the "loginHandler" message handler.
struct SignInMessage {
    enum class Type { google, sendEmailCode, verifyEmailCode, logout };

    Type type = Type::google;
    // Trimmed of white space and line breaks; empty when the page sent no text.
    QString email;
    QString code;

    // None for another handler, a body that is not an object, or a "type" that is not text or not one we know.
    static std::optional<SignInMessage> parse(const QString &handlerName, const QJsonValue &body);
};

// One row of the account page's information box.
struct AccountPageRow {
    QString label; // the untranslated key
    QString value; // the shown text, before escaping
    bool operator==(const AccountPageRow &) const = default;
};

// The two pages of the sign-in panel, each built afresh as one HTML text: the sign-in page (browser sign-in
// and the e-mail code, with the page object `window.TobrelAuth` the panel talks to) and the account page. Both
// load nothing from anywhere: styles, script and the one picture are part of the text, and their content security
// policy allows nothing else. Texts of the interface are translated when the page is built. Any thread.
namespace SignInPages {

inline const QString handlerName = QStringLiteral("loginHandler");

// The text as a script string literal, quotes included; "/" is written "\/" so no text can close the page's
// <script> element.
QString jsString(const QString &text);
// "&", "<", ">", '"' and "'" as entities, the ampersand first so nothing is escaped twice.
QString htmlEscape(const QString &text);

// The heading of the account page: the user's name when it is not empty, else the address.
QString displayName(const AuthUser &user);
// The avatar letter: the first character (a whole grapheme cluster) of the trimmed display name, upper-cased;
// "U" when nothing remains.
QString initial(const QString &displayName);
// The session's end for the account page: `expiresAt` in the language's date pattern and `zone`, or the text
// unchanged when it is not an internet date-time.
QString formattedDate(const QString &expiresAt, Preferences::AppLanguage language, const QTimeZone &zone);
// Provider, user id, credits, then status and session end when they have something to show.
QList<AccountPageRow> accountRows(const AuthSession &session, Preferences::AppLanguage language,
                                  const QTimeZone &zone);

// The sign-in page; `status` is shown once the page has loaded, as an error.
QString authPage(const std::optional<QString> &status = std::nullopt);
QString accountPage(const AuthSession &session, Preferences::AppLanguage language, const QTimeZone &zone);

// The content security policy both pages open with: their own inline style and script, nothing loaded, sent,
// framed or posted anywhere.
QString contentSecurityPolicy();

} // namespace SignInPages
