#include "SignInPages.h"

#include "Core/LanguageService.h"
#include "UI/LocaleText.h"
#include "Web/ScriptLiteral.h"

#include <QJsonObject>
#include <QLocale>
#include <QTextBoundaryFinder>

namespace {

QString translated(const char *key)
{
    return LanguageService::tr(key);
}

// A fixed text of the interface, translated and escaped for markup.
QString markup(const char *key)
{
    return SignInPages::htmlEscape(translated(key));
}

// A fixed text of the interface as a script literal.
QString script(const char *key)
{
    return SignInPages::jsString(translated(key));
}

QString trimmedText(const QJsonValue &value)
{
    return value.isString() ? value.toString().trimmed() : QString();
}

// First letter of each word upper case, the rest lower case; the separators stay as they are.
QString capitalizedWords(const QString &text)
{
    QString out = text.toLower();
    bool wordStart = true;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            out[i] = c.toUpper();
            wordStart = false;
        }
    }
    return out;
}

const char *const commonStyle = R"CSS(
* { margin: 0; padding: 0; box-sizing: border-box; }
body {
  font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, sans-serif;
  background: #101113; color: #f2f0eb; min-height: 100vh; padding: 28px;
  display: flex; align-items: center; justify-content: center;
}
.container { width: 100%; max-width: 320px; }
.btn {
  width: 100%; min-height: 42px; border-radius: 8px; border: 1px solid rgba(242,240,235,0.10);
  background: #202329; color: #f2f0eb; font-size: 14px; font-weight: 560; cursor: pointer;
  display: flex; align-items: center; justify-content: center; gap: 9px; font-family: inherit;
}
.btn:hover { background: #292d34; }
/* The page still scrolls when a long record or a larger font needs it, without a bar across the panel. */
::-webkit-scrollbar { width: 0; height: 0; }
)CSS";

const char *const authStyle = R"CSS(
h1 { font-size: 22px; line-height: 1.2; font-weight: 650; text-align: center; margin-bottom: 8px; }
p { font-size: 13px; color: #a7a8aa; text-align: center; margin-bottom: 22px; }
.btn { margin-bottom: 12px; }
.btn:disabled { opacity: 0.55; cursor: default; }
.btn-primary { background: #e1b982; color: #101113; border-color: #e1b982; }
.btn-primary:hover { background: #edc995; }
.divider { display: flex; align-items: center; color: #777a7e; font-size: 12px; margin: 17px 0; }
.divider::before, .divider::after { content: ''; flex: 1; height: 1px; background: rgba(242,240,235,0.10); }
.divider span { padding: 0 12px; }
input {
  width: 100%; height: 40px; padding: 9px 11px; border: 1px solid rgba(242,240,235,0.10); border-radius: 8px;
  background: #17191c; color: #f2f0eb; font-size: 14px; margin-bottom: 10px; outline: none; font-family: inherit;
}
input:focus { border-color: #e1b982; box-shadow: 0 0 0 3px rgba(225,185,130,0.14); }
#codeWrap { display: none; }
#status {
  min-height: 36px; border-radius: 8px; padding: 10px 11px; font-size: 12px; line-height: 1.35; color: #a7a8aa;
  text-align: center; background: none;
}
#status.info { background: rgba(225,185,130,0.12); color: #e1b982; }
#status.ok { background: rgba(46,160,67,0.14); color: #79c98b; }
#status.error { background: rgba(218,54,51,0.14); color: #ff8b87; }
.google-mark { width: 18px; height: 18px; flex: 0 0 auto; }
/* With the code field shown the page holds two more rows: tighter gaps keep the status inside the panel. */
body.code-step h1 { margin-bottom: 6px; }
body.code-step p { margin-bottom: 14px; }
body.code-step .divider { margin: 10px 0; }
)CSS";

const char *const accountStyle = R"CSS(
.avatar {
  width: 56px; height: 56px; border-radius: 50%; background: #e1b982; color: #101113; font-size: 24px;
  font-weight: 650; display: flex; align-items: center; justify-content: center; margin: 0 auto 16px;
}
h1 { font-size: 20px; line-height: 1.2; font-weight: 650; text-align: center; margin-bottom: 4px;
  word-break: break-word; overflow-wrap: anywhere; }
.email { font-size: 13px; color: #a7a8aa; text-align: center; line-height: 1.4; margin-bottom: 22px;
  overflow-wrap: anywhere; }
.info { border: 1px solid rgba(242,240,235,0.10); border-radius: 8px; background: #17191c; margin-bottom: 18px;
  overflow: hidden; }
.row { display: flex; justify-content: space-between; align-items: flex-start; gap: 12px; padding: 11px 12px;
  font-size: 13px; border-bottom: 1px solid rgba(242,240,235,0.10); }
.row:last-child { border-bottom: none; }
.label { color: #a7a8aa; flex-shrink: 0; }
.value { color: #f2f0eb; text-align: right; overflow-wrap: anywhere; min-width: 0; flex-shrink: 1; }
)CSS";

// The four-colour G on a 24 × 24 grid.
const char *const googleMark =
    R"SVG(<svg class="google-mark" viewBox="0 0 24 24" aria-hidden="true">)SVG"
    R"SVG(<path fill="#4285F4" d="M22.56 12.25c0-.78-.07-1.53-.2-2.25H12v4.26h5.92c-.26 1.37-1.04 2.53-2.21 3.31v2.77h3.57c2.08-1.92 3.28-4.74 3.28-8.09z"/>)SVG"
    R"SVG(<path fill="#34A853" d="M12 23c2.97 0 5.46-.98 7.28-2.66l-3.57-2.77c-.98.66-2.23 1.06-3.71 1.06-2.86 0-5.29-1.93-6.16-4.53H2.18v2.84C3.99 20.53 7.7 23 12 23z"/>)SVG"
    R"SVG(<path fill="#FBBC05" d="M5.84 14.09c-.22-.66-.35-1.36-.35-2.09s.13-1.43.35-2.09V7.07H2.18C1.43 8.55 1 10.22 1 12s.43 3.45 1.18 4.93l2.85-2.22.81-.62z"/>)SVG"
    R"SVG(<path fill="#EA4335" d="M12 5.38c1.62 0 3.06.56 4.21 1.64l3.15-3.15C17.45 2.09 14.97 1 12 1 7.7 1 3.99 3.47 2.18 7.07l3.66 2.84c.87-2.6 3.3-4.53 6.16-4.53z"/>)SVG"
    R"SVG(</svg>)SVG";

QString document(const QString &style, const QString &body)
{
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta http-equiv=\"Content-Security-Policy\" content=\"")
           + SignInPages::contentSecurityPolicy()
           + QStringLiteral("\"><meta charset=\"UTF-8\"><meta name=\"viewport\" content=\"width=device-width, "
                            "initial-scale=1.0\"><style>")
           + QString::fromUtf8(commonStyle) + style + QStringLiteral("</style></head><body><div class=\"container\">")
           + body + QStringLiteral("</body></html>");
}

} // namespace

std::optional<SignInMessage> SignInMessage::parse(const QString &handlerName, const QJsonValue &body)
{
    if (handlerName != SignInPages::handlerName || !body.isObject())
        return std::nullopt;
    const QJsonObject object = body.toObject();
    const QJsonValue type = object.value(QLatin1String("type"));
    if (!type.isString())
        return std::nullopt;
    SignInMessage message;
    const QString name = type.toString();
    if (name == QLatin1String("google"))
        message.type = Type::google;
    else if (name == QLatin1String("sendEmailCode"))
        message.type = Type::sendEmailCode;
    else if (name == QLatin1String("verifyEmailCode"))
        message.type = Type::verifyEmailCode;
    else if (name == QLatin1String("logout"))
        message.type = Type::logout;
    else
        return std::nullopt;
    if (message.type == Type::sendEmailCode || message.type == Type::verifyEmailCode)
        message.email = trimmedText(object.value(QLatin1String("email")));
    if (message.type == Type::verifyEmailCode)
        message.code = trimmedText(object.value(QLatin1String("code")));
    return message;
}

QString SignInPages::jsString(const QString &text)
{
    return ScriptLiteral::json(QJsonValue(text));
}

QString SignInPages::htmlEscape(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    out.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    return out;
}

QString SignInPages::displayName(const AuthUser &user)
{
    return user.name && !user.name->isEmpty() ? *user.name : user.email;
}

QString SignInPages::initial(const QString &displayName)
{
    const QString trimmed = displayName.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("U");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = graphemes.toNextBoundary();
    return trimmed.left(end > 0 ? end : trimmed.size()).toUpper();
}

QString SignInPages::formattedDate(const QString &expiresAt, Preferences::AppLanguage language,
                                   const QTimeZone &zone)
{
    const std::optional<QDateTime> instant = AuthSession::parseExpiry(expiresAt);
    if (!instant)
        return expiresAt;
    const QLocale locale = language == Preferences::AppLanguage::chinese
                               ? QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China)
                               : QLocale(QLocale::English, QLocale::UnitedStates);
    return LocaleText::fixedMediumDateShortTime(*instant, locale, zone);
}

QList<AccountPageRow> SignInPages::accountRows(const AuthSession &session, Preferences::AppLanguage language,
                                               const QTimeZone &zone)
{
    const AuthUser &user = session.user;
    QList<AccountPageRow> rows;
    // The provider words are names, shown as they stand in every language.
    rows.append({QStringLiteral("Provider"),
                 user.authProvider == QLatin1String("google") ? QStringLiteral("Google") : QStringLiteral("Email")});
    rows.append({QStringLiteral("User ID"), QString::number(user.id)});
    rows.append({QStringLiteral("Credits"), user.credits ? QString::number(*user.credits) : QStringLiteral("\u2014")});
    if (isDisplayableValue(user.status))
        rows.append({QStringLiteral("Status"), LanguageService::translation(capitalizedWords(user.status))});
    const QString expiry = formattedDate(session.expiresAt, language, zone);
    if (isDisplayableValue(expiry))
        rows.append({QStringLiteral("Session expires"), expiry});
    return rows;
}

QString SignInPages::contentSecurityPolicy()
{
    return QStringLiteral("default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                          "base-uri 'none'; form-action 'none'");
}

QString SignInPages::authPage(const std::optional<QString> &status)
{
    QString body;
    body += QStringLiteral("<h1>") + markup("Welcome to Tobrel") + QStringLiteral("</h1>");
    body += QStringLiteral("<p>") + markup("Sign in with vornalix to connect this Mac.") + QStringLiteral("</p>");
    body += QStringLiteral("<button class=\"btn\" id=\"googleBtn\" onclick=\"TobrelAuth.google()\">")
            + QString::fromUtf8(googleMark) + QStringLiteral("<span>") + markup("Continue with Google")
            + QStringLiteral("</span></button>");
    body += QStringLiteral("<div class=\"divider\"><span>") + markup("or") + QStringLiteral("</span></div>");
    body += QStringLiteral("<input type=\"email\" id=\"email\" autocomplete=\"email\" placeholder=\"")
            + markup("Email address") + QStringLiteral("\">");
    body += QStringLiteral("<button class=\"btn btn-primary\" id=\"sendBtn\" onclick=\"TobrelAuth.sendCode()\">")
            + markup("Send code") + QStringLiteral("</button>");
    body += QStringLiteral("<div id=\"codeWrap\"><input type=\"text\" id=\"code\" inputmode=\"numeric\" "
                           "maxlength=\"6\" placeholder=\"")
            + markup("6 digit code") + QStringLiteral("\">")
            + QStringLiteral("<button class=\"btn btn-primary\" id=\"verifyBtn\" onclick=\"TobrelAuth.verifyCode()\">")
            + markup("Verify and sign in") + QStringLiteral("</button></div>");
    body += QStringLiteral("<div id=\"status\"></div></div>");

    QString code = QStringLiteral(R"JS(
(function () {
  'use strict';
  function el(id) { return document.getElementById(id); }
  var auth = {
    post: function (payload) { window.webkit.messageHandlers.loginHandler.postMessage(payload); },
    google: function () {
      auth.setStatus(%1, 'info');
      auth.post({ type: 'google' });
    },
    sendCode: function () {
      var email = el('email').value.trim();
      if (!email) { auth.setStatus(%2, 'error'); return; }
      auth.setBusy(true);
      auth.setStatus(%3, 'info');
      auth.post({ type: 'sendEmailCode', email: email });
    },
    verifyCode: function () {
      var email = el('email').value.trim();
      var code = el('code').value.trim();
      if (!email || !/^[0-9]{6}$/.test(code)) { auth.setStatus(%4, 'error'); return; }
      auth.setBusy(true);
      auth.setStatus(%5, 'info');
      auth.post({ type: 'verifyEmailCode', email: email, code: code });
    },
    emailCodeSent: function (email) {
      el('email').value = email;
      el('codeWrap').style.display = 'block';
      document.body.classList.add('code-step');
      el('code').focus();
      auth.setBusy(false);
      auth.setStatus(%6, 'ok');
    },
    setBusy: function (isBusy) {
      el('sendBtn').disabled = !!isBusy;
      el('verifyBtn').disabled = !!isBusy;
    },
    setStatus: function (message, tone) {
      var status = el('status');
      status.textContent = message || '';
      status.className = tone || '';
      // A larger font or a longer translation can still push it below the panel's edge: bring it into view.
      if (message) status.scrollIntoView({ block: 'nearest' });
    }
  };
  window.TobrelAuth = auth;
  document.addEventListener('keydown', function (event) {
    if (event.key !== 'Enter') return;
    if (el('codeWrap').style.display === 'block') auth.verifyCode(); else auth.sendCode();
  });
)JS")
                       .arg(script("Opening Google sign-in in your browser."), script("Enter your email address."),
                            script("Sending code..."), script("Enter the 6 digit code from your email."),
                            script("Verifying code..."),
                            script("Code sent. Check your email and enter the 6 digit code."));
    if (status) {
        code += QStringLiteral("  window.addEventListener('load', function () { auth.setStatus(")
                + jsString(*status) + QStringLiteral(", 'error'); });\n");
    }
    code += QStringLiteral("})();\n");
    return document(QString::fromUtf8(authStyle), body + QStringLiteral("<script>") + code + QStringLiteral("</script>"));
}

QString SignInPages::accountPage(const AuthSession &session, Preferences::AppLanguage language,
                                 const QTimeZone &zone)
{
    const AuthUser &user = session.user;
    const QString name = displayName(user);
    QString body;
    body += QStringLiteral("<div class=\"avatar\">") + htmlEscape(initial(name)) + QStringLiteral("</div>");
    body += QStringLiteral("<h1>") + htmlEscape(name) + QStringLiteral("</h1>");
    body += QStringLiteral("<div class=\"email\">") + htmlEscape(user.email) + QStringLiteral("</div>");
    body += QStringLiteral("<div class=\"info\">");
    for (const AccountPageRow &row : accountRows(session, language, zone)) {
        body += QStringLiteral("<div class=\"row\"><span class=\"label\">")
                + htmlEscape(LanguageService::translation(row.label)) + QStringLiteral("</span><span class=\"value\">")
                + htmlEscape(row.value) + QStringLiteral("</span></div>");
    }
    body += QStringLiteral("</div>");
    body += QStringLiteral("<button class=\"btn\" id=\"signOutBtn\" "
                           "onclick=\"window.webkit.messageHandlers.loginHandler.postMessage({type: 'logout'})\">")
            + markup("Sign out") + QStringLiteral("</button></div>");
    return document(QString::fromUtf8(accountStyle), body);
}
