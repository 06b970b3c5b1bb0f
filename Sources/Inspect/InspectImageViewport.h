#pragma once

#include "Capture/CaptureFreeze.h"
#include "Inspect/ImagePyramid.h"

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class FocusSweepLoadingView;
class LoadFailedAnimationView;
class QLabel;
class MediaDropCanvasView;
struct WidgetTaskRecord;

// What one pane hands another to show the same region: the zoom relative to the fitted size (1 to 20) and the
// point of the displayed image at the pane's centre, as fractions of its width and height from its left and top.
struct InspectViewportState {
    qreal zoomRelativeToFit = 1;
    QPointF normalizedCenter{0.5, 0.5};
};

// One image pane of the inspector: shows an image fitted into the pane and lets the user zoom it (1 to 20 times
// the fit), pan, turn by quarter turns and mirror it. Every change made through the pane is reported by
// onViewportChange, so the window can keep a compared partner in step. The pane paints itself: the visible part
// of a level of the image's pyramid (built off the main thread per new image), through the mirror, turn, scale
// and pan. Also shows the loading and failure marks and dims itself as the inactive side of a comparison.
class InspectImageViewport : public QWidget {
    Q_OBJECT
public:
    explicit InspectImageViewport(QWidget *parent = nullptr);
    ~InspectImageViewport() override;

    // A different image (by cache key) resets the turns and fits; the same image again keeps zoom, pan and turns.
    // A mirror stays for the next image.
    void setImage(const std::optional<QImage> &image);
    const std::optional<QImage> &image() const { return m_image; }
    bool hasImage() const { return m_image.has_value(); }
    // `reason`, when given, is said in words under the failure mark.
    void setLoadFailed(bool failed, const QString &reason = {});
    bool loadFailed() const { return m_loadFailed; }
    QString failureReason() const { return m_failureReasonText; }
    // What the pane says in a quiet line under a picture shown without a part of it (a drawing that left out a
    // picture whose format is not drawn); empty when it says nothing.
    QString note() const;
    void setLoadingIndicatorEnabled(bool enabled);
    bool isLoadingIndicatorShown() const;
    bool isFailureMarkShown() const;
    void setActiveSlot(bool active);
    bool isActiveSlot() const { return m_isActiveSlot; }
    void setCompareDimmed(bool dimmed);
    bool isCompareDimmed() const { return m_compareDimmed; }
    // False makes the pane transparent to the mouse.
    void setInteractionEnabled(bool enabled);
    // The widget run of the shown item, or nothing; its phase becomes the pane's accessible name.
    void setWidgetProcessing(const std::optional<WidgetTaskRecord> &record);
    void setDropTarget(MediaDropCanvasView *target);
    // Paints only the part left of this x (the slider's overlay); nothing: the whole pane.
    void setClipWidth(std::optional<qreal> width);
    void setCornerRadius(qreal radius);

    std::function<void(const InspectViewportState &)> onViewportChange;
    std::function<void(const QPoint &globalPosition)> onActionMenu;

    qreal zoom() const { return m_zoom; }
    QPointF normalizedCenter() const { return m_normalizedCenter; }
    QPointF panOffset() const { return m_panOffset; }
    int rotationQuarters() const { return m_rotationQuarters; }
    qreal flipX() const { return m_flipX; }
    qreal flipY() const { return m_flipY; }
    InspectViewportState state() const { return {m_zoom, m_normalizedCenter}; }
    // The fit of the displayed (turned) image into the pane; 0 without an image or size.
    qreal fitScale() const;
    // The image's on-screen rectangle in its displayed orientation, in the pane's coordinates.
    QRectF renderedRect() const;
    // What the pane shows, for a crop capture: nothing without an image or without a size.
    std::optional<CapturePane> capturePane() const;
    // Where the pane's image lies, in `view`'s coordinates; nothing without an image or size.
    std::optional<QRectF> captureDisplayRect(const QWidget *view) const;
    // How many pyramid levels are ready (1 until the smaller ones are built).
    int pyramidLevels() const { return m_pyramid ? m_pyramid->levelCount() : 0; }

    void fitToView();
    void setActualSize();
    void zoomIn();
    void zoomOut();
    void rotate(int quarters);
    void flip(bool horizontal);
    void apply(const InspectViewportState &state, bool notify);

    // The gestures, also called by the window for events that arrive elsewhere over the canvas. `position` is the
    // pointer in this pane.
    void scroll(const class QWheelEvent &event, const QPointF &position);
    void pinch(qreal magnification);
    // The wheel's delta: pixels when the device reports them, else notches (angle ÷ 120); positive upwards and
    // leftwards as the wheel reports them. Zooming at fit goes by it.
    static QPointF wheelDelta(const class QWheelEvent &event);
    // The same movement in points, which pans a zoomed image: a touchpad's pixels as they come, a notch as far as
    // the desktop scrolls a page for it (its wheel-scroll lines, of `wheelLineStep` points each).
    static QPointF panDelta(const class QWheelEvent &event);
    static constexpr qreal wheelLineStep = 20;
    // A touchpad or a device that reports pixels.
    static bool isPreciseScroll(const class QWheelEvent &event);

    // The next frame that shows an image (this one or a later one) emits imageFramePainted.
    void expectFrame() { m_framePending = true; }

    static constexpr qreal maximumZoom = 20;

Q_SIGNALS:
    // A frame with the image's pixels has been painted: the first after each new image, or after expectFrame().
    void imageFramePainted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QSizeF displayedSize() const;
    QSizeF renderedSize() const;
    void constrainPan();
    void refresh();
    void notify();
    void updateLoadStatus();
    void placeNote();
    void buildPyramid();
    QPointF imagePoint(const QPointF &panePoint) const;
    void keepImagePoint(const QPointF &imagePoint, const QPointF &panePoint);
    const QRegion &roundedClip();

    std::optional<QImage> m_image;
    qint64 m_imageKey = 0;
    std::shared_ptr<const ImagePyramid> m_pyramid;
    quint64 m_pyramidGeneration = 0;
    bool m_framePending = false;
    qreal m_flipX = 1;
    qreal m_flipY = 1;
    int m_rotationQuarters = 0;
    qreal m_zoom = 1;
    QPointF m_normalizedCenter{0.5, 0.5};
    QPointF m_panOffset;
    QPointF m_lastMouseLocation;
    bool m_dragging = false;
    bool m_interactionEnabled = true;
    bool m_loadingIndicatorEnabled = true;
    bool m_loadFailed = false;
    bool m_isActiveSlot = false;
    bool m_compareDimmed = false;
    std::optional<qreal> m_clipWidth;
    QString m_widgetStatus;
    QRegion m_clip;
    QSize m_clipSize;
    qreal m_clipRadius = -1;
    qreal m_cornerRadius = 5;
    FocusSweepLoadingView *m_loadingView = nullptr;
    LoadFailedAnimationView *m_failureView = nullptr;
    QLabel *m_failureReason = nullptr;
    QString m_failureReasonText;
    QLabel *m_note = nullptr;
    QPointer<MediaDropCanvasView> m_dropTarget;
};
