#include "UI/LocaleText.h"

#include <gtest/gtest.h>

// The short relative times of the task list: the largest whole unit, past and future, in the locale given.
TEST(LocaleText, RelativeShortPicksTheLargestWholeUnit)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    struct Row {
        const char *name;
        qint64 offset;
        const char *english;
    } rows[] = {
        {"seconds", -42, "42 sec. ago"},
        {"just under two minutes", -119, "1 min. ago"},
        {"minutes", -125, "2 min. ago"},
        {"hours", -3 * 3600 - 5, "3 hr. ago"},
        {"one day", -26 * 3600, "1 day ago"},
        {"days", -2 * 86400, "2 days ago"},
        {"weeks", -15 * 86400, "2 wk. ago"},
        {"years", -800 * 86400, "2 yr. ago"},
        {"a clock ahead", 7200, "in 2 hr."},
        {"just created", 0, "now"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(LocaleText::relativeShort(now.addSecs(row.offset), now, english), QString::fromUtf8(row.english))
            << row.name;
    EXPECT_EQ(LocaleText::relativeShort(now.addSecs(-125), now, chinese), QStringLiteral("2分钟前"));
    EXPECT_EQ(LocaleText::relativeShort(now.addSecs(-26 * 3600), now, QLocale::c()), QStringLiteral("1 day ago"));
    EXPECT_TRUE(LocaleText::relativeShort(QDateTime(), now, english).isEmpty());
}
