#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class FocusSweepLoadingView;
class InspectImageViewport;
class LoadFailedAnimationView;
class MediaDropCanvasView;

// The slider comparison: the two images of a pair in the same place, the second shown left of a divider the user
// drags, the first right of it. The base pane takes the gestures; the overlay pane follows it and is cut at the
// divider. The view takes every mouse event inside it, so the panes never see one directly.
class ImageRevealView : public QWidget {
    Q_OBJECT
public:
    explicit ImageRevealView(QWidget *parent = nullptr);
    ~ImageRevealView() override;

    InspectImageViewport *viewport() const { return m_viewport; }
    InspectImageViewport *overlayViewport() const { return m_overlay; }
    // The divider's place as a fraction of the width, 0 to 1.
    qreal fraction() const { return m_fraction; }
    void setFraction(qreal fraction);

    // `a` in the base pane, `b` in the overlay; either missing hides the panes and shows the loading mark, or the
    // failure mark when `failed`.
    void setImages(const std::optional<QImage> &a, const std::optional<QImage> &b, bool failed);
    void rotate(int quarters);
    void flip(bool horizontal);
    void setDropTarget(MediaDropCanvasView *target);
    void setCornerRadius(qreal radius);
    bool isLoadingShown() const;
    bool isFailureShown() const;
    QRectF dividerFrame() const;

    // Handles a wheel event routed to the view: at fit a sideways touchpad scroll moves the divider, else the
    // base pane pans or zooms.
    void handleWheel(class QWheelEvent *event);
    void handlePinch(qreal magnification);

    std::function<void(const QPoint &globalPosition)> onActionMenu;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void follow();
    void moveDivider(qreal x);
    void updateMask();

    InspectImageViewport *m_viewport = nullptr;
    InspectImageViewport *m_overlay = nullptr;
    FocusSweepLoadingView *m_loadingView = nullptr;
    LoadFailedAnimationView *m_failureView = nullptr;
    QWidget *m_divider = nullptr;
    qreal m_fraction = 0.5;
    bool m_panesShown = false;
};
