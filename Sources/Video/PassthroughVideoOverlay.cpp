#include "Video/PassthroughVideoOverlay.h"

#include "Platform/Dispatch.h"

#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QTransform>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

namespace {

// Conversions of every overlay share a few threads: a grid of looping tiles must not take a thread each.
QThreadPool &conversionPool()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(4);
        made->setObjectName(QStringLiteral("com.tobrel.video-frames"));
        return made;
    }();
    return *pool;
}

// YCbCr → RGB in 8.8 fixed point: R = s(Y − o) + rv·V, G = s(Y − o) − gu·U − gv·V, B = s(Y − o) + bu·U.
struct YuvCoefficients {
    int yScale;
    int yOffset;
    int rv;
    int gu;
    int gv;
    int bu;
};

YuvCoefficients coefficientsFor(const QVideoFrameFormat &format)
{
    QVideoFrameFormat::ColorSpace space = format.colorSpace();
    // Streams that do not say: high-definition ones are BT.709, the others BT.601.
    if (space == QVideoFrameFormat::ColorSpace_Undefined)
        space = format.frameHeight() >= 720 ? QVideoFrameFormat::ColorSpace_BT709 : QVideoFrameFormat::ColorSpace_BT601;
    const bool full = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
    switch (space) {
    case QVideoFrameFormat::ColorSpace_BT709:
        return full ? YuvCoefficients {256, 0, 403, 48, 120, 475} : YuvCoefficients {298, 16, 459, 55, 136, 541};
    case QVideoFrameFormat::ColorSpace_BT2020:
        return full ? YuvCoefficients {256, 0, 377, 42, 146, 482} : YuvCoefficients {298, 16, 430, 48, 166, 548};
    default:
        return full ? YuvCoefficients {256, 0, 359, 88, 183, 454} : YuvCoefficients {298, 16, 409, 100, 208, 516};
    }
}

inline int clampByte(int value)
{
    return value < 0 ? 0 : (value > 255 ? 255 : value);
}

inline QRgb yuvToRgb(int y, int u, int v, const YuvCoefficients &c)
{
    const int luma = (y - c.yOffset) * c.yScale + 128;
    const int cb = u - 128;
    const int cr = v - 128;
    return qRgb(clampByte((luma + c.rv * cr) >> 8), clampByte((luma - c.gu * cb - c.gv * cr) >> 8),
        clampByte((luma + c.bu * cb) >> 8));
}

// The planes of a mapped 8-bit 4:2:0 frame; chroma samples are `uvStep` bytes apart (2 when interleaved).
struct Yuv420Planes {
    const uchar *y = nullptr;
    int yStride = 0;
    const uchar *u = nullptr;
    const uchar *v = nullptr;
    int uvStride = 0;
    int uvStep = 1;
};

std::optional<Yuv420Planes> yuv420Planes(const QVideoFrame &frame)
{
    Yuv420Planes planes;
    planes.y = frame.bits(0);
    planes.yStride = frame.bytesPerLine(0);
    switch (frame.pixelFormat()) {
    case QVideoFrameFormat::Format_YUV420P:
        planes.u = frame.bits(1);
        planes.v = frame.bits(2);
        break;
    case QVideoFrameFormat::Format_YV12:
        planes.v = frame.bits(1);
        planes.u = frame.bits(2);
        break;
    case QVideoFrameFormat::Format_NV12:
        planes.u = frame.bits(1);
        planes.v = frame.bits(1) + 1;
        planes.uvStep = 2;
        break;
    case QVideoFrameFormat::Format_NV21:
        planes.v = frame.bits(1);
        planes.u = frame.bits(1) + 1;
        planes.uvStep = 2;
        break;
    default:
        return std::nullopt;
    }
    // In each layout the colour planes (one interleaved plane, or two of the same size) have plane 1's rows.
    planes.uvStride = frame.bytesPerLine(1);
    if (!planes.y || !planes.u || !planes.v)
        return std::nullopt;
    return planes;
}

// The rectangle `area` (even-aligned) of a 4:2:0 frame as RGB; halved, each pixel averages four luma samples and
// takes their one chroma sample, which costs a quarter of the full conversion.
QImage convertYuv420(const Yuv420Planes &p, const QRect &area, bool halve, const YuvCoefficients &c)
{
    const int step = halve ? 2 : 1;
    QImage image(area.width() / step, area.height() / step, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    for (int row = 0; row < image.height(); ++row) {
        const int sy = area.y() + row * step;
        const uchar *y0 = p.y + qsizetype(sy) * p.yStride;
        const uchar *y1 = halve ? y0 + p.yStride : y0;
        const uchar *uRow = p.u + qsizetype(sy / 2) * p.uvStride;
        const uchar *vRow = p.v + qsizetype(sy / 2) * p.uvStride;
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(row));
        for (int col = 0; col < image.width(); ++col) {
            const int sx = area.x() + col * step;
            const int luma = halve ? (y0[sx] + y0[sx + 1] + y1[sx] + y1[sx + 1] + 2) >> 2 : y0[sx];
            const int chroma = (sx / 2) * p.uvStep;
            out[col] = yuvToRgb(luma, uRow[chroma], vRow[chroma], c);
        }
    }
    return image;
}

// The rectangle `area` of a frame as an RGB image (halved when asked and the format allows), converted on the
// calling thread. Common formats are converted here; anything else goes through Qt's own converter.
QImage convertArea(const QVideoFrame &source, const QRect &area, bool halve)
{
    QVideoFrame frame = source;
    if (!frame.map(QVideoFrame::ReadOnly))
        return {};
    QImage image;
    if (const std::optional<Yuv420Planes> planes = yuv420Planes(frame)) {
        image = convertYuv420(*planes, area, halve, coefficientsFor(frame.surfaceFormat()));
    } else if (const QImage::Format format = QVideoFrameFormat::imageFormatFromPixelFormat(frame.pixelFormat());
               format != QImage::Format_Invalid) {
        image = QImage(frame.bits(0), frame.width(), frame.height(), frame.bytesPerLine(0), format).copy(area);
    }
    frame.unmap();
    if (image.isNull())
        image = source.toImage().copy(area);
    return image;
}

// Maps frame pixels to upright pixels for a clockwise turn.
QTransform turnOf(int rotation, const QSize &frameSize)
{
    return QImage::trueMatrix(QTransform().rotate(rotation), frameSize.width(), frameSize.height());
}

QSize upright(QSize size, int rotation)
{
    if (rotation % 180 == 90)
        size.transpose();
    return size;
}

} // namespace

struct PassthroughVideoOverlay::Job {
    QVideoFrame frame;
    int rotation = 0;
    QRectF placed; // where the whole upright frame lands, in device pixels of the view (beyond it when zoomed)
    QRectF view;   // the view, in device pixels
    qreal devicePixelRatio = 1;
    quint64 generation = 0;
};

struct PassthroughVideoOverlay::Mailbox {
    QMutex mutex;
    std::optional<Job> pending; // the newest frame not yet taken by the worker
    bool working = false;       // a worker is draining the mailbox
    std::atomic<int> conversions {0};
    // Main thread only: the view the images go to, and the generation that drops results made before a clear().
    QPointer<PassthroughVideoOverlay> owner;
    quint64 generation = 0;
};

namespace {

struct Rendered {
    QImage image;
    QRectF where;  // logical pixels of the view
    QSize viewSize; // the logical size of the view it was made for
};

// The part of the frame that shows, converted, turned and scaled to its device pixels.
Rendered renderVisiblePart(const QVideoFrame &frame, int rotation, const QRectF &placed, const QRectF &view, qreal dpr)
{
    const QSize frameSize = frame.size();
    const QSize uprightSize = upright(frameSize, rotation);
    const QRectF visible = placed.intersected(view);
    if (frameSize.isEmpty() || visible.isEmpty() || placed.isEmpty())
        return {};
    // The visible part in upright frame pixels, then in frame pixels, widened to even edges for the chroma.
    const double sx = uprightSize.width() / placed.width();
    const double sy = uprightSize.height() / placed.height();
    const QRectF uprightArea((visible.x() - placed.x()) * sx, (visible.y() - placed.y()) * sy, visible.width() * sx,
        visible.height() * sy);
    const QTransform turn = turnOf(rotation, frameSize);
    const QRectF frameArea = turn.inverted().mapRect(uprightArea);
    const int left = std::max(0, int(std::floor(frameArea.left())) & ~1);
    const int top = std::max(0, int(std::floor(frameArea.top())) & ~1);
    const int right = std::min(frameSize.width(), (int(std::ceil(frameArea.right())) + 1) & ~1);
    const int bottom = std::min(frameSize.height(), (int(std::ceil(frameArea.bottom())) + 1) & ~1);
    const QRect area(left, top, (right - left) & ~1, (bottom - top) & ~1);
    if (area.isEmpty())
        return {};
    // Where that area lands in the view: the drawn image covers exactly it.
    const QRectF uprightAligned = turn.mapRect(QRectF(area));
    const QRectF where(placed.x() + uprightAligned.x() / sx, placed.y() + uprightAligned.y() / sy,
        uprightAligned.width() / sx, uprightAligned.height() / sy);
    const QRect pixels = where.toRect();
    if (pixels.isEmpty())
        return {};
    // Halving first loses nothing when the view shows the area at half its size or less.
    const bool halve = pixels.width() * 2 <= uprightAligned.width() && pixels.height() * 2 <= uprightAligned.height();
    QImage image = convertArea(frame, area, halve);
    if (image.isNull())
        return {};
    if (rotation != 0)
        image = image.transformed(QTransform().rotate(rotation));
    if (image.size() != pixels.size())
        image = image.scaled(pixels.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(dpr);
    return {image, QRectF(pixels.x() / dpr, pixels.y() / dpr, pixels.width() / dpr, pixels.height() / dpr),
        (view.size() / dpr).toSize()};
}

} // namespace

PassthroughVideoOverlay::PassthroughVideoOverlay(QWidget *parent)
    : QWidget(parent)
    , m_sink(new QVideoSink(this))
    , m_mailbox(std::make_shared<Mailbox>())
{
    m_mailbox->owner = this;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(false);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &PassthroughVideoOverlay::takeFrame);
}

PassthroughVideoOverlay::~PassthroughVideoOverlay()
{
    // A conversion still running finds no owner and drops its image.
    QMutexLocker lock(&m_mailbox->mutex);
    m_mailbox->pending.reset();
}

void PassthroughVideoOverlay::setGravity(Gravity gravity)
{
    if (m_gravity == gravity)
        return;
    m_gravity = gravity;
    submit(m_frame);
    update();
}

void PassthroughVideoOverlay::setRotation(int degrees)
{
    const int normalized = ((degrees % 360) + 360) % 360;
    if (m_rotation == normalized)
        return;
    m_rotation = normalized;
    submit(m_frame);
    update();
}

void PassthroughVideoOverlay::setZoomScale(qreal scale)
{
    const qreal zoom = std::isfinite(scale) && scale > 0 ? scale : 1.0;
    if (qFuzzyCompare(m_zoomScale, zoom))
        return;
    m_zoomScale = zoom;
    submit(m_frame);
    update();
}

QSize PassthroughVideoOverlay::frameSize() const
{
    return m_frame.isValid() ? upright(m_frame.size(), m_rotation) : QSize();
}

QImage PassthroughVideoOverlay::currentImage() const
{
    return uprightImage(m_frame, m_rotation);
}

QImage PassthroughVideoOverlay::uprightImage(const QVideoFrame &frame, int rotation)
{
    if (!frame.isValid())
        return {};
    QImage image = convertArea(frame, QRect(QPoint(0, 0), frame.size()), false);
    if (rotation == 0 || image.isNull())
        return image;
    return image.transformed(QTransform().rotate(rotation));
}

int PassthroughVideoOverlay::conversions() const
{
    return m_mailbox->conversions.load();
}

void PassthroughVideoOverlay::clear()
{
    m_frame = QVideoFrame();
    m_shown = QImage();
    ++m_mailbox->generation;
    {
        QMutexLocker lock(&m_mailbox->mutex);
        m_mailbox->pending.reset();
    }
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

PassthroughVideoOverlay::Job PassthroughVideoOverlay::jobFor(const QVideoFrame &frame) const
{
    Job job;
    job.frame = frame;
    job.rotation = m_rotation;
    job.devicePixelRatio = devicePixelRatioF();
    job.view = QRectF(0, 0, width() * job.devicePixelRatio, height() * job.devicePixelRatio);
    const QRectF fitted = targetRect(QSizeF(frame.size()), m_rotation, job.view, m_gravity);
    const QPointF centre = job.view.center();
    job.placed = QRectF(centre + (fitted.topLeft() - centre) * m_zoomScale, fitted.size() * m_zoomScale);
    job.generation = m_mailbox->generation;
    return job;
}

void PassthroughVideoOverlay::takeFrame(const QVideoFrame &frame)
{
    if (!frame.isValid())
        return;
    m_frame = frame;
    submit(frame);
    Q_EMIT frameArrived(frame.startTime());
}

void PassthroughVideoOverlay::submit(const QVideoFrame &frame)
{
    if (!frame.isValid() || width() <= 0 || height() <= 0)
        return;
    Job job = jobFor(frame);
    bool start = false;
    {
        QMutexLocker lock(&m_mailbox->mutex);
        m_mailbox->pending = std::move(job);
        start = !m_mailbox->working;
        m_mailbox->working = true;
    }
    if (start) {
        std::shared_ptr<Mailbox> mailbox = m_mailbox;
        conversionPool().start([mailbox] { drain(mailbox); });
    }
}

void PassthroughVideoOverlay::drain(const std::shared_ptr<Mailbox> &mailbox)
{
    for (;;) {
        std::optional<Job> job;
        {
            QMutexLocker lock(&mailbox->mutex);
            if (!mailbox->pending) {
                mailbox->working = false;
                return;
            }
            job.swap(mailbox->pending);
        }
        Rendered rendered = renderVisiblePart(job->frame, job->rotation, job->placed, job->view, job->devicePixelRatio);
        ++mailbox->conversions;
        const qint64 startTime = job->frame.startTime();
        const quint64 generation = job->generation;
        job.reset(); // the frame's buffer goes back to the decoder now, not after the main thread ran
        Dispatch::main([mailbox, rendered = std::move(rendered), startTime, generation] {
            if (mailbox->owner && generation == mailbox->generation)
                mailbox->owner->present(rendered.image, rendered.where, rendered.viewSize, startTime);
        });
    }
}

void PassthroughVideoOverlay::present(const QImage &image, const QRectF &where, const QSize &viewSize, qint64 startTime)
{
    if (!m_frame.isValid() || image.isNull())
        return;
    m_shown = image;
    m_shownRect = where;
    m_shownViewSize = viewSize;
    update();
    Q_EMIT framePresented(startTime);
}

void PassthroughVideoOverlay::resizeEvent(QResizeEvent *)
{
    submit(m_frame);
}

void PassthroughVideoOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_shown.isNull())
        return;
    // Made for the current size: drawn pixel for pixel. Made for an earlier size (a resize waits for its
    // conversion): stretched over where the frame now lands, until the new image is ready.
    if (m_shownViewSize == size()) {
        painter.drawImage(m_shownRect.topLeft(), m_shown);
        return;
    }
    const Job job = jobFor(m_frame);
    const QRectF visible = job.placed.intersected(job.view);
    const qreal dpr = job.devicePixelRatio;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(visible.topLeft() / dpr, visible.size() / dpr), m_shown);
}
