#include "Media/VideoProbe.h"

#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <csignal>

namespace {

// Puts executable scripts named ffmpeg and ffprobe into a folder and restores PATH afterwards.
class FakeTools {
public:
    explicit FakeTools(const QString &name)
        : m_folder(TestEnvironment::makeFolder(name))
        , m_path(qgetenv("PATH"))
    {
    }
    ~FakeTools() { qputenv("PATH", m_path); }

    QString add(const QString &tool, const QByteArray &script, const QString &folder = QString())
    {
        const QString path = (folder.isEmpty() ? m_folder : folder) + QLatin1Char('/') + tool;
        TestEnvironment::writeFile(path, "#!/bin/sh\n" + script);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    void setPath(const QString &path) { qputenv("PATH", QFile::encodeName(path)); }
    QString folder() const { return m_folder; }

private:
    QString m_folder;
    QByteArray m_path;
};

} // namespace

TEST(VideoProbeTest, ReadsUprightSizeAndDurationFromProbeOutput)
{
    struct Row {
        const char *name;
        const char *json;
        std::optional<QSizeF> size;
        std::optional<double> duration;
        int rotation = 0;
    };
    const Row rows[] = {
        {"plain", R"({"streams":[{"codec_type":"video","width":1920,"height":1080}],"format":{"duration":"12.5"}})",
            QSizeF(1920, 1080), 12.5},
        {"display matrix of a quarter turn",
            R"({"streams":[{"codec_type":"video","width":1920,"height":1080,
             "side_data_list":[{"side_data_type":"Display Matrix","rotation":-90}]}],"format":{"duration":"3"}})",
            QSizeF(1080, 1920), 3.0, 90},
        {"older rotate tag", R"({"streams":[{"codec_type":"video","width":640,"height":480,"tags":{"rotate":"270"}}]})",
            QSizeF(480, 640), std::nullopt, 270},
        {"non-square pixels", R"({"streams":[{"codec_type":"video","width":720,"height":576,
             "sample_aspect_ratio":"16:15"}],"format":{"duration":"1"}})",
            QSizeF(768, 576), 1.0},
        {"cover art of an audio file is no video",
            R"({"streams":[{"codec_type":"audio"},{"codec_type":"video","width":500,"height":500,
             "disposition":{"attached_pic":1}}],"format":{"duration":"200"}})",
            std::nullopt, 200.0},
        {"unknown length", R"({"streams":[{"codec_type":"video","width":320,"height":240}],
             "format":{"duration":"N/A"}})",
            QSizeF(320, 240), std::nullopt},
        {"zero length", R"({"streams":[{"codec_type":"video","width":320,"height":240}],"format":{"duration":"0"}})",
            QSizeF(320, 240), std::nullopt},
        {"not json", "Invalid data found when processing input", std::nullopt, std::nullopt},
    };
    for (const Row &row : rows) {
        const VideoProbe::Result result = VideoProbe::parseProbeOutput(QByteArray(row.json));
        EXPECT_EQ(result.size, row.size) << row.name;
        EXPECT_EQ(result.duration, row.duration) << row.name;
        EXPECT_EQ(result.rotation, row.rotation) << row.name;
    }
}

TEST(VideoProbeTest, FindsTheToolsOnThePathThenInTheUsualFolders)
{
    FakeTools tools(QStringLiteral("tools"));
    const QString empty = TestEnvironment::makeFolder(QStringLiteral("empty-path"));
    const QString localBin = TestEnvironment::home() + QStringLiteral("/.local/bin");
    QDir().mkpath(localBin);
    const QString local = tools.add(QStringLiteral("ffmpeg"), "exit 0\n", localBin);
    tools.setPath(empty);
    EXPECT_EQ(VideoProbe::ffmpegPath(), local);

    // A relative PATH entry would name whatever folder the process happens to work in: never searched.
    const QString workFolder = TestEnvironment::makeFolder(QStringLiteral("work"));
    QDir(workFolder).mkpath(QStringLiteral("bin"));
    tools.add(QStringLiteral("ffmpeg"), "exit 0\n", workFolder + QStringLiteral("/bin"));
    const QString previousFolder = QDir::currentPath();
    QDir::setCurrent(workFolder);
    tools.setPath(QStringLiteral("bin:") + empty);
    EXPECT_EQ(VideoProbe::ffmpegPath(), local);
    QDir::setCurrent(previousFolder);
    // No ffprobe beside it: the system's.
    EXPECT_EQ(VideoProbe::ffprobePath(), QStringLiteral("/usr/bin/ffprobe"));

    const QString onPath = tools.add(QStringLiteral("ffmpeg"), "exit 0\n");
    const QString beside = tools.add(QStringLiteral("ffprobe"), "exit 0\n");
    tools.setPath(empty + QStringLiteral(":") + tools.folder());
    EXPECT_EQ(VideoProbe::ffmpegPath(), onPath);
    EXPECT_EQ(VideoProbe::ffprobePath(), beside);
    QFile::remove(local);
}

TEST(VideoProbeTest, ALateProbeIsKilled)
{
    FakeTools tools(QStringLiteral("slow-tools"));
    const QString pidFile = tools.folder() + QStringLiteral("/pid");
    tools.add(QStringLiteral("ffmpeg"), "exit 0\n");
    tools.add(QStringLiteral("ffprobe"), "echo $$ > '" + QFile::encodeName(pidFile) + "'\nexec /bin/sleep 30\n");
    tools.setPath(tools.folder());
    QElapsedTimer clock;
    clock.start();
    const VideoProbe::Result result
        = VideoProbe::probe(QUrl::fromLocalFile(TestEnvironment::home() + QStringLiteral("/any.mp4")), 0.5);
    EXPECT_GE(clock.elapsed(), 450);
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_FALSE(result.size);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(file.readAll().trimmed().toInt());
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid, 0), 0) << "the probe is still running";
}

TEST(VideoProbeTest, RemoteProbesTakeOnlyWebUrls)
{
    FakeTools tools(QStringLiteral("recording-tools"));
    const QString log = tools.folder() + QStringLiteral("/arguments");
    tools.add(QStringLiteral("ffmpeg"), "exit 0\n");
    tools.add(QStringLiteral("ffprobe"), "printf '%s\\n' \"$@\" > '" + QFile::encodeName(log) + "'\necho '{}'\n");
    tools.setPath(tools.folder());
    VideoProbe::probe(QUrl(QStringLiteral("https://example.com/clip.mp4")));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> arguments = file.readAll().trimmed().split('\n');
    const qsizetype whitelist = arguments.indexOf("-protocol_whitelist");
    ASSERT_GE(whitelist, 0);
    EXPECT_EQ(arguments.value(whitelist + 1), "http,https,tcp,tls");
    EXPECT_EQ(arguments.constLast(), "https://example.com/clip.mp4");

    QFile::remove(log);
    VideoProbe::probe(QUrl(QStringLiteral("ftp://example.com/clip.mp4")));
    EXPECT_FALSE(QFile::exists(log)) << "no probe for other schemes";
}

TEST(VideoProbeTest, ReadsCodecFactsOfTheFirstVideoAndAudioStreams)
{
    const VideoProbe::Result mp4 = VideoProbe::parseProbeOutput(R"({"streams":[
        {"codec_type":"video","codec_name":"h264","codec_tag":"0x31637661","width":64,"height":64,
         "disposition":{"attached_pic":1}},
        {"codec_type":"video","codec_name":"h264","profile":"High","codec_tag":"0x31637661","width":64,"height":64,
         "r_frame_rate":"0/0","avg_frame_rate":"30000/1001","bit_rate":"1200000"},
        {"codec_type":"audio","codec_name":"aac","codec_tag":"0x6134706d"},
        {"codec_type":"audio","codec_name":"opus","codec_tag":"0x0000"}]})");
    ASSERT_TRUE(mp4.videoCodec);
    EXPECT_EQ(mp4.videoCodec->tag, 0x61766331u); // "avc1", the cover art skipped
    EXPECT_EQ(mp4.videoCodec->profile, QStringLiteral("High"));
    ASSERT_TRUE(mp4.frameRate);
    EXPECT_NEAR(*mp4.frameRate, 29.97, 0.001); // no base rate: the average
    EXPECT_EQ(mp4.videoBitRate, 1200000.0);
    ASSERT_TRUE(mp4.audioCodec);
    EXPECT_EQ(mp4.audioCodec->tag, 0x6d703461u); // "mp4a", the first audio stream

    const VideoProbe::Result matroska = VideoProbe::parseProbeOutput(R"({"streams":[
        {"codec_type":"video","codec_name":"vp9","codec_tag":"0x0000","width":64,"height":64,
         "r_frame_rate":"25/1","avg_frame_rate":"24/1","bit_rate":"N/A"}]})");
    ASSERT_TRUE(matroska.videoCodec);
    EXPECT_EQ(matroska.videoCodec->tag, 0u);
    EXPECT_EQ(matroska.videoCodec->name, QStringLiteral("vp9"));
    EXPECT_EQ(matroska.frameRate, 25.0);
    EXPECT_FALSE(matroska.videoBitRate);
    EXPECT_FALSE(matroska.audioCodec);
}
