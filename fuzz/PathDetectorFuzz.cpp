// PathDetector::detectAll on any selected text: every reference it returns is well formed. The first two bytes
// also choose limits for a second, limited detection, which must give the first values of each sort of the
// unlimited one and never more than asked.
#include "Detection/FileNameResolver.h"
#include "Detection/PathDetector.h"
#include "FuzzSupport.h"

TOBREL_FUZZ_INITIALIZE

namespace {

QList<DetectedPath> ofSort(const QList<DetectedPath> &paths, bool located)
{
    QList<DetectedPath> sorted;
    for (const DetectedPath &path : paths)
        if (DetectedPath::carriesURL(path.kind()) == located)
            sorted.append(path);
    return sorted;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const PathDetector *detector = new PathDetector;
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));
    const QList<DetectedPath> all = detector->detectAll(text);
    for (const DetectedPath &path : all) {
        if (path.url() && path.url()->isLocalFile() && path.url()->toLocalFile().contains(QChar(0)))
            abort(); // a path with a NUL names another file
        if (path.kind() == DetectedPath::Kind::unresolvedFilename
            && !FileNameResolver::isSearchable(path.deduplicationKey()))
            abort();
    }

    const PathDetector::Limits limits{size > 0 ? qsizetype(data[0] % 5) : 0, size > 1 ? qsizetype(data[1] % 5) : 0};
    const QList<DetectedPath> limited = detector->detect(text, limits).paths;
    for (const bool located : {true, false}) {
        const QList<DetectedPath> wanted = ofSort(all, located);
        const QList<DetectedPath> got = ofSort(limited, located);
        const qsizetype limit = located ? limits.located : limits.unresolved;
        if (got.size() > limit || got != wanted.mid(0, std::min(limit, wanted.size())))
            abort(); // more than asked, or not the values an unlimited detection begins with
    }

    FileNameResolver::normalizeToken(text);
    return 0;
}
