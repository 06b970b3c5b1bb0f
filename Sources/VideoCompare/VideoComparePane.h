#pragma once

#include "VideoCompare/VideoTransport.h"

#include <QImage>
#include <QMetaObject>
#include <QPoint>
#include <QSizeF>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class MediaDropCanvasView;

// What the video window asks of one of its panes, beyond the transport: the real pane is VideoInspectViewport;
// tests give the window their own. The window sets the callbacks right after making a pane. Main thread.
class VideoComparePane : public QWidget, public VideoTransportPane {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual int index() const = 0;
    virtual void replaceSource(const QUrl &url) = 0;
    // Drags over the pane are judged and dropped by the window's canvas (held weakly).
    virtual void setDropTarget(MediaDropCanvasView *target) = 0;
    // Covers the pane with 10 % black: the inactive pane of a compare pair.
    virtual void setDimmed(bool dimmed) = 0;
    virtual bool isDimmed() const = 0;
    virtual bool isMuted() const = 0;
    virtual void setMuted(bool muted) = 0;
    // The upright size of the video as the player knows it, when it does.
    virtual std::optional<QSizeF> naturalSize() const = 0;
    // Whether the pane has drawn a frame of its current source.
    virtual bool hasPaintedFrame() const = 0;
    // Frames per second of the pane's video, once probed.
    virtual void setFrameRate(double fps) = 0;
    // The frame at `seconds` at the video's own size (a pane that capturesShownFrame(): the frame it shows), or
    // nothing when the pane cannot grab one; the completion runs later, on the main thread.
    virtual void captureFrame(double seconds, std::function<void(std::optional<QImage>)> completion)
    {
        Q_UNUSED(seconds);
        QMetaObject::invokeMethod(
            this, [completion = std::move(completion)] { completion(std::nullopt); }, Qt::QueuedConnection);
    }
    // Whether captureFrame() gives the frame on screen rather than the one at the time asked: such a pane must
    // stand at that time first.
    virtual bool capturesShownFrame() const { return false; }
    // A still of what a page-played pane shows now, for its filmstrip tile; nothing for other panes.
    virtual void captureThumbnail(std::function<void(std::optional<QImage>)> completion)
    {
        QMetaObject::invokeMethod(
            this, [completion = std::move(completion)] { completion(std::nullopt); }, Qt::QueuedConnection);
    }

    std::function<void()> onActivate;
    std::function<void(const QPoint &globalPosition)> onActionMenu;
    std::function<void()> onReady;
    std::function<void(double duration, const QSizeF &size)> onWebMMetadata;
    std::function<void(double)> onTimeUpdate;
    std::function<void()> onEnded;
    // The video played to its end and its declared length was wrong: the length it really has (just before
    // onEnded).
    std::function<void(double duration)> onDurationMeasured;
    // WebM panes only: the poster frame read before the first frame plays, and the first frame shown.
    std::function<void(const QImage &)> onWebMPosterReady;
    std::function<void()> onWebMFrameReady;

Q_SIGNALS:
    // The first frame of the current source reached the screen.
    void firstFramePainted();
};
