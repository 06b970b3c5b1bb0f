#include "VideoCompare/VideoMetadataLoader.h"

#include "Media/DecodeLimiter.h"
#include "Platform/Dispatch.h"

#include <QFileInfo>
#include <QPointer>

#include <cmath>

namespace {

std::optional<QString> codecText(const std::optional<VideoProbe::Result::Codec> &codec, bool video)
{
    if (!codec)
        return std::nullopt;
    quint32 code = codec->tag;
    if (code == 0)
        code = VideoTechnicalMetadata::codeForCodecName(codec->name, codec->profile);
    if (code == 0)
        return codec->name.isEmpty() ? std::nullopt : std::optional<QString>(codec->name);
    return video ? VideoTechnicalMetadata::videoCodecName(code) : VideoTechnicalMetadata::audioCodecName(code);
}

std::function<VideoProbe::Result(const QUrl &)> &defaultProbe()
{
    static std::function<VideoProbe::Result(const QUrl &)> probe = [](const QUrl &url) {
        return VideoProbe::probe(url);
    };
    return probe;
}

} // namespace

VideoMetadataLoader::VideoMetadataLoader(QObject *parent)
    : QObject(parent)
    , probe(defaultProbe())
{
}

void VideoMetadataLoader::setDefaultProbe(std::function<VideoProbe::Result(const QUrl &)> probe)
{
    defaultProbe() = probe ? std::move(probe) : [](const QUrl &url) { return VideoProbe::probe(url); };
}

bool VideoMetadataLoader::isWebM(const QUrl &url)
{
    return QFileInfo(url.path()).suffix().compare(QLatin1String("webm"), Qt::CaseInsensitive) == 0;
}

VideoMetadataLoader::Facts VideoMetadataLoader::factsFrom(const VideoProbe::Result &result, const MediaInfo &item)
{
    Facts facts;
    const double duration = result.duration.value_or(item.duration.value_or(0));
    facts.duration = std::isfinite(duration) && duration > 0 ? duration : 0;
    if (result.videoCodec) {
        if (result.frameRate && *result.frameRate > 0)
            facts.metadata.fps = float(*result.frameRate);
        if (result.videoBitRate)
            facts.metadata.videoBitrate = float(*result.videoBitRate);
    }
    facts.metadata.videoCodec = codecText(result.videoCodec, true);
    facts.metadata.audioCodec = codecText(result.audioCodec, false);
    facts.dimensions = item.dimensions ? item.dimensions : result.size;
    facts.fileSize = item.fileSize;
    return facts;
}

void VideoMetadataLoader::load(const QList<MediaInfo> &infos, quint64 generation)
{
    for (int index = 0; index < infos.size(); ++index) {
        const MediaInfo &item = infos[index];
        if (isWebM(item.url()))
            continue;
        const auto known = m_results.constFind(item.url());
        if (known != m_results.constEnd()) {
            const VideoProbe::Result result = *known;
            Dispatch::main(this, [this, index, generation, item, result] { deliver(index, generation, item, result); });
            continue;
        }
        QPointer<VideoMetadataLoader> self(this);
        const auto run = probe;
        VideoProbe::probeLimiter()->submit([self, run, index, generation, item] {
            VideoProbe::Result result = run(item.url());
            // The file's size is read here, off the main thread, for a local item that has none.
            std::optional<qint64> size;
            if (item.isLocal() && !item.fileSize) {
                const QFileInfo file(item.url().toLocalFile());
                if (file.isFile())
                    size = file.size();
            }
            Dispatch::main([self, index, generation, item, result, size] {
                if (!self)
                    return;
                // Only answers that say something are kept: a file that was missing may be there next time.
                if (result.duration || result.videoCodec || result.audioCodec)
                    self->m_results.insert(item.url(), result);
                MediaInfo sized = item;
                if (size)
                    sized.fileSize = size;
                self->deliver(index, generation, sized, result);
            });
        });
    }
}

void VideoMetadataLoader::deliver(int index, quint64 generation, const MediaInfo &item, const VideoProbe::Result &result)
{
    if (onLoaded)
        onLoaded(index, generation, factsFrom(result, item));
}
