#include "Core/LanguageService.h"
#include "SignIn/SignInPages.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <functional>

namespace {

AuthSession sampleSession()
{
    AuthSession session;
    session.user.id = 42;
    session.user.email = QStringLiteral("ada@example.com");
    session.user.name = QStringLiteral("Ada");
    session.user.credits = 12;
    session.user.authProvider = QStringLiteral("google");
    session.user.status = QStringLiteral("active");
    session.token = QStringLiteral("token");
    session.expiresAt = QStringLiteral("2030-03-04T15:07:00Z");
    return session;
}

QString rowValue(const QList<AccountPageRow> &rows, const QString &label)
{
    for (const AccountPageRow &row : rows)
        if (row.label == label)
            return row.value;
    return QStringLiteral("<no row>");
}

const QTimeZone utc = QTimeZone::utc();

} // namespace

TEST(SignInPagesTest, ScriptStringsCannotLeaveTheirLiteral)
{
    struct Row {
        const char *name;
        QString text;
        QString literal;
    };
    const Row rows[] = {
        {"quote and backslash", QStringLiteral("a\"b\\c"), QStringLiteral("\"a\\\"b\\\\c\"")},
        {"slash", QStringLiteral("a/b"), QStringLiteral("\"a\\/b\"")},
        {"closing script tag", QStringLiteral("</script><script>x()</script>"),
         QStringLiteral("\"<\\/script><script>x()<\\/script>\"")},
        {"named controls", QStringLiteral("\b\f\n\r\t"), QStringLiteral("\"\\b\\f\\n\\r\\t\"")},
        {"other controls in lower-case hex", QString(QChar(0x01)) + QChar(0x1f), QStringLiteral("\"\\u0001\\u001f\"")},
        {"CJK and emoji unchanged", QStringLiteral("登录 😀"), QStringLiteral("\"登录 😀\"")},
        {"empty", QString(), QStringLiteral("\"\"")},
    };
    for (const Row &row : rows)
        EXPECT_EQ(SignInPages::jsString(row.text), row.literal) << row.name;
}

TEST(SignInPagesTest, HtmlEscapeReplacesAmpersandFirst)
{
    EXPECT_EQ(SignInPages::htmlEscape(QStringLiteral("<a href=\"x\">Tom & 'Jerry'</a> &amp;")),
              QStringLiteral("&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jerry&#39;&lt;/a&gt; &amp;amp;"));
}

TEST(SignInPagesTest, ParsesOnlyWellFormedMessagesOfTheHandler)
{
    using Type = SignInMessage::Type;
    const QString handler = QStringLiteral("loginHandler");
    struct Row {
        const char *name;
        QString handler;
        QJsonValue body;
        std::optional<Type> type;
        QString email;
        QString code;
    };
    const Row rows[] = {
        {"google", handler, QJsonObject{{"type", "google"}}, Type::google, {}, {}},
        {"send code, trimmed", handler, QJsonObject{{"type", "sendEmailCode"}, {"email", " ada@x.io\n"}},
         Type::sendEmailCode, QStringLiteral("ada@x.io"), {}},
        {"verify, trimmed", handler,
         QJsonObject{{"type", "verifyEmailCode"}, {"email", "a@b.c"}, {"code", "\t123456 "}}, Type::verifyEmailCode,
         QStringLiteral("a@b.c"), QStringLiteral("123456")},
        {"non-text fields count as empty", handler,
         QJsonObject{{"type", "verifyEmailCode"}, {"email", 5}, {"code", QJsonArray{1}}}, Type::verifyEmailCode, {},
         {}},
        {"letters pass as a code", handler, QJsonObject{{"type", "verifyEmailCode"}, {"email", "a"}, {"code", "abc"}},
         Type::verifyEmailCode, QStringLiteral("a"), QStringLiteral("abc")},
        {"logout", handler, QJsonObject{{"type", "logout"}}, Type::logout, {}, {}},
        {"another handler", QStringLiteral("otherHandler"), QJsonObject{{"type", "logout"}}, std::nullopt, {}, {}},
        {"body is text", handler, QStringLiteral("logout"), std::nullopt, {}, {}},
        {"type is a number", handler, QJsonObject{{"type", 1}}, std::nullopt, {}, {}},
        {"type differs in case", handler, QJsonObject{{"type", "Logout"}}, std::nullopt, {}, {}},
        {"no type", handler, QJsonObject{{"email", "a@b.c"}}, std::nullopt, {}, {}},
    };
    for (const Row &row : rows) {
        const std::optional<SignInMessage> message = SignInMessage::parse(row.handler, row.body);
        ASSERT_EQ(message.has_value(), row.type.has_value()) << row.name;
        if (!message)
            continue;
        EXPECT_EQ(message->type, *row.type) << row.name;
        EXPECT_EQ(message->email, row.email) << row.name;
        EXPECT_EQ(message->code, row.code) << row.name;
    }
}

TEST(SignInPagesTest, AccountRowsFollowTheRecord)
{
    using Rows = QList<AccountPageRow>;
    const AuthSession session = sampleSession();
    EXPECT_EQ(SignInPages::accountRows(session, Preferences::AppLanguage::english, utc),
              (Rows{{"Provider", "Google"},
                    {"User ID", "42"},
                    {"Credits", "12"},
                    {"Status", LanguageService::tr("Active")},
                    {"Session expires", "Mar 4, 2030 at 3:07 PM"}}));

    struct Row {
        const char *name;
        std::function<void(AuthSession &)> change;
        QString label;
        QString value;
    };
    const Row rows[] = {
        {"provider word is exact", [](AuthSession &s) { s.user.authProvider = "Google"; }, "Provider", "Email"},
        {"e-mail provider", [](AuthSession &s) { s.user.authProvider = "email"; }, "Provider", "Email"},
        {"no credits", [](AuthSession &s) { s.user.credits.reset(); }, "Credits", QStringLiteral("\u2014")},
        {"zero credits", [](AuthSession &s) { s.user.credits = 0; }, "Credits", "0"},
        {"status words capitalized", [](AuthSession &s) { s.user.status = "PENDING review"; }, "Status",
         "Pending Review"},
        {"status null", [](AuthSession &s) { s.user.status = "null"; }, "Status", "<no row>"},
        {"status nil", [](AuthSession &s) { s.user.status = "Nil"; }, "Status", "<no row>"},
        {"status <null>", [](AuthSession &s) { s.user.status = "<null>"; }, "Status", "<no row>"},
        {"status blank", [](AuthSession &s) { s.user.status = "  "; }, "Status", "<no row>"},
        {"fractional expiry", [](AuthSession &s) { s.expiresAt = "2030-03-04T15:07:00.250Z"; }, "Session expires",
         "Mar 4, 2030 at 3:07 PM"},
        {"unparseable expiry shown as sent", [](AuthSession &s) { s.expiresAt = "next week"; }, "Session expires",
         "next week"},
        {"date without time shown as sent", [](AuthSession &s) { s.expiresAt = "2030-01-01"; }, "Session expires",
         "2030-01-01"},
        {"empty expiry", [](AuthSession &s) { s.expiresAt.clear(); }, "Session expires", "<no row>"},
    };
    for (const Row &row : rows) {
        AuthSession changed = sampleSession();
        row.change(changed);
        EXPECT_EQ(rowValue(SignInPages::accountRows(changed, Preferences::AppLanguage::english, utc), row.label),
                  row.value)
            << row.name;
    }
}

TEST(SignInPagesTest, ExpiryFollowsLanguageAndZone)
{
    const QString expiry = QStringLiteral("2030-03-04T15:07:00Z");
    EXPECT_EQ(SignInPages::formattedDate(expiry, Preferences::AppLanguage::chinese, utc),
              QStringLiteral("2030年3月4日 15:07"));
    EXPECT_EQ(SignInPages::formattedDate(expiry, Preferences::AppLanguage::english, QTimeZone("Asia/Tokyo")),
              QStringLiteral("Mar 5, 2030 at 12:07 AM"));
    EXPECT_EQ(SignInPages::formattedDate(QStringLiteral("2030-03-04T09:05:00+02:00"),
                                         Preferences::AppLanguage::chinese, utc),
              QStringLiteral("2030年3月4日 07:05"));
}

TEST(SignInPagesTest, HeadingAndInitial)
{
    struct Row {
        const char *name;
        std::optional<QString> userName;
        QString heading;
        QString initial;
    };
    const Row rows[] = {
        {"name", QStringLiteral("ada"), QStringLiteral("ada"), QStringLiteral("A")},
        {"no name: the address", std::nullopt, QStringLiteral("zoe@example.com"), QStringLiteral("Z")},
        {"empty name: the address", QString(), QStringLiteral("zoe@example.com"), QStringLiteral("Z")},
        {"leading space kept in the heading", QStringLiteral(" bo"), QStringLiteral(" bo"), QStringLiteral("B")},
        {"emoji is one letter", QStringLiteral("😀 smile"), QStringLiteral("😀 smile"), QStringLiteral("😀")},
        {"combining mark stays with its letter", QStringLiteral("e\u0301mile"), QStringLiteral("e\u0301mile"),
         QStringLiteral("E\u0301")},
        {"only spaces", QStringLiteral("   "), QStringLiteral("   "), QStringLiteral("U")},
    };
    for (const Row &row : rows) {
        AuthUser user;
        user.email = QStringLiteral("zoe@example.com");
        user.name = row.userName;
        EXPECT_EQ(SignInPages::displayName(user), row.heading) << row.name;
        EXPECT_EQ(SignInPages::initial(SignInPages::displayName(user)), row.initial) << row.name;
    }
}

TEST(SignInPagesTest, RecordAndStatusTextsCannotAddMarkup)
{
    AuthSession session = sampleSession();
    session.user.name = QStringLiteral("<img src=x onerror=alert(1)>");
    session.user.email = QStringLiteral("a&b\"'@x.io");
    const QString account = SignInPages::accountPage(session, Preferences::AppLanguage::english, utc);
    EXPECT_FALSE(account.contains(QStringLiteral("<img")));
    EXPECT_TRUE(account.contains(QStringLiteral("&lt;img src=x onerror=alert(1)&gt;")));
    EXPECT_TRUE(account.contains(QStringLiteral("a&amp;b&quot;&#39;@x.io")));
    EXPECT_FALSE(account.contains(QStringLiteral("TobrelAuth")));

    const QString status = QStringLiteral("</script><script>window.webkit.messageHandlers.loginHandler"
                                          ".postMessage({type:'logout'})</script>");
    const QString page = SignInPages::authPage(status);
    EXPECT_EQ(page.count(QStringLiteral("</script>")), 1) << "only the page's own script element ends";
    EXPECT_TRUE(page.contains(SignInPages::jsString(status)));
    EXPECT_FALSE(SignInPages::authPage().contains(QStringLiteral("addEventListener('load'")));

    for (const QString &html : {account, page})
        EXPECT_TRUE(html.contains(QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"")
                                  + SignInPages::contentSecurityPolicy() + QStringLiteral("\">")));
    EXPECT_TRUE(SignInPages::contentSecurityPolicy().startsWith(QStringLiteral("default-src 'none';")));
}
