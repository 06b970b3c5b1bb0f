#include "Preview/ImageFillView.h"

#include "UI/PanelStyle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Points a wheel notch moves the image when the device reports no pixel deltas.
constexpr qreal notchDistance = 40;

} // namespace

ImageFillView::ImageFillView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImageFillView::setImage(const QImage &image, const QSizeF &pointSize)
{
    m_image = image;
    m_imageSize = pointSize;
    update();
}

void ImageFillView::clearImage()
{
    m_image = QImage();
    m_imageSize = QSizeF();
    update();
}

void ImageFillView::setCurrentZoom(double zoom)
{
    m_currentZoom = zoom;
    update();
}

void ImageFillView::setPanOffset(const QPointF &offset)
{
    m_panOffset = offset;
    update();
}

QPointF ImageFillView::constrainedPan(const QPointF &pan, const QSizeF &image, const QSizeF &view, qreal z)
{
    if (z <= 1 || image.width() <= 0 || image.height() <= 0 || view.width() <= 0 || view.height() <= 0)
        return pan;
    const qreal fit = std::min(view.width() / image.width(), view.height() / image.height());
    const qreal limitX = std::max<qreal>(0, (image.width() * fit * z - view.width()) / 2);
    const qreal limitY = std::max<qreal>(0, (image.height() * fit * z - view.height()) / 2);
    return {std::clamp(pan.x(), -limitX, limitX), std::clamp(pan.y(), -limitY, limitY)};
}

QRectF ImageFillView::imageRect(const QSizeF &image, const QSizeF &view, qreal z, const QPointF &pan)
{
    if (image.width() <= 0 || image.height() <= 0)
        return {};
    const qreal fit = std::min(view.width() / image.width(), view.height() / image.height());
    const QSizeF size = image * fit * z;
    const QPointF centre(view.width() / 2 + pan.x() * z, view.height() / 2 + pan.y() * z);
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

void ImageFillView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), PanelStyle::canvas());
    if (m_image.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(imageRect(m_imageSize, QSizeF(size()), m_currentZoom, m_panOffset), m_image);
}

void ImageFillView::constrainPan()
{
    m_panOffset = constrainedPan(m_panOffset, m_imageSize, QSizeF(size()), m_currentZoom);
}

void ImageFillView::mousePressEvent(QMouseEvent *event)
{
    if (m_currentZoom > 1 && event->button() == Qt::LeftButton) {
        m_isDragging = true;
        m_lastMouseLocation = event->globalPosition();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ImageFillView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_isDragging || m_currentZoom <= 1) {
        event->ignore();
        return;
    }
    const QPointF location = event->globalPosition();
    m_panOffset += location - m_lastMouseLocation;
    m_lastMouseLocation = location;
    constrainPan();
    update();
}

void ImageFillView::mouseReleaseEvent(QMouseEvent *event)
{
    m_isDragging = false;
    event->accept();
}

void ImageFillView::wheelEvent(QWheelEvent *event)
{
    if (m_currentZoom <= 1) {
        QWidget::wheelEvent(event);
        return;
    }
    event->accept();
    // Positive deltas (wheel away from the user, fingers down on a touchpad) move the image down and right, as a
    // document's content moves.
    const QPointF delta = !event->pixelDelta().isNull() ? QPointF(event->pixelDelta())
                                                        : QPointF(event->angleDelta()) / 120.0 * notchDistance;
    if (delta.isNull())
        return;
    m_panOffset += delta;
    constrainPan();
    update();
}
