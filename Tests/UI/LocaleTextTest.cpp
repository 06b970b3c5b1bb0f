#include "UI/ByteCountFormat.h"
#include "UI/LocaleText.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);

QDateTime afternoon()
{
    return QDateTime(QDate(2026, 3, 4), QTime(15, 7), QTimeZone::systemTimeZone());
}

} // namespace

TEST(LocaleText, FormatsInTheLocaleGivenNotTheProcessDefault)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(LocaleText::fromSkeleton(afternoon(), QStringLiteral("MMMd"), english), QStringLiteral("Mar 4"));
    EXPECT_EQ(LocaleText::fromSkeleton(afternoon(), QStringLiteral("MMMd"), chinese), QStringLiteral("3月4日"));
    EXPECT_EQ(LocaleText::shortTime(afternoon(), english).simplified(), QStringLiteral("3:07 PM"));
    EXPECT_EQ(LocaleText::shortTime(afternoon(), chinese), QStringLiteral("15:07"));
    const QString medium = LocaleText::mediumDateShortTime(afternoon(), english);
    EXPECT_TRUE(medium.startsWith(QStringLiteral("Mar 4, 2026"))) << medium.toStdString();
    EXPECT_TRUE(LocaleText::mediumDateShortTime(afternoon(), chinese).startsWith(QStringLiteral("2026年3月4日")));
    EXPECT_TRUE(LocaleText::shortTime(QDateTime(), english).isEmpty());
    QLocale::setDefault(QLocale::c());
}

TEST(LocaleText, FirstMatchIgnoresCaseAndDiacriticsAndReportsTheRangeInTheText)
{
    struct Row {
        const char *name;
        QString text;
        QString query;
        std::optional<std::pair<qsizetype, qsizetype>> expected;
    } rows[] = {
        {"first of several, case ignored", QStringLiteral("Holiday Photo photo.jpg"), QStringLiteral("photo"),
         std::pair<qsizetype, qsizetype>(8, 5)},
        {"diacritic in the text", QStringLiteral("Café.jpg"), QStringLiteral("cafe"),
         std::pair<qsizetype, qsizetype>(0, 4)},
        {"decomposed accent counts with its letter", QStringLiteral("Cafe\u0301 menu"), QStringLiteral("CAFE"),
         std::pair<qsizetype, qsizetype>(0, 5)},
        {"no match", QStringLiteral("report.pdf"), QStringLiteral("photo"), std::nullopt},
        {"empty query", QStringLiteral("report.pdf"), QString(), std::nullopt},
    };
    for (const Row &row : rows)
        EXPECT_EQ(LocaleText::firstMatch(row.text, row.query, english), row.expected) << row.name;
}

TEST(ByteCountFormat, DecimalUnitsWithTheFileStylePrecision)
{
    struct Row {
        qint64 bytes;
        const char *expected;
    } rows[] = {
        {0, "Zero KB"},        {1, "1 byte"},          {999, "999 bytes"},        {1000, "1 KB"},
        {1499, "1 KB"},        {999'499, "999 KB"},    {999'600, "1 MB"},         {1'234'567, "1.2 MB"},
        {1'500'000, "1.5 MB"}, {2'000'000, "2 MB"},    {1'234'567'890, "1.23 GB"}, {5'000'000'000'000, "5 TB"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(ByteCountFormat::file(row.bytes, english), QString::fromUtf8(row.expected)) << row.bytes;
    EXPECT_EQ(ByteCountFormat::file(1'500'000, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("1,5 MB"));
}
