#include "Media/MediaInfo.h"

MediaInfo::MediaInfo(const QUrl &url, bool isLocal, Kind kind)
    : m_url(url)
    , m_isLocal(isLocal)
    , m_kind(kind)
{
}

std::optional<MediaInfo> MediaInfo::from(const DetectedPath &path)
{
    using Case = DetectedPath::Kind;
    const std::optional<QUrl> url = path.url();
    if (!url)
        return std::nullopt;
    switch (path.kind()) {
    case Case::localImage:
        return MediaInfo(*url, true, Kind::image);
    case Case::remoteImage:
        return MediaInfo(*url, false, Kind::image);
    case Case::localVideo:
        return MediaInfo(*url, true, Kind::video);
    case Case::remoteVideo:
        return MediaInfo(*url, false, Kind::video);
    case Case::localMarkdown:
        return MediaInfo(*url, true, Kind::markdown);
    case Case::remoteMarkdown:
        return MediaInfo(*url, false, Kind::markdown);
    case Case::localText:
        return MediaInfo(*url, true, Kind::text);
    case Case::remoteText:
        return MediaInfo(*url, false, Kind::text);
    case Case::localPDF:
        return MediaInfo(*url, true, Kind::pdf);
    case Case::remotePDF:
        return MediaInfo(*url, false, Kind::pdf);
    case Case::webPage:
        return MediaInfo(*url, false, Kind::webPage);
    case Case::localOther:
        return MediaInfo(*url, true, Kind::other);
    case Case::remoteOther:
        return MediaInfo(*url, false, Kind::other);
    case Case::localFolder:
        return MediaInfo(*url, true, Kind::folder);
    case Case::unresolvedFilename:
    case Case::unresolvedRelativePath:
    case Case::invalid:
        break;
    }
    return std::nullopt;
}

QString MediaInfo::kindName(Kind kind)
{
    switch (kind) {
    case Kind::image:
        return QStringLiteral("image");
    case Kind::video:
        return QStringLiteral("video");
    case Kind::markdown:
        return QStringLiteral("markdown");
    case Kind::text:
        return QStringLiteral("text");
    case Kind::pdf:
        return QStringLiteral("pdf");
    case Kind::webPage:
        return QStringLiteral("webPage");
    case Kind::other:
        return QStringLiteral("other");
    case Kind::folder:
        return QStringLiteral("folder");
    }
    return {};
}

LoadedMedia::LoadedMedia(Kind kind, const MediaInfo &info)
    : m_kind(kind)
    , m_info(info)
{
}

LoadedMedia LoadedMedia::image(const QImage &image, const MediaInfo &info)
{
    LoadedMedia media(Kind::image, info);
    media.m_image = image;
    return media;
}

LoadedMedia LoadedMedia::video(const QUrl &url, const QSizeF &naturalSize, const MediaInfo &info)
{
    LoadedMedia media(Kind::video, info);
    media.m_videoURL = url;
    media.m_naturalSize = naturalSize;
    return media;
}

LoadedMedia LoadedMedia::openable(const MediaInfo &info)
{
    return LoadedMedia(Kind::openable, info);
}
