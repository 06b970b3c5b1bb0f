// PathDetector::detectAll on any selected text: every reference it returns is well formed.
#include "Detection/FileNameResolver.h"
#include "Detection/PathDetector.h"
#include "FuzzSupport.h"

TOBREL_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const PathDetector *detector = new PathDetector;
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));
    for (const DetectedPath &path : detector->detectAll(text)) {
        if (path.url() && path.url()->isLocalFile() && path.url()->toLocalFile().contains(QChar(0)))
            abort(); // a path with a NUL names another file
        if (path.kind() == DetectedPath::Kind::unresolvedFilename
            && !FileNameResolver::isSearchable(path.deduplicationKey()))
            abort();
    }
    FileNameResolver::normalizeToken(text);
    return 0;
}
