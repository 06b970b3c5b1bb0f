#include "Inspect/InspectImageViewport.h"

#include "Capture/CaptureGeometry.h"
#include "Core/LanguageService.h"
#include "Media/PictureHelper.h"
#include "UI/FocusSweepLoadingView.h"
#include "UI/MediaDropCanvasView.h"
#include "Widgets/WidgetTaskRecord.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QThreadPool>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

qreal clampZoom(qreal zoom)
{
    return std::clamp(zoom, 1.0, InspectImageViewport::maximumZoom);
}

QString processingText(const WidgetTaskRecord &record)
{
    switch (record.phase) {
    case WidgetTaskPhase::uploading:
        return LanguageService::tr("Uploading…");
    case WidgetTaskPhase::submitting:
        return LanguageService::tr("Submitting…");
    case WidgetTaskPhase::processing:
        if (record.progress >= 1)
            return QStringLiteral("Processing %1%").arg(record.progress);
        return LanguageService::tr("Processing…");
    case WidgetTaskPhase::downloading:
        return LanguageService::tr("Downloading result…");
    default:
        return LanguageService::tr("Processing…");
    }
}

} // namespace

InspectImageViewport::InspectImageViewport(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    m_loadingView = new FocusSweepLoadingView(this);
    m_loadingView->hide();
    m_failureView = new LoadFailedAnimationView(this);
    m_failureView->hide();
    m_failureReason = new QLabel(this);
    m_failureReason->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_failureReason->setWordWrap(true);
    m_failureReason->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 190); font-size: 14px;"));
    m_failureReason->hide();
    m_note = new QLabel(this);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setWordWrap(true);
    m_note->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_note->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 200); background: rgba(0, 0, 0, 140); "
                                         "border-radius: 6px; font-size: 12px; padding: 4px 10px;"));
    m_note->hide();
    updateLoadStatus();
}

QString InspectImageViewport::note() const
{
    return m_note->isHidden() ? QString() : m_note->text();
}

InspectImageViewport::~InspectImageViewport() = default;

void InspectImageViewport::setImage(const std::optional<QImage> &image)
{
    const qint64 key = image ? image->cacheKey() : 0;
    const bool same = image.has_value() == m_image.has_value() && key == m_imageKey;
    m_image = image;
    m_imageKey = key;
    if (same && image)
        return;
    // The drawing says so itself, however it reached the pane (PictureHelper marks it).
    const bool leftOut = image && !image->text(QString::fromLatin1(PictureHelper::leftOutFormatKey)).isEmpty();
    const QString note
        = leftOut ? LanguageService::tr("A picture embedded in this drawing is left out: its format is not drawn.")
                  : QString();
    if (m_note->text() != note) {
        m_note->setText(note);
        m_note->setAccessibleName(note);
    }
    m_note->setVisible(!note.isEmpty());
    placeNote();
    // A different picture: start again from the fit, upright (a mirror stays).
    m_rotationQuarters = 0;
    m_pyramid.reset();
    if (image) {
        m_pyramid = ImagePyramid::existing(*image);
        if (!m_pyramid)
            m_pyramid = std::make_shared<const ImagePyramid>(*image);
    }
    m_framePending = m_framePending || image.has_value();
    ++m_pyramidGeneration;
    if (image && m_pyramid->levelCount() == 1)
        buildPyramid();
    updateLoadStatus();
    fitToView();
}

// Images whose levels are being built now, so two panes given one image build them once.
static QSet<qint64> &pyramidsInProgress()
{
    static QSet<qint64> keys;
    return keys;
}

void InspectImageViewport::buildPyramid()
{
    const QImage source = *m_image;
    if (std::max(source.width(), source.height()) <= 512 || pyramidsInProgress().contains(source.cacheKey()))
        return;
    pyramidsInProgress().insert(source.cacheKey());
    ImagePyramid::remember(source, m_pyramid);
    const quint64 generation = m_pyramidGeneration;
    QPointer<InspectImageViewport> guard(this);
    QThreadPool::globalInstance()->start([source, generation, guard] {
        auto pyramid = std::make_shared<const ImagePyramid>(ImagePyramid::build(source));
        QMetaObject::invokeMethod(qApp, [source, pyramid, generation, guard] {
            pyramidsInProgress().remove(source.cacheKey());
            if (!guard || guard->m_pyramidGeneration != generation)
                return;
            // Another pane may have built the same image's levels meanwhile: share one.
            std::shared_ptr<const ImagePyramid> shared = ImagePyramid::existing(source);
            if (!shared || shared->levelCount() < pyramid->levelCount()) {
                shared = pyramid;
                ImagePyramid::remember(source, shared);
            }
            guard->m_pyramid = shared;
            guard->update();
        }, Qt::QueuedConnection);
    });
}

void InspectImageViewport::setLoadFailed(bool failed, const QString &reason)
{
    m_loadFailed = failed;
    m_failureReasonText = failed ? reason : QString();
    if (m_failureReason->text() != m_failureReasonText) {
        m_failureReason->setText(m_failureReasonText);
        m_failureReason->setAccessibleName(m_failureReasonText);
    }
    updateLoadStatus();
}

void InspectImageViewport::setLoadingIndicatorEnabled(bool enabled)
{
    m_loadingIndicatorEnabled = enabled;
    updateLoadStatus();
}

bool InspectImageViewport::isLoadingIndicatorShown() const
{
    return m_loadingView->isLoading();
}

bool InspectImageViewport::isFailureMarkShown() const
{
    return !m_failureView->isHidden();
}

void InspectImageViewport::updateLoadStatus()
{
    const bool loading = !m_image && !m_loadFailed && m_loadingIndicatorEnabled;
    if (m_loadingView->isLoading() != loading) {
        m_loadingView->setLoading(loading);
        m_loadingView->setVisible(loading);
    }
    m_failureView->setVisible(!m_image && m_loadFailed);
    m_failureReason->setVisible(!m_image && m_loadFailed && !m_failureReasonText.isEmpty());
}

void InspectImageViewport::setActiveSlot(bool active)
{
    if (m_isActiveSlot == active)
        return;
    m_isActiveSlot = active;
    update();
}

void InspectImageViewport::setCompareDimmed(bool dimmed)
{
    if (m_compareDimmed == dimmed)
        return;
    m_compareDimmed = dimmed;
    update();
}

void InspectImageViewport::setInteractionEnabled(bool enabled)
{
    m_interactionEnabled = enabled;
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

void InspectImageViewport::setWidgetProcessing(const std::optional<WidgetTaskRecord> &record)
{
    setInteractionEnabled(true);
    const QString status = record ? processingText(*record) : QString();
    // Unchanged, the name is not set again: each setting tells the screen readers of a change.
    if (status == m_widgetStatus)
        return;
    m_widgetStatus = status;
    setAccessibleName(m_widgetStatus);
}

void InspectImageViewport::setDropTarget(MediaDropCanvasView *target)
{
    m_dropTarget = target;
    if (target)
        MediaDropCanvasView::forwardDrops(this, target);
}

void InspectImageViewport::setClipWidth(std::optional<qreal> width)
{
    if (m_clipWidth == width)
        return;
    m_clipWidth = width;
    update();
}

void InspectImageViewport::setCornerRadius(qreal radius)
{
    if (qFuzzyCompare(m_cornerRadius, radius))
        return;
    m_cornerRadius = radius;
    update();
}

QSizeF InspectImageViewport::displayedSize() const
{
    if (!m_image)
        return {};
    const QSizeF size = m_image->deviceIndependentSize();
    return m_rotationQuarters % 2 ? size.transposed() : size;
}

qreal InspectImageViewport::fitScale() const
{
    const QSizeF d = displayedSize();
    const qreal w = std::max(0, width());
    if (d.isEmpty())
        return 0;
    return std::min(w / d.width(), height() / d.height());
}

QSizeF InspectImageViewport::renderedSize() const
{
    return displayedSize() * (fitScale() * m_zoom);
}

QRectF InspectImageViewport::renderedRect() const
{
    const QSizeF r = renderedSize();
    const QPointF centre(width() / 2.0 + m_panOffset.x(), height() / 2.0 + m_panOffset.y());
    return {centre - QPointF(r.width() / 2, r.height() / 2), r};
}

void InspectImageViewport::constrainPan()
{
    const QSizeF r = renderedSize();
    const qreal mx = std::max((r.width() - width()) / 2, 0.0);
    const qreal my = std::max((r.height() - height()) / 2, 0.0);
    m_panOffset = QPointF(std::clamp(m_panOffset.x(), -mx, mx), std::clamp(m_panOffset.y(), -my, my));
    m_normalizedCenter = QPointF(0.5 - m_panOffset.x() / std::max(r.width(), 1.0),
                                 0.5 - m_panOffset.y() / std::max(r.height(), 1.0));
}

void InspectImageViewport::refresh()
{
    if (m_image && width() > 0 && height() > 0)
        constrainPan();
    update();
}

void InspectImageViewport::notify()
{
    if (onViewportChange)
        onViewportChange(state());
}

void InspectImageViewport::fitToView()
{
    m_zoom = 1;
    m_panOffset = {};
    m_normalizedCenter = {0.5, 0.5};
    refresh();
    notify();
}

void InspectImageViewport::setActualSize()
{
    if (!m_image || width() <= 0 || height() <= 0)
        return;
    const qreal fit = fitScale();
    m_zoom = fit <= 0.0001 ? maximumZoom : std::max(std::min(1 / fit, maximumZoom), 1.0);
    m_panOffset = {};
    m_normalizedCenter = {0.5, 0.5};
    refresh();
    notify();
}

void InspectImageViewport::zoomIn()
{
    if (!m_image)
        return;
    m_zoom = clampZoom(m_zoom * 1.25);
    refresh();
    notify();
}

void InspectImageViewport::zoomOut()
{
    if (!m_image)
        return;
    m_zoom = clampZoom(m_zoom * 0.8);
    refresh();
    notify();
}

void InspectImageViewport::rotate(int quarters)
{
    if (!m_image)
        return;
    m_rotationQuarters = ((m_rotationQuarters + quarters) % 4 + 4) % 4;
    refresh();
    notify();
}

void InspectImageViewport::flip(bool horizontal)
{
    if (horizontal)
        m_flipX = -m_flipX;
    else
        m_flipY = -m_flipY;
    refresh();
    notify();
}

void InspectImageViewport::apply(const InspectViewportState &state, bool notifyChange)
{
    if (!m_image)
        return;
    m_zoom = clampZoom(state.zoomRelativeToFit);
    m_normalizedCenter = state.normalizedCenter;
    const QSizeF r = renderedSize();
    m_panOffset = QPointF((0.5 - m_normalizedCenter.x()) * r.width(), (0.5 - m_normalizedCenter.y()) * r.height());
    refresh();
    if (notifyChange)
        notify();
}

QPointF InspectImageViewport::imagePoint(const QPointF &p) const
{
    const QSizeF r = renderedSize();
    const QPointF centre(width() / 2.0 + r.width() * (0.5 - m_normalizedCenter.x()),
                         height() / 2.0 + r.height() * (0.5 - m_normalizedCenter.y()));
    return {(p.x() - centre.x()) / r.width() + 0.5, (p.y() - centre.y()) / r.height() + 0.5};
}

void InspectImageViewport::keepImagePoint(const QPointF &q, const QPointF &p)
{
    const QSizeF r = renderedSize();
    const qreal cx = 0.5 - ((p.x() - width() / 2.0) - (q.x() - 0.5) * r.width()) / r.width();
    const qreal cy = 0.5 - ((p.y() - height() / 2.0) - (q.y() - 0.5) * r.height()) / r.height();
    m_panOffset = QPointF((0.5 - cx) * r.width(), (0.5 - cy) * r.height());
    constrainPan();
}

void InspectImageViewport::scroll(const QWheelEvent &event, const QPointF &position)
{
    if (!m_image)
        return;
    const QPointF delta = wheelDelta(event);
    const bool commandHeld = event.modifiers() & Qt::ControlModifier;
    if (m_zoom > 1) {
        // Upward wheel movement moves the picture down, as the content of a scrolled page does.
        const QPointF pan = panDelta(event);
        m_panOffset += QPointF(-pan.x(), pan.y());
    } else if (commandHeld || std::abs(delta.y()) > std::abs(delta.x())) {
        const QPointF q = imagePoint(position);
        m_zoom = clampZoom(m_zoom * std::pow(1.08, delta.y()));
        keepImagePoint(q, position);
    }
    refresh();
    notify();
}

void InspectImageViewport::pinch(qreal magnification)
{
    m_zoom = clampZoom(m_zoom * (1 + magnification));
    refresh();
    notify();
}

QPointF InspectImageViewport::wheelDelta(const QWheelEvent &event)
{
    if (!event.pixelDelta().isNull())
        return QPointF(event.pixelDelta());
    return QPointF(event.angleDelta()) / 120.0;
}

QPointF InspectImageViewport::panDelta(const QWheelEvent &event)
{
    if (!event.pixelDelta().isNull())
        return QPointF(event.pixelDelta());
    return QPointF(event.angleDelta()) / 120.0 * QApplication::wheelScrollLines() * wheelLineStep;
}

bool InspectImageViewport::isPreciseScroll(const QWheelEvent &event)
{
    return !event.pixelDelta().isNull() ||
           (event.pointingDevice() && event.pointingDevice()->type() == QInputDevice::DeviceType::TouchPad);
}

const QRegion &InspectImageViewport::roundedClip()
{
    if (m_clipSize != size() || m_clipRadius != m_cornerRadius) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        m_clip = QRegion(path.toFillPolygon().toPolygon());
        m_clipSize = size();
        m_clipRadius = m_cornerRadius;
    }
    return m_clip;
}

void InspectImageViewport::paintEvent(QPaintEvent *event)
{
    if (!m_image || width() <= 0 || height() <= 0) {
        if (m_compareDimmed) {
            QPainter p(this);
            p.fillRect(rect(), QColor(0, 0, 0, 26));
        }
        return;
    }
    if (m_pyramid->levelCount() == 1) {
        // Another pane showing this image may have its levels ready.
        if (std::shared_ptr<const ImagePyramid> shared = ImagePyramid::existing(*m_image);
            shared && shared->levelCount() > 1)
            m_pyramid = shared;
    }
    QPainter p(this);
    QRegion clip = roundedClip() & event->region();
    if (m_clipWidth)
        clip &= QRegion(0, 0, std::max(0, int(std::round(*m_clipWidth))), height());
    p.setClipRegion(clip);

    const qreal s = fitScale() * m_zoom;
    const qreal dpr = devicePixelRatioF();
    const QSizeF imageSize = m_image->deviceIndependentSize();
    const int levelIndex = m_pyramid->levelFor(s * dpr * m_image->devicePixelRatio());
    const QImage &level = m_pyramid->level(levelIndex);
    const qreal lx = level.width() / imageSize.width();
    const qreal ly = level.height() / imageSize.height();

    // Image points to pane points: mirror in the image's own axes, then turn, then scale and move.
    QTransform t;
    t.translate(width() / 2.0 + m_panOffset.x(), height() / 2.0 + m_panOffset.y());
    t.rotate(90.0 * m_rotationQuarters);
    t.scale(m_flipX * s, m_flipY * s);
    t.translate(-imageSize.width() / 2, -imageSize.height() / 2);
    // Only the part of the level that shows is drawn.
    const QRectF visible = t.inverted().mapRect(QRectF(clip.boundingRect())).intersected(QRectF(QPointF(), imageSize));
    if (!visible.isEmpty()) {
        QRect source = QRectF(visible.left() * lx, visible.top() * ly, visible.width() * lx, visible.height() * ly)
                           .toAlignedRect()
                           .adjusted(-1, -1, 1, 1)
                           .intersected(level.rect());
        const QRectF target(source.left() / lx, source.top() / ly, source.width() / lx, source.height() / ly);
        p.setTransform(t);
        // Magnified far beyond one pixel per point, show the pixels as they are.
        p.setRenderHint(QPainter::SmoothPixmapTransform, s * dpr / std::min(lx, ly) < 3);
        p.drawImage(target, level, source);
        p.resetTransform();
    }
    if (m_compareDimmed)
        p.fillRect(rect(), QColor(0, 0, 0, 26));
    if (m_framePending) {
        m_framePending = false;
        Q_EMIT imageFramePainted();
    }
}

void InspectImageViewport::resizeEvent(QResizeEvent *)
{
    refresh();
    const QSize loading = FocusSweepLoadingView::designSize;
    m_loadingView->setGeometry(QRect(QPoint((width() - loading.width()) / 2, (height() - loading.height()) / 2),
                                     loading));
    m_failureView->setGeometry((width() - 170) / 2, (height() - 170) / 2, 170, 170);
    m_failureReason->setGeometry(24, (height() + 170) / 2 + 8, std::max(0, width() - 48), 60);
    placeNote();
}

void InspectImageViewport::placeNote()
{
    if (m_note->isHidden())
        return;
    const int width = std::min(m_note->sizeHint().width(), std::max(0, this->width() - 48));
    const int height = m_note->heightForWidth(width);
    m_note->setGeometry((this->width() - width) / 2, this->height() - height - 16, width, height);
}

bool InspectImageViewport::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            setFocus(Qt::MouseFocusReason);
            pinch(gesture->value());
            return true;
        }
    }
    if (event->type() == QEvent::ContextMenu && onActionMenu) {
        onActionMenu(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    return QWidget::event(event);
}

void InspectImageViewport::wheelEvent(QWheelEvent *event)
{
    scroll(*event, event->position());
    event->accept();
}

void InspectImageViewport::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (m_zoom > 1) {
        m_dragging = true;
        m_lastMouseLocation = event->scenePosition();
    }
}

void InspectImageViewport::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    if (m_zoom > 1.01)
        fitToView();
    else
        setActualSize();
}

void InspectImageViewport::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !m_image || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    m_panOffset += event->scenePosition() - m_lastMouseLocation;
    m_lastMouseLocation = event->scenePosition();
    refresh();
    notify();
}

void InspectImageViewport::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

std::optional<CapturePane> InspectImageViewport::capturePane() const
{
    if (!m_image || m_image->isNull() || width() <= 0 || height() <= 0)
        return std::nullopt;
    CapturePane pane;
    pane.image = *m_image;
    pane.quarters = m_rotationQuarters;
    pane.flipX = m_flipX < 0;
    pane.flipY = m_flipY < 0;
    pane.paneSize = QSizeF(size());
    pane.zoom = m_zoom;
    pane.center = m_normalizedCenter;
    return pane;
}

std::optional<QRectF> InspectImageViewport::captureDisplayRect(const QWidget *view) const
{
    const std::optional<CapturePane> pane = capturePane();
    if (!pane || !view)
        return std::nullopt;
    QSize pixels = pane->image.size();
    if (pane->quarters % 2 != 0)
        pixels.transpose();
    // Panning needs no term: in an axis where the image is smaller than the pane its pan is always 0.
    const QRectF r = CaptureGeometry::displayedRect(pixels, pane->paneSize, pane->zoom);
    const QPointF origin = view == this                ? QPointF()
                           : view->isAncestorOf(this) ? QPointF(mapTo(view, QPoint(0, 0)))
                                                      : view->mapFromGlobal(mapToGlobal(QPointF(0, 0)));
    return r.translated(origin);
}
