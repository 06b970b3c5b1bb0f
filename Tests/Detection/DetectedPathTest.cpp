#include "Detection/DetectedPath.h"

#include <gtest/gtest.h>

using Kind = DetectedPath::Kind;

TEST(DetectedPathTest, UrlKindsCarryTheirUrlAndNoText)
{
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/tmp/a b.png"));
    for (int i = int(Kind::localImage); i <= int(Kind::localFolder); ++i) {
        const DetectedPath path(Kind(i), url);
        EXPECT_EQ(path.kind(), Kind(i)) << DetectedPath::kindName(Kind(i)).toStdString();
        ASSERT_TRUE(path.url().has_value());
        EXPECT_EQ(*path.url(), url);
        EXPECT_TRUE(path.text().isEmpty());
        EXPECT_EQ(path.deduplicationKey(), QStringLiteral("file:///tmp/a%20b.png"));
    }
}

TEST(DetectedPathTest, UnresolvedKindsCarryTextAndNoUrl)
{
    const DetectedPath name = DetectedPath::unresolvedFilename(QStringLiteral("photo.png"));
    const DetectedPath relative = DetectedPath::unresolvedRelativePath(QStringLiteral("docs/readme.md"));
    EXPECT_EQ(name.kind(), Kind::unresolvedFilename);
    EXPECT_FALSE(name.url().has_value());
    EXPECT_EQ(name.text(), QStringLiteral("photo.png"));
    EXPECT_EQ(name.deduplicationKey(), QStringLiteral("photo.png"));
    EXPECT_EQ(relative.kind(), Kind::unresolvedRelativePath);
    EXPECT_EQ(relative.deduplicationKey(), QStringLiteral("docs/readme.md"));
}

TEST(DetectedPathTest, MismatchedPayloadGivesInvalid)
{
    const DetectedPath invalid;
    EXPECT_EQ(invalid.kind(), Kind::invalid);
    EXPECT_FALSE(invalid.url().has_value());
    EXPECT_TRUE(invalid.deduplicationKey().isEmpty());
    EXPECT_EQ(DetectedPath(Kind::unresolvedFilename, QUrl(QStringLiteral("https://a/b"))).kind(), Kind::invalid);
    EXPECT_EQ(DetectedPath(Kind::localImage, QStringLiteral("a.png")).kind(), Kind::invalid);
}

TEST(DetectedPathTest, EqualityComparesKindAndPayload)
{
    const QUrl url(QStringLiteral("https://host/a.png"));
    EXPECT_EQ(DetectedPath(Kind::remoteImage, url), DetectedPath(Kind::remoteImage, url));
    EXPECT_NE(DetectedPath(Kind::remoteImage, url), DetectedPath(Kind::webPage, url));
    EXPECT_NE(DetectedPath::unresolvedFilename(QStringLiteral("a.png")),
              DetectedPath::unresolvedRelativePath(QStringLiteral("a.png")));
}

TEST(DetectedPathTest, KindOrderAndNamesAreStable)
{
    EXPECT_EQ(int(Kind::localImage), 0);
    EXPECT_EQ(int(Kind::localFolder), 13);
    EXPECT_EQ(int(Kind::invalid), 16);
    EXPECT_EQ(DetectedPath::kindName(Kind::webPage), QStringLiteral("webPage"));
    EXPECT_EQ(DetectedPath::kindName(Kind::unresolvedRelativePath), QStringLiteral("unresolvedRelativePath"));
}
