#include "Inspect/ImageRevealView.h"

#include "Inspect/InspectImageViewport.h"
#include "UI/FocusSweepLoadingView.h"
#include "UI/MediaDropCanvasView.h"
#include "UI/PanelStyle.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// The 2-point line between the two images, above both panes.
class RevealDivider : public QWidget {
public:
    explicit RevealDivider(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), PanelStyle::withAlpha(PanelStyle::textPrimary(), 0.82));
    }
};

} // namespace

ImageRevealView::ImageRevealView(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    m_viewport = new InspectImageViewport(this);
    m_overlay = new InspectImageViewport(this);
    for (InspectImageViewport *pane : {m_viewport, m_overlay}) {
        pane->setLoadingIndicatorEnabled(false);
        pane->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_overlay->setInteractionEnabled(false);
    m_viewport->onViewportChange = [this](const InspectViewportState &) { follow(); };
    m_loadingView = new FocusSweepLoadingView(this);
    m_loadingView->hide();
    m_failureView = new LoadFailedAnimationView(this);
    m_failureView->hide();
    m_divider = new RevealDivider(this);
    m_divider->hide();
    setFocusPolicy(Qt::ClickFocus);
}

ImageRevealView::~ImageRevealView() = default;

void ImageRevealView::follow()
{
    m_overlay->apply(m_viewport->state(), false);
}

void ImageRevealView::setFraction(qreal fraction)
{
    m_fraction = std::clamp(fraction, 0.0, 1.0);
    updateMask();
}

void ImageRevealView::setImages(const std::optional<QImage> &a, const std::optional<QImage> &b, bool failed)
{
    m_viewport->setImage(a);
    m_overlay->setImage(b);
    follow();
    m_panesShown = a && b;
    m_viewport->setVisible(m_panesShown);
    m_overlay->setVisible(m_panesShown);
    m_divider->setVisible(m_panesShown);
    m_failureView->setVisible(failed);
    const bool loading = !m_panesShown && !failed;
    if (m_loadingView->isLoading() != loading) {
        m_loadingView->setLoading(loading);
        m_loadingView->setVisible(loading);
    }
    update();
}

bool ImageRevealView::isLoadingShown() const
{
    return m_loadingView->isLoading();
}

bool ImageRevealView::isFailureShown() const
{
    return !m_failureView->isHidden();
}

void ImageRevealView::rotate(int quarters)
{
    for (InspectImageViewport *pane : {m_viewport, m_overlay})
        if (pane->hasImage())
            pane->rotate(quarters);
    follow();
}

void ImageRevealView::flip(bool horizontal)
{
    m_viewport->flip(horizontal);
    m_overlay->flip(horizontal);
    follow();
}

void ImageRevealView::setDropTarget(MediaDropCanvasView *target)
{
    if (target)
        MediaDropCanvasView::forwardDrops(this, target);
}

void ImageRevealView::setCornerRadius(qreal radius)
{
    m_viewport->setCornerRadius(radius);
    m_overlay->setCornerRadius(radius);
}

QRectF ImageRevealView::dividerFrame() const
{
    return {width() * m_fraction - 1, 0, 2, qreal(height())};
}

void ImageRevealView::updateMask()
{
    m_overlay->setClipWidth(width() * m_fraction);
    m_divider->setGeometry(dividerFrame().toRect());
}


void ImageRevealView::resizeEvent(QResizeEvent *)
{
    m_viewport->setGeometry(rect());
    m_overlay->setGeometry(rect());
    const QSize loading = FocusSweepLoadingView::designSize;
    m_loadingView->setGeometry(QRect(QPoint((width() - loading.width()) / 2, (height() - loading.height()) / 2),
                                     loading));
    m_failureView->setGeometry((width() - 170) / 2, (height() - 170) / 2, 170, 170);
    updateMask();
}

void ImageRevealView::moveDivider(qreal x)
{
    setFraction(width() > 1 ? x / width() : x);
}

void ImageRevealView::handleWheel(QWheelEvent *event)
{
    const QPointF delta = InspectImageViewport::wheelDelta(*event);
    if (m_viewport->zoom() <= 1.01 && InspectImageViewport::isPreciseScroll(*event) &&
        std::abs(delta.x()) > std::abs(delta.y())) {
        // Sideways touchpad movement at fit moves the divider.
        setFraction(m_fraction + delta.x() / std::max(qreal(width()), 1.0));
        return;
    }
    m_viewport->scroll(*event, m_viewport->mapFrom(this, event->position()));
}

void ImageRevealView::handlePinch(qreal magnification)
{
    m_viewport->pinch(magnification);
}

bool ImageRevealView::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            handlePinch(gesture->value());
            return true;
        }
        if (gesture->gestureType() == Qt::SwipeNativeGesture) {
            // The swipe's angle: 0 is rightwards, 180 leftwards.
            const qreal dx = std::round(std::cos(gesture->value() * M_PI / 180));
            if (dx != 0)
                setFraction(m_fraction - 0.1 * dx);
            return true;
        }
    }
    if (event->type() == QEvent::ContextMenu && onActionMenu) {
        onActionMenu(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    return QWidget::event(event);
}

void ImageRevealView::wheelEvent(QWheelEvent *event)
{
    handleWheel(event);
    event->accept();
}

void ImageRevealView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    moveDivider(event->position().x());
}

void ImageRevealView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_viewport->zoom() > 1.01)
        m_viewport->fitToView();
    else
        m_viewport->setActualSize();
}

void ImageRevealView::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        moveDivider(event->position().x());
    else
        QWidget::mouseMoveEvent(event);
}
