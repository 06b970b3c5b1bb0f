// A selection taken down the request road: trimmed, its references detected, each made a media item, and the
// items routed, merged and labelled as the road does. Every name the road would search for can name a file.
#include "App/RequestRouting.h"
#include "Detection/FileNameResolver.h"
#include "Detection/PathDetector.h"
#include "FuzzSupport.h"
#include "Media/MediaInfo.h"

#include <QDir>

TOBREL_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Selections of any size reach the road; past 1 MiB only the time grows.
    if (size > 1024 * 1024)
        return 0;
    static const PathDetector *detector = new PathDetector;
    const QString selection = QString::fromUtf8(FuzzSupport::bytes(data, size)).trimmed();
    if (selection.isEmpty())
        return 0;
    const QList<DetectedPath> found = detector->detectAll(selection);
    QList<MediaInfo::Kind> kinds;
    QList<int> matchCounts;
    for (const DetectedPath &path : found) {
        if (path.kind() == DetectedPath::Kind::unresolvedFilename) {
            const QString token = FileNameResolver::normalizeToken(path.deduplicationKey());
            if (!token.isEmpty() && token.contains(QChar(0)))
                abort();
            matchCounts.append(int(token.size() % 5));
            continue;
        }
        if (const std::optional<MediaInfo> info = MediaInfo::from(path)) {
            kinds.append(info->kind());
            RequestRouting::batchIdentity(info->url());
            RequestRouting::disambiguationHint(info->url(), QDir::homePath());
            RequestRouting::isUnderProtectedDirectory(info->url(), QDir::homePath());
        }
    }
    RequestRouting::routeFor(kinds);
    const auto order = RequestRouting::fairMergeOrder(matchCounts, int(kinds.size()));
    if (order.size() + qMin<qsizetype>(kinds.size(), RequestRouting::maxItemsPerRequest) >
        qMax<qsizetype>(RequestRouting::maxItemsPerRequest, kinds.size()))
        abort();
    return 0;
}
