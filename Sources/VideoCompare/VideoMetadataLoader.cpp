#include "VideoCompare/VideoMetadataLoader.h"

#include "Media/DecodeLimiter.h"
#include "Platform/Dispatch.h"

#include <QFileInfo>
#include <QPointer>

#include <atomic>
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

struct Waiter {
    QPointer<QObject> context;
    bool hasContext = false;
    std::function<void(const VideoMetadataLoader::Probed &)> completion;
};

// Which default probe a run used: a run of a probe since replaced is joined by nobody.
std::atomic<quint64> defaultProbeVersion {0};

// The runs of the default probe going on now, by URL and probe, with everyone waiting for each. Main thread only.
using RunKey = std::pair<QUrl, quint64>;
QHash<RunKey, QList<Waiter>> &probesInFlight()
{
    static QHash<RunKey, QList<Waiter>> inFlight;
    return inFlight;
}

void deliverAll(const QList<Waiter> &waiters, const VideoMetadataLoader::Probed &probed)
{
    for (const Waiter &waiter : waiters)
        if (!waiter.hasContext || waiter.context)
            waiter.completion(probed);
}

std::atomic<int> startedProbes {0};

} // namespace

VideoMetadataLoader::VideoMetadataLoader(QObject *parent)
    : QObject(parent)
{
}

void VideoMetadataLoader::setDefaultProbe(std::function<VideoProbe::Result(const QUrl &)> probe)
{
    defaultProbe() = probe ? std::move(probe) : [](const QUrl &url) { return VideoProbe::probe(url); };
    ++defaultProbeVersion;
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

void VideoMetadataLoader::probeShared(
    const QUrl &url, QObject *context, std::function<void(const Probed &)> completion)
{
    request(url, {}, context, std::move(completion));
}

int VideoMetadataLoader::probesStarted()
{
    return startedProbes.load();
}

void VideoMetadataLoader::request(const QUrl &url, const std::function<VideoProbe::Result(const QUrl &)> &ownProbe,
    QObject *context, std::function<void(const Probed &)> completion)
{
    Waiter waiter {context, context != nullptr, std::move(completion)};
    // Only runs of the default probe are shared: a loader with a probe of its own runs it for itself.
    std::optional<RunKey> key;
    if (!ownProbe) {
        key = RunKey(url, defaultProbeVersion.load());
        auto &inFlight = probesInFlight();
        const bool running = inFlight.contains(*key);
        inFlight[*key].append(std::move(waiter));
        if (running)
            return;
    }
    ++startedProbes;
    auto probed = std::make_shared<Probed>();
    const auto run = ownProbe ? ownProbe : defaultProbe();
    VideoProbe::probeLimiter()->submit(
        [probed, run, url] {
            probed->result = run(url);
            // The file's size is read here too, off the main thread.
            if (url.isLocalFile()) {
                const QFileInfo file(url.toLocalFile());
                if (file.isFile())
                    probed->fileSize = file.size();
            }
        },
        [probed, key, waiter = std::move(waiter)]() mutable {
            Dispatch::main([probed, key, waiter = std::move(waiter)] {
                deliverAll(key ? probesInFlight().take(*key) : QList<Waiter> {waiter}, *probed);
            });
        });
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
        request(item.url(), probe, this, [this, index, generation, item](const Probed &probed) {
            const VideoProbe::Result &result = probed.result;
            // Only answers that say something are kept: a file that was missing may be there next time.
            if (result.duration || result.videoCodec || result.audioCodec)
                m_results.insert(item.url(), result);
            MediaInfo sized = item;
            if (item.isLocal() && !item.fileSize && probed.fileSize)
                sized.fileSize = probed.fileSize;
            deliver(index, generation, sized, result);
        });
    }
}

void VideoMetadataLoader::deliver(int index, quint64 generation, const MediaInfo &item, const VideoProbe::Result &result)
{
    if (onLoaded)
        onLoaded(index, generation, factsFrom(result, item));
}
