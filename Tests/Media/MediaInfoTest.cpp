#include "Media/MediaInfo.h"

#include <gtest/gtest.h>

using Case = DetectedPath::Kind;
using Kind = MediaInfo::Kind;

TEST(MediaInfoTest, EachDetectedCaseGivesItsItemOrNone)
{
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/home/u/a.png"));
    const QUrl remote(QStringLiteral("https://example.com/a.png"));
    struct Row {
        Case detected;
        QUrl url;
        bool isLocal;
        Kind kind;
    };
    const Row rows[] = {
        {Case::localImage, file, true, Kind::image},
        {Case::remoteImage, remote, false, Kind::image},
        {Case::localVideo, file, true, Kind::video},
        {Case::remoteVideo, remote, false, Kind::video},
        {Case::localMarkdown, file, true, Kind::markdown},
        {Case::remoteMarkdown, remote, false, Kind::markdown},
        {Case::localText, file, true, Kind::text},
        {Case::remoteText, remote, false, Kind::text},
        {Case::localPDF, file, true, Kind::pdf},
        {Case::remotePDF, remote, false, Kind::pdf},
        // A web page is remote even when its URL names a file on this machine.
        {Case::webPage, file, false, Kind::webPage},
        {Case::localOther, file, true, Kind::other},
        {Case::remoteOther, remote, false, Kind::other},
        {Case::localFolder, file, true, Kind::folder},
    };
    for (const Row &row : rows) {
        const std::optional<MediaInfo> info = MediaInfo::from(DetectedPath(row.detected, row.url));
        const std::string name = DetectedPath::kindName(row.detected).toStdString();
        ASSERT_TRUE(info) << name;
        EXPECT_EQ(info->url(), row.url) << name;
        EXPECT_EQ(info->isLocal(), row.isLocal) << name;
        EXPECT_EQ(info->kind(), row.kind) << name;
        // A fresh item knows nothing more, whatever the file holds.
        EXPECT_FALSE(info->dimensions || info->fileSize || info->duration || info->disambiguationHint
            || info->searchToken || info->sourceAppName)
            << name;
    }
    EXPECT_FALSE(MediaInfo::from(DetectedPath::unresolvedFilename(QStringLiteral("a.png"))));
    EXPECT_FALSE(MediaInfo::from(DetectedPath::unresolvedRelativePath(QStringLiteral("docs/a.md"))));
    EXPECT_FALSE(MediaInfo::from(DetectedPath()));
}

TEST(MediaInfoTest, CopiesAreSeparateValues)
{
    const DetectedPath path(Case::localImage, QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")));
    MediaInfo first = *MediaInfo::from(path);
    MediaInfo second = first;
    second.dimensions = QSizeF(10, 20);
    EXPECT_FALSE(first.dimensions);

    const LoadedMedia video = LoadedMedia::video(first.url(), QSizeF(1080, 1920), first);
    EXPECT_EQ(video.kind(), LoadedMedia::Kind::video);
    EXPECT_EQ(video.naturalSize(), QSizeF(1080, 1920));
    EXPECT_EQ(LoadedMedia::openable(first).kind(), LoadedMedia::Kind::openable);
}
