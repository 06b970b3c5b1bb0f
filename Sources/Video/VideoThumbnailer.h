#pragma once

#include "Media/VideoThumbnailSource.h"

#include <QList>

// The media loader's video stills: a frame half a second in, at most 320 × 240, upright, from the player's own
// decoders (GStreamer) or from ffmpeg's libraries in the still helper, tried in an order that suits the video; a
// remote video that GStreamer cannot open is shot from its downloaded copy, when there is one (nothing is
// downloaded for a still). Every grab counts against the process-wide frame-grab limit. Registered with ImageLoader at launch.
class VideoThumbnailer : public VideoThumbnailSource {
public:
    enum class Step { nativeOnSource, ffmpegOnSource, ffmpegOnCachedCopy, nativeOnCachedCopy };

    // The sources tried for a URL, in order.
    static QList<Step> steps(const QUrl &url);

    void makeThumbnail(const QUrl &url, std::function<void(std::optional<QImage>)> completion) override;

    static constexpr double frameSeconds = 0.5;
    static constexpr int maxWidth = 320;
    static constexpr int maxHeight = 240;
};
