#include "VideoCompare/VideoFilmstripItem.h"

#include "Media/DecodeLimiter.h"
#include "Media/RemoteMediaDiskCache.h"
#include "Media/VideoProbe.h"
#include "Platform/Dispatch.h"
#include "Platform/RegularFile.h"
#include "Platform/Theme.h"
#include "UI/AnimationTicker.h"
#include "UI/ImageResources.h"
#include "UI/PanelCenteredTextView.h"
#include "UI/PanelStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QString breathingKey = QStringLiteral("widgetBreathing");
const QString borderColorPath = QStringLiteral("borderColor");

// A tile is a button to accessibility, with the value 1 while it is selected or compared, else 0.
class VideoFilmstripItemAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit VideoFilmstripItemAccessible(VideoFilmstripItem *item)
        : QAccessibleWidget(item, QAccessible::Button)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return tile()->isEmphasized() ? 1 : 0; }
    void setCurrentValue(const QVariant &) override { }
    QVariant maximumValue() const override { return 1; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction())
            tile()->press();
    }

private:
    VideoFilmstripItem *tile() const { return static_cast<VideoFilmstripItem *>(widget()); }
};

QAccessibleInterface *accessibleTile(const QString &className, QObject *object)
{
    if (className == QLatin1String("VideoFilmstripItem") && object && object->isWidgetType())
        return new VideoFilmstripItemAccessible(static_cast<VideoFilmstripItem *>(object));
    return nullptr;
}

void installAccessibleFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleTile);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

VideoFilmstripItem::VideoFilmstripItem(QWidget *parent)
    : QWidget(parent)
{
    installAccessibleFactory();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setCursor(Qt::PointingHandCursor);
    m_newLabel = new PanelCenteredTextView(this);
    m_newLabel->setString(QStringLiteral("NEW"));
    m_newLabel->setAccessibleName(QStringLiteral("NEW"));
    m_newLabel->setTextColor(PanelStyle::accentInk());
    m_newLabel->setFont(PanelStyle::inspectFont(10, QFont::DemiBold));
    m_newLabel->hide();
    m_ticker = new AnimationTicker(this, [this] { return m_layer.hasAnimations(); });
    applyLook();
}

VideoFilmstripItem::~VideoFilmstripItem() = default;

VideoFilmstripTileLook VideoFilmstripItem::look(std::optional<WidgetTaskPhase> phase, qint64 progress, bool isResult,
    int activeTaskCount, const QString &title, bool emphasized, bool reduceMotion)
{
    const bool running = phase && isActive(*phase);
    const bool failed = phase && isFailure(*phase);
    const bool showsProgress = running && progress >= 1 && !isResult;

    VideoFilmstripTileLook look;
    look.borderWidth = running || emphasized ? 2 : 1;
    look.previewInset = running || emphasized ? 2 : 3;
    look.borderColor = failed ? PanelStyle::failure()
        : running || emphasized ? PanelStyle::warmCue()
                                : PanelStyle::inspectLine();
    look.badgeVisible = showsProgress || isResult;
    look.badgeText = showsProgress ? QStringLiteral("%1%").arg(std::min<qint64>(progress, 99)) : QStringLiteral("NEW");
    look.breathing = running && !reduceMotion;
    if (running)
        look.accessibilityLabel = QStringLiteral("%1, %2 Widget task running").arg(title).arg(activeTaskCount);
    else if (failed)
        look.accessibilityLabel = title + QStringLiteral(", Widget task failed");
    else if (isResult)
        look.accessibilityLabel = title + QStringLiteral(", Widget result just completed");
    else
        look.accessibilityLabel = title;
    return look;
}

VideoFilmstripItem::Metrics VideoFilmstripItem::metrics(const QSizeF &size, qreal previewInset)
{
    const qreal s = size.height() / 96;
    Metrics metrics;
    metrics.cornerRadius = 9 * s;
    const qreal inset = previewInset * s;
    metrics.thumbnailFrame = QRectF(QPointF(), size).adjusted(inset, inset, -inset, -inset);
    metrics.thumbnailCornerRadius
        = std::min(metrics.thumbnailFrame.width(), metrics.thumbnailFrame.height()) * 6 / 96;
    const qreal badgeWidth = std::max(48 * s, 28.0);
    const qreal badgeHeight = std::max(22 * s, 14.0);
    metrics.badgeFrame = QRectF(size.width() - badgeWidth, 0, badgeWidth, badgeHeight);
    metrics.badgeCornerRadius = 4 * s;
    metrics.badgeFontSize = std::max(10 * s, 9.0);
    const qreal textHeight = std::max(12 * s, 8.0);
    metrics.badgeTextFrame = QRectF(0, (badgeHeight - textHeight) / 2, badgeWidth, textHeight);
    return metrics;
}

QRectF VideoFilmstripItem::aspectFillSource(const QSizeF &image, const QSizeF &view)
{
    if (image.width() <= 0 || image.height() <= 0 || view.width() <= 0 || view.height() <= 0)
        return {};
    const qreal imageAspect = image.width() / image.height();
    const qreal viewAspect = view.width() / view.height();
    if (viewAspect < imageAspect) {
        const qreal width = viewAspect * image.height();
        return QRectF((image.width() - width) / 2, 0, width, image.height());
    }
    const qreal height = image.width() / viewAspect;
    return QRectF(0, (image.height() - height) / 2, image.width(), height);
}

int VideoFilmstripItem::thumbnailPixelSize(qreal tileHeight, qreal devicePixelRatio)
{
    return std::max(1, int(std::ceil(tileHeight * std::max(devicePixelRatio, 1.0) * 2)));
}

void VideoFilmstripItem::configure(bool selected, bool compared)
{
    const bool emphasized = selected || compared;
    const bool changed = emphasized != m_emphasized;
    m_emphasized = emphasized;
    applyLook();
    if (changed && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, emphasized ? 1 : 0);
        QAccessible::updateAccessibility(&event);
    }
}

void VideoFilmstripItem::setWidgetTaskState(std::optional<WidgetTaskPhase> phase, qint64 progress, bool isResult,
    int activeTaskCount, const QString &title)
{
    m_phase = phase;
    m_progress = progress;
    m_isResult = isResult;
    m_activeTaskCount = activeTaskCount;
    m_title = title;
    applyLook();
}

void VideoFilmstripItem::applyLook()
{
    // Reduce Motion is read at every change: the desktop setting may change while the window is open.
    m_look = look(m_phase, m_progress, m_isResult, m_activeTaskCount, m_title, m_emphasized, Theme::reduceMotion());
    m_newLabel->setString(m_look.badgeText);
    m_newLabel->setAccessibleName(m_look.badgeText);
    m_newLabel->setVisible(m_look.badgeVisible);
    if (m_look.breathing) {
        if (!m_layer.animation(breathingKey)) {
            m_layer.addAnimation(breathingKey,
                KeyframeAnimation::breathing(borderColorPath,
                    QVariant::fromValue(PanelStyle::withAlpha(PanelStyle::warmCue(), 0.3)),
                    QVariant::fromValue(PanelStyle::warmCue()), 0.75));
            m_ticker->start();
        }
    } else {
        m_layer.removeAnimation(breathingKey);
    }
    setAccessibleName(m_look.accessibilityLabel);
    placeParts();
    update();
}

bool VideoFilmstripItem::isBreathing() const
{
    return m_layer.animation(breathingKey).has_value();
}

QColor VideoFilmstripItem::presentedBorderColor() const
{
    const QVariant animated = m_layer.presentedValue(borderColorPath);
    return animated.isValid() ? animated.value<QColor>() : m_look.borderColor;
}

void VideoFilmstripItem::press()
{
    if (onClick)
        onClick();
}

void VideoFilmstripItem::mousePressEvent(QMouseEvent *event)
{
    // The click acts at once, even in a window that was not active.
    event->accept();
    if (event->button() == Qt::LeftButton)
        press();
}

void VideoFilmstripItem::resizeEvent(QResizeEvent *)
{
    placeParts();
    loadPendingThumbnail();
}

void VideoFilmstripItem::placeParts()
{
    if (height() <= 0)
        return;
    const Metrics parts = metrics(size(), m_look.previewInset);
    m_newLabel->setGeometry(parts.badgeTextFrame.translated(parts.badgeFrame.topLeft()).toAlignedRect());
    m_newLabel->setFont(PanelStyle::inspectFont(parts.badgeFontSize, QFont::DemiBold));
}

void VideoFilmstripItem::setThumbnail(const QImage &image)
{
    if (image.isNull())
        return;
    m_thumbnail = image;
    m_thumbnailSet = true;
    m_pendingLoad.reset();
    update();
}

void VideoFilmstripItem::loadThumbnail(const QUrl &url)
{
    if (url.isLocalFile()) {
        m_pendingLoad = url;
        loadPendingThumbnail();
        return;
    }
    // A remote video is read only from its downloaded copy; without one the tile keeps its placeholder.
    QPointer<VideoFilmstripItem> self(this);
    RemoteMediaDiskCache::shared().cachedURL(url, [self](std::optional<QUrl> copy) {
        if (!self || !copy || self->m_thumbnailSet)
            return;
        self->m_pendingLoad = *copy;
        self->loadPendingThumbnail();
    });
}

void VideoFilmstripItem::setLoadsHeld(bool held)
{
    m_loadsHeld = held;
    loadPendingThumbnail();
}

void VideoFilmstripItem::loadPendingThumbnail()
{
    // The frame is read at the tile's pixel size, known once the strip has placed the tile (before that a child
    // widget has a made-up default size).
    if (!m_pendingLoad || m_loadsHeld || !testAttribute(Qt::WA_Resized) || height() <= 0)
        return;
    const QString path = m_pendingLoad->toLocalFile();
    m_pendingLoad.reset();
    const int maxPixel = thumbnailPixelSize(height(), devicePixelRatioF());
    auto frame = std::make_shared<std::optional<QImage>>();
    QPointer<VideoFilmstripItem> self(this);
    // A missing file or one that is no regular file (a FIFO would hold ffmpeg until its time-out) starts no grab:
    // grabs share one small limit with every other frame reader.
    VideoProbe::frameGrabLimiter()->submit(
        [frame, path, maxPixel] {
            if (RegularFile::isRegular(path))
                *frame = VideoProbe::posterFrame(path, maxPixel);
        },
        [frame, self] {
            Dispatch::main([frame, self] {
                // A picture the window set meanwhile (a WebM pane's poster) stays.
                if (!self || !*frame || (*frame)->isNull() || self->m_thumbnailSet)
                    return;
                self->m_thumbnail = **frame;
                self->m_thumbnailSet = true;
                self->update();
                Q_EMIT self->thumbnailLoaded();
            });
        });
}

void VideoFilmstripItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    const Metrics parts = metrics(bounds.size(), m_look.previewInset);

    QPainterPath tile;
    tile.addRoundedRect(bounds, parts.cornerRadius, parts.cornerRadius);
    painter.setClipPath(tile);
    painter.fillRect(bounds, PanelStyle::inspectToolbar());

    const QRectF frame = parts.thumbnailFrame;
    if (!m_thumbnail.isNull() && frame.width() > 0 && frame.height() > 0) {
        painter.save();
        QPainterPath picture;
        picture.addRoundedRect(frame, parts.thumbnailCornerRadius, parts.thumbnailCornerRadius);
        painter.setClipPath(picture, Qt::IntersectClip);
        painter.drawImage(frame, m_thumbnail, aspectFillSource(m_thumbnail.size(), frame.size()));
        painter.restore();
    } else if (frame.width() > 0 && frame.height() > 0) {
        // The placeholder symbol is scaled, like a picture, to fill the thumbnail's square.
        const qreal side = std::min(frame.width(), frame.height());
        const QRectF symbol(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        ImageResources::drawTinted(painter, QStringLiteral("film"), symbol, PanelStyle::textTertiary());
    }

    if (m_look.badgeVisible) {
        QPainterPath badge;
        badge.addRoundedRect(parts.badgeFrame, parts.badgeCornerRadius, parts.badgeCornerRadius);
        painter.fillPath(badge, PanelStyle::success());
    }

    // A layer's border lies inside its bounds, above its content.
    const qreal width = m_look.borderWidth;
    painter.setClipping(false);
    painter.setPen(QPen(presentedBorderColor(), width));
    painter.setBrush(Qt::NoBrush);
    const qreal half = width / 2;
    painter.drawRoundedRect(bounds.adjusted(half, half, -half, -half), std::max(parts.cornerRadius - half, 0.0),
        std::max(parts.cornerRadius - half, 0.0));
}
