#pragma once

#include <QImage>
#include <QUrl>

#include <functional>
#include <optional>

// Makes the small still of a video that the media loader keeps in its video thumbnail cache (a frame half a
// second in, at most 320 × 240, upright). The video component provides it and registers it once with
// ImageLoader::setVideoThumbnailSource(); the loader owns the caching.
class VideoThumbnailSource {
public:
    virtual ~VideoThumbnailSource() = default;

    // Calls `completion` exactly once, on the main thread, with the frame or with nothing.
    virtual void makeThumbnail(const QUrl &url, std::function<void(std::optional<QImage>)> completion) = 0;
};
