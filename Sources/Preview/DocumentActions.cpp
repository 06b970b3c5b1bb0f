#include "Preview/DocumentActions.h"

#include "Detection/PathDetector.h"
#include "Media/MediaInfo.h"
#include "Platform/FileReveal.h"

void DocumentActions::openLocalFile(const QString &path) const
{
    const std::optional<MediaInfo> info = MediaInfo::from(PathDetector().localKind(path));
    if (info && (info->kind() == MediaInfo::Kind::markdown || info->kind() == MediaInfo::Kind::text
                 || info->kind() == MediaInfo::Kind::pdf)) {
        openDocument(*info);
        return;
    }
    FileReveal::reveal({path});
}
