#include "Video/WebMPage.h"

#include <gtest/gtest.h>

TEST(WebMPageTest, SourceTextNamesTheCopyBesideThePageOrTheAddress)
{
    struct Row {
        const char *name;
        QUrl source;
        QString expected;
    };
    const Row rows[] = {
        {"upper-case extension", QUrl::fromLocalFile(QStringLiteral("/v/Clip.WEBM")), QStringLiteral("video.webm")},
        {"converted copy", QUrl::fromLocalFile(QStringLiteral("/t/video.mp4")), QStringLiteral("video.mp4")},
        {"no extension", QUrl::fromLocalFile(QStringLiteral("/v/clip")), QStringLiteral("video.webm")},
        {"remote", QUrl(QStringLiteral("https://example.com/a b.webm?x=1")),
            QStringLiteral("https://example.com/a%20b.webm?x=1")},
    };
    for (const Row &row : rows)
        EXPECT_EQ(WebMPage::sourceText(row.source), row.expected) << row.name;
}

TEST(WebMPageTest, LiteralsCannotCloseTheScriptElement)
{
    EXPECT_EQ(WebMPage::jsonLiteral(QStringLiteral("</script><b>\"x\"")),
        QStringLiteral("\"<\\/script><b>\\\"x\\\"\""));
    EXPECT_TRUE(WebMPage::pageText(QStringLiteral("https://e.com/</script>.webm"))
                    .contains(QStringLiteral("src = \"https:\\/\\/e.com\\/<\\/script>.webm\";</script>")));
}

TEST(WebMPageTest, SeekScriptWritesTheShortestFixedTime)
{
    struct Row {
        const char *name;
        double seconds;
        const char *written;
    };
    const Row rows[] = {
        {"fraction", 12.5, "12.5"},
        {"whole", 3.0, "3"},
        {"negative", -4.0, "0"},
        {"not a number", std::nan(""), "0"},
        {"infinite", INFINITY, "0"},
        {"long", 1e21, "1000000000000000000000"},
        {"tiny", 0.0000001, "0.0000001"},
    };
    for (const Row &row : rows) {
        const QString script = WebMPage::seekScript(row.seconds);
        EXPECT_TRUE(script.contains(QStringLiteral("Math.abs(v.currentTime - %1) < 0.01").arg(row.written)))
            << row.name << ": " << script.toStdString();
        EXPECT_TRUE(script.contains(QStringLiteral("v.currentTime = %1;").arg(row.written))) << row.name;
    }
}
