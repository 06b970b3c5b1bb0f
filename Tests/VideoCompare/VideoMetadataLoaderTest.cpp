#include "VideoClips.h"

#include "Support/TestEnvironment.h"
#include "VideoCompare/VideoMetadataLoader.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMap>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

QMap<int, VideoMetadataLoader::Facts> loadAll(VideoMetadataLoader &loader, const QList<MediaInfo> &items,
    int expected, quint64 generation = 1)
{
    QMap<int, VideoMetadataLoader::Facts> answers;
    loader.onLoaded = [&](int index, quint64 carried, const VideoMetadataLoader::Facts &facts) {
        EXPECT_EQ(carried, generation);
        answers.insert(index, facts);
    };
    loader.load(items, generation);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return answers.size() >= expected; }, 30000));
    return answers;
}

MediaInfo video(const QString &path)
{
    return MediaInfo(QUrl::fromLocalFile(path), true, MediaInfo::Kind::video);
}

} // namespace

TEST(VideoMetadataLoaderTest, ProbesClipsIntoUprightSizesCodecNamesAndFileSizes)
{
    ASSERT_FALSE(VideoClips::portrait().isEmpty());
    ASSERT_FALSE(VideoClips::audioOnly().isEmpty());
    ASSERT_FALSE(VideoClips::matroska().isEmpty());
    MediaInfo sized = video(VideoClips::landscape());
    sized.dimensions = QSizeF(640, 360); // an item that already knows its size keeps it

    VideoMetadataLoader::setDefaultProbe({}); // the real ffprobe, whatever an earlier test set
    VideoMetadataLoader loader;
    const QList<MediaInfo> items = {video(VideoClips::portrait()), video(VideoClips::audioOnly()),
        video(VideoClips::matroska()), sized, video(QStringLiteral("/nowhere/clip.WebM"))};
    const QMap<int, VideoMetadataLoader::Facts> answers = loadAll(loader, items, 4);
    TestEnvironment::waitFor([] { return false; }, 100);
    EXPECT_FALSE(answers.contains(4)) << "a WebM item is left to its pane";

    const VideoMetadataLoader::Facts portrait = answers.value(0);
    EXPECT_EQ(portrait.dimensions, QSizeF(108, 192));
    EXPECT_NEAR(portrait.duration, 1.0, 0.1);
    EXPECT_EQ(portrait.metadata.videoCodec, QStringLiteral("H.264 / AVC"));
    EXPECT_EQ(portrait.metadata.audioCodec, QStringLiteral("AAC"));
    EXPECT_EQ(portrait.metadata.fps, 30.0f);
    EXPECT_TRUE(portrait.metadata.videoBitrate);
    EXPECT_EQ(portrait.fileSize, QFileInfo(VideoClips::portrait()).size());

    const VideoMetadataLoader::Facts audio = answers.value(1);
    EXPECT_FALSE(audio.metadata.fps);
    EXPECT_FALSE(audio.metadata.videoCodec);
    EXPECT_FALSE(audio.metadata.videoBitrate);
    EXPECT_FALSE(audio.dimensions);
    EXPECT_EQ(audio.metadata.audioCodec, QStringLiteral("AAC"));

    const VideoMetadataLoader::Facts untagged = answers.value(2);
    EXPECT_EQ(untagged.metadata.videoCodec, QStringLiteral("H.264 / AVC"));
    EXPECT_EQ(untagged.metadata.fps, 25.0f);
    EXPECT_FALSE(untagged.metadata.audioCodec);

    EXPECT_EQ(answers.value(3).dimensions, QSizeF(640, 360));
}

TEST(VideoMetadataLoaderTest, NonFiniteOrMissingDurationsCountAsNotArrived)
{
    struct Row {
        const char *name;
        std::optional<double> probed;
        std::optional<double> itemDuration;
        double expected;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const Row rows[] = {
        {"probed", 12.5, std::nullopt, 12.5},
        {"probe failed: the item's own duration", std::nullopt, 12.5, 12.5},
        {"nothing known", std::nullopt, std::nullopt, 0},
        {"infinite", infinity, std::nullopt, 0},
        {"not a number", std::nan(""), std::nullopt, 0},
        {"huge stays a number", 1e300, std::nullopt, 1e300},
    };
    for (const Row &row : rows) {
        VideoProbe::Result result;
        result.duration = row.probed;
        MediaInfo item = video(QStringLiteral("/clip.mp4"));
        item.duration = row.itemDuration;
        EXPECT_EQ(VideoMetadataLoader::factsFrom(result, item).duration, row.expected) << row.name;
    }
}

TEST(VideoMetadataLoaderTest, KeepsEachURLsAnswerAcrossRenders)
{
    VideoMetadataLoader loader;
    std::atomic<int> probes = 0;
    loader.probe = [&probes](const QUrl &) {
        ++probes;
        VideoProbe::Result result;
        result.duration = 3;
        return result;
    };
    const QList<MediaInfo> items = {video(QStringLiteral("/a.mp4")), video(QStringLiteral("/b.mov"))};
    EXPECT_EQ(loadAll(loader, items, 2, 1).value(1).duration, 3);
    EXPECT_EQ(loadAll(loader, items, 2, 2).value(0).duration, 3);
    EXPECT_EQ(probes, 2);
}

TEST(VideoMetadataLoaderTest, PanesAndTheLoaderShareOneProbePerFile)
{
    std::atomic<int> probes = 0;
    VideoMetadataLoader::setDefaultProbe([&probes](const QUrl &url) {
        ++probes;
        // Long enough that every asker below comes while the probe still runs.
        QThread::msleep(100);
        VideoProbe::Result result;
        result.duration = 4;
        result.rotation = url.fileName() == QLatin1String("portrait.mp4") ? 90 : 0;
        return result;
    });
    const int startedBefore = VideoMetadataLoader::probesStarted();

    // Two panes on two files ask for their rotation, then the window's loader for both files' facts.
    QObject paneA;
    QObject paneB;
    QList<int> rotations;
    const QUrl portrait = QUrl::fromLocalFile(QStringLiteral("/clips/portrait.mp4"));
    const QUrl landscape = QUrl::fromLocalFile(QStringLiteral("/clips/landscape.mp4"));
    VideoMetadataLoader::probeShared(portrait, &paneA, [&](const auto &probed) { rotations << probed.result.rotation; });
    VideoMetadataLoader::probeShared(landscape, &paneB, [&](const auto &probed) { rotations << probed.result.rotation; });
    {
        // A pane closed before the answer hears nothing, and its going ends nobody else's wait.
        QObject gonePane;
        VideoMetadataLoader::probeShared(portrait, &gonePane, [&](const auto &) { rotations << -1; });
    }
    VideoMetadataLoader loader;
    const QMap<int, VideoMetadataLoader::Facts> answers
        = loadAll(loader, {video(portrait.toLocalFile()), video(landscape.toLocalFile())}, 2);

    EXPECT_EQ(answers.value(0).duration, 4);
    EXPECT_EQ(answers.value(1).duration, 4);
    TestEnvironment::waitFor([&] { return rotations.size() >= 2; }, 5000);
    std::sort(rotations.begin(), rotations.end());
    EXPECT_EQ(rotations, QList<int>({0, 90}));
    EXPECT_EQ(probes, 2) << "one ffprobe run per file";
    EXPECT_EQ(VideoMetadataLoader::probesStarted() - startedBefore, 2);

    // Nothing is kept past the run: a pane opened later probes the file again (it may have changed).
    bool answered = false;
    VideoMetadataLoader::probeShared(portrait, &paneA, [&](const auto &) { answered = true; });
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return answered; }, 5000));
    EXPECT_EQ(probes, 3);
    VideoMetadataLoader::setDefaultProbe({});
}
