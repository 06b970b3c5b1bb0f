#include "Core/Preferences.h"
#include "Windows/HistoryGridLayout.h"
#include "Windows/HistoryText.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

MediaInfo item(const char *url, MediaInfo::Kind kind)
{
    const QUrl address(QString::fromUtf8(url));
    return MediaInfo(address, address.isLocalFile(), kind);
}

} // namespace

TEST(HistoryText, FormatNames)
{
    using Kind = MediaInfo::Kind;
    struct Row {
        const char *url;
        Kind kind;
        const char *expected;
    } rows[] = {
        {"file:///p/a.jpg", Kind::image, "JPEG"},       {"file:///p/a.JPEG", Kind::image, "JPEG"},
        {"file:///p/a.webp", Kind::image, "WebP"},      {"file:///p/notes.md", Kind::markdown, "Markdown"},
        {"file:///p/r.markdown", Kind::markdown, "Markdown"}, {"file:///p/clip.mov", Kind::video, "MOV"},
        {"https://example.org/docs/intro", Kind::webPage, "example.org"}, {"file:///p/Makefile", Kind::other, ""},
        {"file:///p/.bashrc", Kind::other, ""},
        // A site's root has no path component: the host's last label is no extension.
        {"https://example.org/", Kind::webPage, "example.org"}, {"https://example.org", Kind::webPage, "example.org"},
        {"https://example.org/guide.pdf", Kind::pdf, "PDF"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(HistoryText::formatName(item(row.url, row.kind)), QString::fromUtf8(row.expected)) << row.url;
}

TEST(HistoryText, DurationsAndHighlights)
{
    struct Row {
        double seconds;
        const char *expected;
    } rows[] = {{0, "0:00"}, {9.5, "0:10"}, {59.4, "0:59"}, {61, "1:01"}, {3599.4, "59:59"}, {3599.5, "1:00:00"},
                {3725, "1:02:05"}};
    for (const Row &row : rows)
        EXPECT_EQ(HistoryText::durationText(row.seconds), QString::fromUtf8(row.expected)) << row.seconds;

    using Range = std::pair<qsizetype, qsizetype>;
    EXPECT_EQ(HistoryText::highlightRange(QStringLiteral("Holiday Photo photo.jpg"), QStringLiteral("photo")),
              Range(8, 5));
    EXPECT_EQ(HistoryText::highlightRange(QStringLiteral("Café.jpg"), QStringLiteral("cafe")), Range(0, 4));
    EXPECT_EQ(HistoryText::highlightRange(QStringLiteral("Café.jpg"), QString()), std::nullopt);
}

TEST(HistoryText, TimesFollowTheInjectedClockAndLocale)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime now(QDate(2026, 3, 4), QTime(0, 30), zone);
    const QDateTime today(QDate(2026, 3, 4), QTime(0, 5), zone);
    const QDateTime yesterday(QDate(2026, 3, 3), QTime(23, 50), zone);
    const QDateTime older(QDate(2026, 2, 27), QTime(9, 0), zone);

    EXPECT_EQ(HistoryText::dayOf(today, now), HistoryText::Day::today);
    EXPECT_EQ(HistoryText::dayOf(yesterday, now), HistoryText::Day::yesterday);
    EXPECT_EQ(HistoryText::dayOf(older, now), HistoryText::Day::earlier);

    EXPECT_EQ(HistoryText::timeText(today, false, now, english).simplified(), QStringLiteral("12:05 AM"));
    EXPECT_EQ(HistoryText::timeText(today, true, now, english).simplified(), QStringLiteral("Today 12:05 AM"));
    EXPECT_EQ(HistoryText::timeText(yesterday, false, now, chinese), QStringLiteral("23:50"));
    EXPECT_EQ(HistoryText::timeText(yesterday, true, now, english), QStringLiteral("Yesterday"));
    EXPECT_EQ(HistoryText::timeText(older, false, now, english), QStringLiteral("Feb 27"));
    EXPECT_EQ(HistoryText::timeText(older, true, now, chinese), QStringLiteral("2月27日"));
}

TEST(HistoryGridLayout, ColumnsCardsAndGroupSpacing)
{
    const HistoryGridLayout wide = HistoryGridLayout::compute({4, 1}, 1000);
    EXPECT_EQ(wide.columns, 3);
    EXPECT_EQ(wide.cardWidth, 292);
    EXPECT_EQ(wide.cardHeight, 249);
    ASSERT_EQ(wide.headers.size(), 2);
    EXPECT_EQ(wide.headers[0], QRectF(40, 23, 920, 20));
    EXPECT_EQ(wide.cards[0][0], QRectF(40, 59, 292, 249));
    EXPECT_EQ(wide.cards[0][2], QRectF(40 + 2 * 313, 59, 292, 249));
    EXPECT_EQ(wide.cards[0][3], QRectF(40, 59 + 273, 292, 249));
    // Four cards over three columns take two rows; the next header starts h × 2 + 24 + 28 below the first row.
    EXPECT_EQ(wide.headers[1].top(), 59 + 249 * 2 + 24 + 28);
    EXPECT_EQ(wide.documentHeight, wide.headers[1].top() + 36 + 249 + 28 + 60);

    const HistoryGridLayout narrow = HistoryGridLayout::compute({2}, 300);
    EXPECT_EQ(narrow.columns, 1);
    EXPECT_EQ(narrow.cardWidth, 220);
    EXPECT_EQ(HistoryGridLayout::compute({}, 1000).documentHeight, 83);
    EXPECT_EQ(HistoryGridLayout::compute({3}, 0).columns, 0);
}
