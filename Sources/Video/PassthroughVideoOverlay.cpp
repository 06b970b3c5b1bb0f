#include "Video/PassthroughVideoOverlay.h"

#include <QPainter>
#include <QTransform>
#include <QVideoSink>

PassthroughVideoOverlay::PassthroughVideoOverlay(QWidget *parent)
    : QWidget(parent)
    , m_sink(new QVideoSink(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(false);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &PassthroughVideoOverlay::takeFrame);
}

PassthroughVideoOverlay::~PassthroughVideoOverlay() = default;

void PassthroughVideoOverlay::setGravity(Gravity gravity)
{
    if (m_gravity == gravity)
        return;
    m_gravity = gravity;
    update();
}

void PassthroughVideoOverlay::setRotation(int degrees)
{
    const int normalized = ((degrees % 360) + 360) % 360;
    if (m_rotation == normalized)
        return;
    m_rotation = normalized;
    update();
}

QImage PassthroughVideoOverlay::currentImage() const
{
    if (!m_frame.isValid())
        return {};
    const QImage image = m_frame.toImage();
    if (m_rotation == 0 || image.isNull())
        return image;
    return image.transformed(QTransform().rotate(m_rotation));
}

void PassthroughVideoOverlay::clear()
{
    m_frame = QVideoFrame();
    update();
}

QRectF PassthroughVideoOverlay::targetRect(
    const QSizeF &frameSize, int rotation, const QRectF &bounds, Gravity gravity)
{
    if (frameSize.isEmpty() || bounds.isEmpty())
        return {};
    QSizeF upright = frameSize;
    if (rotation % 180 == 90)
        upright.transpose();
    const QSizeF scaled = upright.scaled(
        bounds.size(), gravity == Gravity::fit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    return QRectF(bounds.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
}

void PassthroughVideoOverlay::takeFrame(const QVideoFrame &frame)
{
    if (!frame.isValid())
        return;
    m_frame = frame;
    update();
    Q_EMIT frameArrived(frame.startTime());
}

void PassthroughVideoOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_frame.isValid())
        return;
    const QRectF target = targetRect(QSizeF(m_frame.size()), m_rotation, QRectF(rect()), m_gravity);
    if (target.isEmpty())
        return;
    painter.setClipRect(rect());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Paint the frame unturned into a box of its own proportions, then turn the painter about the target's centre.
    QSizeF unturned = target.size();
    if (m_rotation % 180 == 90)
        unturned.transpose();
    painter.translate(target.center());
    painter.rotate(m_rotation);
    QVideoFrame frame = m_frame;
    QVideoFrame::PaintOptions options;
    frame.paint(&painter, QRectF(QPointF(-unturned.width() / 2, -unturned.height() / 2), unturned), options);
}
