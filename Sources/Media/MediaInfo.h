#pragma once

#include "Detection/DetectedPath.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <optional>

// One previewable item, passed by everything that shows, records or processes media. Where it is, whether it is on
// this machine and what kind it is are fixed when it is made (MediaInfo::from() or the constructor); the optional
// facts start absent and are filled by whoever learns them (the media loader, the application core).
class MediaInfo {
public:
    // The order is part of the interface.
    enum class Kind { image, video, markdown, text, pdf, webPage, other, folder };

    MediaInfo(const QUrl &url, bool isLocal, Kind kind);

    // The item for a detected path, by its case alone (the file system and the URL's extension are not looked at);
    // nothing for the unresolved cases and `invalid`.
    static std::optional<MediaInfo> from(const DetectedPath &path);

    const QUrl &url() const { return m_url; }
    bool isLocal() const { return m_isLocal; }
    Kind kind() const { return m_kind; }

    // The size last reported by a loader, in points: for an image the decoded image's size (pixels when a preview
    // decode reduced it, else pixels × 72 / dpi), for a video its upright display size.
    std::optional<QSizeF> dimensions;
    std::optional<qint64> fileSize;
    // Seconds; present only when finite and greater than 0.
    std::optional<double> duration;
    // The parent folder ("~/…", or "…/" and its last two components when long) of a bare name that matched
    // several files.
    std::optional<QString> disambiguationHint;
    std::optional<QString> searchToken;
    std::optional<QString> sourceAppName;

    static QString kindName(Kind kind);

private:
    QUrl m_url;
    bool m_isLocal = false;
    Kind m_kind = Kind::other;
};

// What the media loader reports for one item of a batch: a decoded preview image, a playable video with its upright
// size, or an item that a viewer opens itself. A failed item is reported as an absent LoadedMedia.
class LoadedMedia {
public:
    enum class Kind { image, video, openable };

    static LoadedMedia image(const QImage &image, const MediaInfo &info);
    static LoadedMedia video(const QUrl &url, const QSizeF &naturalSize, const MediaInfo &info);
    static LoadedMedia openable(const MediaInfo &info);

    Kind kind() const { return m_kind; }
    const MediaInfo &info() const { return m_info; }
    // Only for `image`.
    const QImage &image() const { return m_image; }
    // Only for `video`.
    const QUrl &videoURL() const { return m_videoURL; }
    QSizeF naturalSize() const { return m_naturalSize; }

private:
    LoadedMedia(Kind kind, const MediaInfo &info);

    Kind m_kind;
    MediaInfo m_info;
    QImage m_image;
    QUrl m_videoURL;
    QSizeF m_naturalSize;
};

// Colour facts of the first image of a file, as the image information panel shows them. All three absent means
// nothing could be read.
struct ImageTechnicalMetadata {
    std::optional<QString> colorSpace; // "RGB", "Gray", "CMYK"
    std::optional<int> bitDepth; // bits per colour component
    std::optional<bool> hasAlpha;

    bool isEmpty() const { return !colorSpace && !bitDepth && !hasAlpha; }
};
