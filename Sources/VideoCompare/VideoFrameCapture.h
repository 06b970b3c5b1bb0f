#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVideoFrame>

#include <functional>
#include <optional>

class QObject;

// The pieces of the video window's frame capture that need no window: the exact frame of a video at a time
// (ffmpeg, the input sought before it is opened), the side-by-side join of two panes' frames and the name a
// capture is saved under. Static only.
class VideoFrameCapture {
public:
    VideoFrameCapture() = delete;

    using FrameCompletion = std::function<void(std::optional<QImage>)>;

    // Where one or two frames stand in the joined image: each scaled to the taller one's height (aspect kept),
    // left to right with a gap of 2. One frame stands alone at its size; none gives nothing.
    static QList<QRectF> joinedLayout(const QList<QSizeF> &frames);
    // The frames drawn at joinedLayout() on black; one frame is returned as it is. Nothing without a frame or when
    // the image cannot be allocated.
    static std::optional<QImage> join(const QList<QImage> &frames);
    // join() and the freeze for the editor, on the background for two frames or more; the completion runs on the
    // main thread.
    static void joinForEditor(const QList<QImage> &frames, FrameCompletion completion);

    // Whether the frame stamped `frameStart` (frames `frameDuration` apart) is the one shown at `seconds`, which
    // counts as the frame it falls in, like grabTime(). A player's stamp may stand a little before its frame's
    // start (up to a quarter frame) or anywhere inside it (the first frame after a seek carries the seek's time).
    static bool isFrameShownAt(double frameStart, double seconds, double frameDuration);
    // A frame a pane painted, upright at its decoded size, converted on the background; the completion runs once on
    // the main thread, unless `context` is gone by then.
    static void convertShownFrame(const QVideoFrame &frame, int rotation, QObject *context, FrameCompletion completion);

    // The frame shown at `seconds` (frames `frameDuration` apart) at the video's own size, upright: from a local
    // file; for an http(s) address, from the remote-media cache's copy when there is one, else from the address
    // itself (ffmpeg limited to the http, https, tcp and tls protocols). Off the main thread, within the
    // process-wide frame-grab limit and a time-out; the completion runs once on the main thread, unless `context`
    // is gone by then.
    static void grabExactFrame(
        const QUrl &source, double seconds, double frameDuration, QObject *context, FrameCompletion completion);
    // The time to seek ffmpeg's input to for the frame shown at `seconds`. An input seek yields the first frame at
    // or after its time, and a paused player often stands inside a frame: halfway after the previous frame's
    // start lands on the shown one, with room for the millisecond rounding of the argument.
    static double grabTime(double seconds, double frameDuration);
    static QStringList remoteExactFrameArguments(const QUrl &url, double seconds);

    // The source name a capture of `url` is saved under: a file's name, or the percent-decoded last component of
    // an address's path (it may hold "/" or "..": the capture writer cleans it). Nothing for an empty one.
    static std::optional<QString> sourceName(const QUrl &url);
};
