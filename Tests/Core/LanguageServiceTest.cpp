#include "Core/LanguageService.h"
#include "Core/Preferences.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

class LanguageServiceTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        LanguageService::setTableFolder({});
        Preferences::shared().setAppLanguage(Preferences::AppLanguage::english);
    }

    QString makeTables(const QByteArray &english, const QByteArray &chinese)
    {
        const QString folder = TestEnvironment::makeFolder(QStringLiteral("tables"));
        if (!english.isNull())
            TestEnvironment::writeFile(folder + QStringLiteral("/en.lproj/Localizable.strings"), english);
        if (!chinese.isNull())
            TestEnvironment::writeFile(folder + QStringLiteral("/zh-Hans.lproj/Localizable.strings"), chinese);
        return folder;
    }
};

} // namespace

TEST_F(LanguageServiceTest, LookupOrderForBothLanguages)
{
    LanguageService::setTableFolder(makeTables(
        "/* English */\n\"Open\" = \"Open\";\n\"Only English\" = \"Only in English\";\n\"Empty here\" = \"English value\";\n",
        "\"Open\" = \"打开\";\n\"Empty here\" = \"\";\n// comment\n\"Only Chinese\" = \"只有中文\";\n"));

    Preferences::shared().setAppLanguage(Preferences::AppLanguage::chinese);
    EXPECT_EQ(LanguageService::translation(QStringLiteral("Open")), QStringLiteral("打开"));
    EXPECT_EQ(LanguageService::translation(QStringLiteral("Empty here")), QStringLiteral("English value"));
    EXPECT_EQ(LanguageService::translation(QStringLiteral("Only English")), QStringLiteral("Only in English"));
    EXPECT_EQ(LanguageService::translation(QStringLiteral("Missing everywhere")), QStringLiteral("Missing everywhere"));

    // The next lookup after a change of the setting already uses the other table.
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::english);
    EXPECT_EQ(LanguageService::translation(QStringLiteral("Open")), QStringLiteral("Open"));
    EXPECT_EQ(LanguageService::translation(QStringLiteral("Only Chinese")), QStringLiteral("Only Chinese"));
}

TEST_F(LanguageServiceTest, MissingOrBrokenTablesDegradeToEnglishThenTheKey)
{
    LanguageService::setTableFolder(makeTables("\"Open\" = \"Open it\";\n", QByteArray()));
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::chinese);
    EXPECT_EQ(LanguageService::translation(QStringLiteral("Open")), QStringLiteral("Open it"));

    LanguageService::setTableFolder(makeTables("\"Open\" = \"Open it\";\n", "\"Open\" = \"打开\"\n")); // no ';'
    EXPECT_EQ(LanguageService::translation(QStringLiteral("Open")), QStringLiteral("Open it"));
}

TEST_F(LanguageServiceTest, ShippedTablesParseAndCoverTheSameKeys)
{
    const auto english = LanguageService::parseStrings([] {
        QFile file(QStringLiteral(":/en.lproj/Localizable.strings"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }());
    const auto chinese = LanguageService::parseStrings([] {
        QFile file(QStringLiteral(":/zh-Hans.lproj/Localizable.strings"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }());
    ASSERT_TRUE(english.has_value());
    ASSERT_TRUE(chinese.has_value());
    for (auto it = english->begin(); it != english->end(); ++it)
        EXPECT_FALSE(chinese->value(it.key()).isEmpty()) << "no Chinese text for: " << it.key().toStdString();
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::chinese);
    EXPECT_EQ(LanguageService::translation(QStringLiteral("Cancel")), QStringLiteral("取消"));
}

TEST(StringsParser, ReadsEscapesAndComments)
{
    const auto table = LanguageService::parseStrings(
        "\xEF\xBB\xBF/* a */ \"a \\\"b\\\"\" = \"line\\nnext\\t\\u00e9\"; // tail\n\"k\"=\"v\";");
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->value(QStringLiteral("a \"b\"")), QStringLiteral("line\nnext\t\u00e9"));
    EXPECT_EQ(table->value(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_FALSE(LanguageService::parseStrings("\"unterminated = \"x\";").has_value());
    EXPECT_FALSE(LanguageService::parseStrings("\"a\" \"b\";").has_value());
}

TEST(DisplayableValue, TrimsAndRejectsNullWords)
{
    const QList<std::pair<QString, bool>> rows = {
        {QStringLiteral("  NULL "), false}, {QStringLiteral("<Null>"), false}, {QStringLiteral("nil"), false},
        {QString(), false},                 {QStringLiteral("   \n"), false},  {QStringLiteral("0"), true},
        {QStringLiteral("none"), true},     {QStringLiteral("nullable"), true},
    };
    for (const auto &[text, expected] : rows)
        EXPECT_EQ(isDisplayableValue(text), expected) << text.toStdString();
}
