#include "Web/ContentSecurityPolicy.h"
#include "Web/ScriptLiteral.h"
#include "Web/WebPageScheme.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

TEST(ScriptLiteralTest, JsonCannotCloseItsScriptElement)
{
    struct Row {
        const char *name;
        QJsonValue value;
        QString literal;
    };
    const Row rows[] = {
        {"string with end tag", QStringLiteral("</script><b>"), QStringLiteral("\"<\\/script><b>\"")},
        {"object", QJsonObject{{QStringLiteral("url"), QStringLiteral("https://a/b")}},
         QStringLiteral("{\"url\":\"https:\\/\\/a\\/b\"}")},
        {"array", QJsonArray{1, QStringLiteral("q\"")}, QStringLiteral("[1,\"q\\\"\"]")},
        {"number", 2.5, QStringLiteral("2.5")},
        {"null", QJsonValue(), QStringLiteral("null")},
        {"true", true, QStringLiteral("true")},
        {"line separator", QStringLiteral("a\u2028b\n"), QStringLiteral("\"a\u2028b\\n\"")},
    };
    for (const Row &row : rows)
        EXPECT_EQ(ScriptLiteral::json(row.value), row.literal) << row.name;
}

TEST(ScriptLiteralTest, PublishedPagesHaveUnguessableAddressesAndCanBeWithdrawn)
{
    const QUrl first = WebPageScheme::publish("<p>1</p>");
    const QUrl second = WebPageScheme::publish("<p>2</p>");
    EXPECT_EQ(first.scheme(), QStringLiteral("tobrel-page"));
    EXPECT_EQ(first.host(), QStringLiteral("page"));
    EXPECT_EQ(first.path().size(), 33) << "128 random bits in hex";
    EXPECT_NE(first, second);
    EXPECT_TRUE(WebPageScheme::isPublished(first));
    WebPageScheme::withdraw(first);
    EXPECT_FALSE(WebPageScheme::isPublished(first));
    EXPECT_TRUE(WebPageScheme::isPublished(second));
    QUrl owned;
    {
        QObject owner;
        owned = WebPageScheme::publish("<p>3</p>", &owner);
        EXPECT_TRUE(WebPageScheme::isPublished(owned));
    }
    EXPECT_FALSE(WebPageScheme::isPublished(owned)) << "withdrawn with its owner";
    EXPECT_EQ(WebPageScheme::scriptUrl(QStringLiteral("marked.umd.js")).toString(),
              QStringLiteral("tobrel-page://script/marked.umd.js"));
    EXPECT_EQ(ContentSecurityPolicy::policy(),
              QStringLiteral("default-src 'none'; script-src tobrel-page:; style-src tobrel-page: 'unsafe-inline'; "
                             "connect-src 'self'; img-src tobrel-page: file: data: http: https:"));
}
