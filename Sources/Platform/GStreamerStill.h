#pragma once

#include <QImage>
#include <QSize>
#include <QUrl>

#include <optional>

// One still of a video through GStreamer, the player's own decoders: the frame at a time, turned upright by the
// stream's orientation tags and scaled down (never up) to fit a box. Files and http(s) addresses only. Blocking:
// call it off the main thread.
namespace GStreamerStill {

std::optional<QImage> frame(const QUrl &url, double seconds, const QSize &box, double timeoutSeconds = 10.0);

} // namespace GStreamerStill
