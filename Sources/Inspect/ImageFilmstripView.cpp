#include "Inspect/ImageFilmstripView.h"

#include "Inspect/ImageInspectSession.h"
#include "Media/FileTypeIcon.h"
#include "Platform/Theme.h"
#include "UI/AccessiblePress.h"
#include "UI/PanelStyle.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <tuple>

// MARK: tile

ImageFilmstripItem::ImageFilmstripItem(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover, false);
    setCursor(Qt::PointingHandCursor);
    // A tile is a button named by its picture; its press shows the picture, as a plain click does.
    AccessiblePress::make(this, {QAccessible::Button, [this] {
                                     if (onClick)
                                         onClick(Qt::NoModifier);
                                 }});
}

bool ImageFilmstripItem::isBreathing() const
{
    return m_breathing != nullptr;
}

QColor ImageFilmstripItem::borderColor() const
{
    if (m_failed)
        return PanelStyle::failure();
    if (m_emphasized)
        return PanelStyle::withAlpha(PanelStyle::warmCue(), m_breathing ? m_breathingAlpha : 1);
    return PanelStyle::inspectLine();
}

void ImageFilmstripItem::setImage(const std::optional<QImage> &image)
{
    m_image = image;
    update();
}

void ImageFilmstripItem::configure(const std::optional<QImage> &image, const QString &title, bool selected,
                                   bool compared, std::optional<WidgetTaskPhase> taskPhase, qint64 taskProgress,
                                   bool isResult, const std::optional<QString> &ossCaption, int activeTaskCount)
{
    // A render configures every tile again, mostly to what it shows already: only a change is painted.
    const auto shown = [this] {
        return std::make_tuple(m_image ? m_image->cacheKey() : -1, m_emphasized, m_failed, m_active, m_previewInset,
                               m_tag, m_caption);
    };
    const auto before = shown();
    m_image = image;
    setToolTip(title);
    m_active = taskPhase && isActive(*taskPhase);
    m_failed = taskPhase && isFailure(*taskPhase);
    m_emphasized = selected || compared || m_active;
    m_previewInset = m_emphasized ? 2 : 3;

    if (m_active && taskProgress > 0)
        m_tag = isResult ? QStringLiteral("NEW") : QStringLiteral("%1%").arg(std::min<qint64>(taskProgress, 99));
    else if (isResult)
        m_tag = QStringLiteral("NEW");
    else
        m_tag.reset();
    m_caption = ossCaption;

    if (m_active && !Theme::reduceMotion()) {
        if (!m_breathing) {
            m_breathing = new QVariantAnimation(this);
            m_breathing->setStartValue(0.3);
            m_breathing->setKeyValueAt(0.5, 1.0);
            m_breathing->setEndValue(0.3);
            m_breathing->setDuration(1500);
            m_breathing->setEasingCurve(QEasingCurve::InOutSine);
            m_breathing->setLoopCount(-1);
            connect(m_breathing, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
                m_breathingAlpha = value.toReal();
                update();
            });
            m_breathing->start();
        }
    } else if (m_breathing) {
        delete m_breathing;
        m_breathing = nullptr;
        m_breathingAlpha = 1;
    }

    QString label = title;
    if (m_active)
        label = QStringLiteral("%1, %2 Widget task running").arg(title).arg(activeTaskCount);
    else if (m_failed)
        label = title + QStringLiteral(", Widget task failed");
    else if (isResult)
        label = title + QStringLiteral(", Widget result just completed");
    setAccessibleName(label);
    if (shown() != before)
        update();
}

QRectF ImageFilmstripItem::aspectFillSource(const QSizeF &image, const QSizeF &view)
{
    const qreal a = image.width() / image.height();
    const qreal v = view.width() / view.height();
    if (v < a) {
        const qreal w = v * image.height();
        return QRectF((image.width() - w) / 2, 0, w, image.height());
    }
    const qreal h = image.width() / v;
    return QRectF(0, (image.height() - h) / 2, image.width(), h);
}

QImage ImageFilmstripItem::thumbnail(const QImage &image, const QRect &source, const QSize &pixels)
{
    // A smooth scale reads every pixel of its source: a photo smoothed straight down to a tile held the main thread
    // for tens of milliseconds at the window's first paint. It is sampled down to a few times the tile first
    // (nearest pixels, which costs the sample's size), and only that is smoothed.
    const QSize sample = pixels * 4;
    if (pixels.isEmpty() || source.width() <= 2 * sample.width() || source.height() <= 2 * sample.height())
        return image.copy(source).scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage sampled(sample, QImage::Format_ARGB32_Premultiplied);
    sampled.fill(Qt::transparent);
    QPainter painter(&sampled);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRect(QPoint(0, 0), sample), image, source);
    painter.end();
    return sampled.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void ImageFilmstripItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal s = std::min(width(), height()) / 96.0;
    const QRectF bounds = rect();
    const qreal borderWidth = m_emphasized ? 2 : 1;

    QPainterPath tile;
    tile.addRoundedRect(bounds, 9 * s, 9 * s);
    painter.fillPath(tile, PanelStyle::inspectChrome());
    painter.setClipPath(tile);

    const QRectF preview = bounds.adjusted(m_previewInset * s, m_previewInset * s, -m_previewInset * s, -m_previewInset * s);
    if (m_image && !m_image->isNull() && preview.width() > 0 && preview.height() > 0) {
        painter.save();
        const qreal radius = std::min(preview.width(), preview.height()) * 6 / 96;
        QPainterPath clip;
        clip.addRoundedRect(preview, radius, radius);
        painter.setClipPath(clip, Qt::IntersectClip);
        // The picture is cut and scaled to the tile once, not at every paint: a row of full previews scaled as
        // they are drawn took tens of milliseconds for each repaint of the strip.
        const QSize pixels = (preview.size() * devicePixelRatioF()).toSize();
        if (m_thumbnailKey != m_image->cacheKey() || m_thumbnail.size() != pixels) {
            const QSizeF imageSize = m_image->deviceIndependentSize() * m_image->devicePixelRatio();
            const QRect source = aspectFillSource(imageSize, preview.size()).toAlignedRect() & m_image->rect();
            m_thumbnail = thumbnail(*m_image, source, pixels);
            m_thumbnail.setDevicePixelRatio(devicePixelRatioF());
            m_thumbnailKey = m_image->cacheKey();
        }
        painter.drawImage(preview.topLeft(), m_thumbnail);
        painter.restore();
    }
    if (m_caption) {
        const QRectF plate(4 * s, height() - 27 * s, width() - 8 * s, 23 * s);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x30, 0x23, 0x1F));
        painter.drawRoundedRect(plate, 5 * s, 5 * s);
        painter.setPen(PanelStyle::accent());
        painter.setFont(PanelStyle::inspectFont(std::max(10 * s, 8.0), QFont::DemiBold));
        painter.drawText(QRectF(plate.left(), plate.top() + 6 * s, plate.width(), 12 * s), Qt::AlignCenter, *m_caption);
    }
    if (m_tag) {
        const qreal w = std::max(48 * s, 28.0), h = std::max(22 * s, 14.0);
        const QRectF plate(width() - w, 0, w, h);
        painter.setPen(Qt::NoPen);
        painter.setBrush(PanelStyle::success());
        painter.drawRoundedRect(plate, 4 * s, 4 * s);
        painter.setPen(PanelStyle::accentInk());
        painter.setFont(PanelStyle::inspectFont(std::max(10 * s, 9.0), QFont::DemiBold));
        const qreal lh = std::max(12 * s, 8.0);
        painter.drawText(QRectF(plate.left(), plate.top() + (h - lh) / 2, w, lh), Qt::AlignCenter, *m_tag);
    }
    if (m_failed) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(PanelStyle::failure());
        painter.drawEllipse(QRectF(width() - 9 * s, 2 * s, 7 * s, 7 * s));
    }
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(borderColor(), borderWidth));
    const qreal half = borderWidth / 2;
    painter.drawRoundedRect(bounds.adjusted(half, half, -half, -half), 9 * s - half, 9 * s - half);
}

void ImageFilmstripItem::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (onClick)
        onClick(event->modifiers());
}

// MARK: strip

ImageFilmstripView::ImageFilmstripView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_makeMore = new QTimer(this);
    m_makeMore->setSingleShot(true);
    m_makeMore->setInterval(0);
    connect(m_makeMore, &QTimer::timeout, this, [this] { rebuild(m_infos); });
}

qreal ImageFilmstripView::maxScrollOffset() const
{
    // The row's length is every item's, tiles still to be made included.
    const qsizetype n = m_infos.size();
    return std::max<qreal>(0, m_tileSize * n + m_itemGap * std::max<qsizetype>(n - 1, 0) - width());
}

void ImageFilmstripView::setAlpha(qreal alpha)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, alpha < 0.05);
}

bool ImageFilmstripView::isResult(const MediaInfo &info) const
{
    if (info.url().isLocalFile() && m_generatedResultPaths.contains(ImageInspectSession::mediaKey(info.url())))
        return true;
    return tasks.completedRecord && tasks.completedRecord(info.url()).has_value();
}

void ImageFilmstripView::configure(const QList<MediaInfo> &infos, const QList<std::optional<QImage>> &images,
                                   int selectedIndex, std::optional<std::pair<int, int>> compareIndices,
                                   const QSet<QString> &generatedResultPaths)
{
    QSet<QString> previousKeys;
    for (const MediaInfo &info : std::as_const(m_infos))
        previousKeys.insert(ImageInspectSession::mediaKey(info.url()));
    const int previousSelection = m_selectedIndex;
    const bool hadTiles = !m_itemViews.isEmpty();
    const bool sameFirst = (m_infos.isEmpty() && infos.isEmpty()) ||
                           (!m_infos.isEmpty() && !infos.isEmpty() && m_infos.first().url() == infos.first().url());
    if (!sameFirst)
        m_scrollOffset = 0;

    const QList<MediaInfo> previous = m_infos;
    m_infos = infos;
    m_images = images;
    m_generatedResultPaths = generatedResultPaths;
    m_selectedIndex = selectedIndex;
    m_compareIndices = compareIndices;
    rebuild(previous);

    if (!sameFirst) {
        revealItem(m_selectedIndex);
        return;
    }
    for (int i = 0; i < m_infos.size(); ++i) {
        if (previousKeys.contains(ImageInspectSession::mediaKey(m_infos[i].url())))
            continue;
        if (isResult(m_infos[i])) {
            revealItem(i);
            return;
        }
    }
    if (hadTiles && m_selectedIndex == previousSelection)
        return;
    revealItem(m_selectedIndex);
}

std::optional<QImage> ImageFilmstripView::thumbnail(int index, bool draw)
{
    if (index >= 0 && index < m_images.size() && m_images[index])
        return m_images[index];
    if (index < 0 || index >= m_infos.size() || m_infos[index].kind() == MediaInfo::Kind::image)
        return std::nullopt;
    const FileTypeIcon::Style style = FileTypeIcon::style(m_infos[index]);
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(style.badge, style.fillColor.name(QColor::HexArgb),
                                 style.textColor.name(QColor::HexArgb))
                            .arg(style.fontScale)
                            .arg(int(style.weight))
                            .arg(devicePixelRatioF());
    auto cached = m_iconCache.find(key);
    if (cached == m_iconCache.end()) {
        if (!draw)
            return std::nullopt;
        cached = m_iconCache.insert(key, FileTypeIcon::makeImage(m_infos[index], QSizeF(96, 96), devicePixelRatioF()));
    }
    return *cached;
}

void ImageFilmstripView::drawVisibleIcons()
{
    if (m_iconPending.isEmpty())
        return;
    const QRect view = rect().adjusted(-int(m_tileSize), 0, int(m_tileSize), 0);
    for (auto i = m_iconPending.begin(); i != m_iconPending.end();) {
        const int index = *i;
        if (index >= m_itemViews.size()) {
            i = m_iconPending.erase(i);
            continue;
        }
        ImageFilmstripItem *tile = m_itemViews[index];
        if (!view.intersects(tile->geometry())) {
            ++i;
            continue;
        }
        tile->setImage(thumbnail(index, true));
        i = m_iconPending.erase(i);
    }
}

void ImageFilmstripView::rebuild(const QList<MediaInfo> &previous)
{
    QHash<QString, QList<ImageFilmstripItem *>> pool;
    for (int i = 0; i < std::min(previous.size(), m_itemViews.size()); ++i)
        pool[ImageInspectSession::mediaKey(previous[i].url())].append(m_itemViews[i]);
    for (qsizetype i = previous.size(); i < m_itemViews.size(); ++i)
        pool[QString()].append(m_itemViews[i]);

    std::optional<WidgetTaskRecord> captionRecord;
    if (m_selectedIndex >= 0 && m_selectedIndex < m_infos.size() && tasks.completedRecord) {
        captionRecord = tasks.completedRecord(m_infos[m_selectedIndex].url());
        if (captionRecord && captionRecord->widgetID != QLatin1String(ossCaptionWidgetID))
            captionRecord.reset();
    }

    QList<ImageFilmstripItem *> tiles;
    QPointer<ImageFilmstripView> weak(this);
    m_iconPending.clear();
    // Making a tile (a widget, its polish and first paint) is what a long row costs: a few are made per turn of
    // the event loop, in the row's order, so the window shows its first item at once and stays responsive while
    // the rest of the row comes.
    int made = 0;
    QElapsedTimer step;
    step.start();
    for (int i = 0; i < m_infos.size(); ++i) {
        const MediaInfo &info = m_infos[i];
        const QString key = ImageInspectSession::mediaKey(info.url());
        ImageFilmstripItem *tile = nullptr;
        auto pooled = pool.find(key);
        if (pooled != pool.end() && !pooled->isEmpty()) {
            tile = pooled->takeFirst();
        } else {
            if (made >= tilesPerStep || (made > 0 && step.elapsed() >= stepBudgetMs)) {
                if (!m_makeMore->isActive())
                    m_makeMore->start();
                break;
            }
            tile = new ImageFilmstripItem(this);
            tile->show();
            ++made;
        }
        const QList<WidgetTaskRecord> active = tasks.activeRecords ? tasks.activeRecords(info.url()) : QList<WidgetTaskRecord>();
        std::optional<WidgetTaskRecord> display;
        if (!active.isEmpty())
            display = active.first();
        else if (tasks.latestRecord)
            display = tasks.latestRecord(info.url());
        const std::optional<WidgetTaskRecord> completed =
            tasks.completedRecord ? tasks.completedRecord(info.url()) : std::nullopt;
        std::optional<WidgetTaskPhase> phase;
        if (display)
            phase = display->phase;
        else if (completed)
            phase = completed->phase;
        const bool result = completed.has_value() || (info.url().isLocalFile() && m_generatedResultPaths.contains(key));
        std::optional<QString> caption;
        if (i == m_selectedIndex && captionRecord && captionRecord->outputURLString)
            caption = QStringLiteral("RESULT · OSS");
        const bool selected = !m_compareIndices && i == m_selectedIndex;
        const bool compared = m_compareIndices && (i == m_compareIndices->first || i == m_compareIndices->second);
        const std::optional<QImage> picture = thumbnail(i, false);
        if (!picture && info.kind() != MediaInfo::Kind::image)
            m_iconPending.insert(i);
        tile->configure(picture, QFileInfo(info.url().path()).fileName(), selected, compared, phase,
                        display ? display->progress : 0, result, caption, int(active.size()));
        tile->onClick = [weak, i](Qt::KeyboardModifiers modifiers) {
            if (!weak)
                return;
            // Alt-click is often the window manager's (moving windows), so Ctrl-click compares too.
            if (modifiers & (Qt::AltModifier | Qt::ControlModifier)) {
                if (weak->onCompare)
                    weak->onCompare(i);
            } else if (weak->onSelect) {
                weak->onSelect(i);
            }
        };
        tiles << tile;
    }
    for (const QList<ImageFilmstripItem *> &left : std::as_const(pool))
        for (ImageFilmstripItem *tile : left)
            delete tile;
    m_itemViews = tiles;
    placeTiles();
}

void ImageFilmstripView::setTileGeometry(qreal tileSize, qreal gap)
{
    if (tileSize == m_tileSize && gap == m_itemGap)
        return;
    m_tileSize = tileSize;
    m_itemGap = gap;
    placeTiles();
}

void ImageFilmstripView::adjustOffset(int index)
{
    const qreal left = index * (m_tileSize + m_itemGap);
    if (left < m_scrollOffset) {
        m_scrollOffset = left;
        return;
    }
    const qreal right = left + m_tileSize;
    if (m_scrollOffset + width() < right)
        m_scrollOffset = right - width();
}

void ImageFilmstripView::revealItem(int index)
{
    if (index < 0 || index >= m_infos.size())
        return;
    // A tile still to be made is revealed once it is there.
    if (width() <= 0 || index >= m_itemViews.size()) {
        m_pendingRevealIndex = index;
        return;
    }
    adjustOffset(index);
    placeTiles();
}

void ImageFilmstripView::placeTiles()
{
    if (m_pendingRevealIndex && width() > 0 &&
        (*m_pendingRevealIndex < m_itemViews.size() || *m_pendingRevealIndex >= m_infos.size())) {
        const int index = *m_pendingRevealIndex;
        m_pendingRevealIndex.reset();
        if (index < m_itemViews.size())
            adjustOffset(index);
    }
    m_scrollOffset = std::min(m_scrollOffset, maxScrollOffset());
    for (int i = 0; i < m_itemViews.size(); ++i) {
        const qreal x = i * (m_tileSize + m_itemGap) - m_scrollOffset;
        m_itemViews[i]->setGeometry(QRectF(x, height() - m_tileSize, m_tileSize, m_tileSize).toRect());
    }
    drawVisibleIcons();
}

std::optional<QRect> ImageFilmstripView::screenFrame(int index) const
{
    if (index < 0 || index >= m_itemViews.size() || !window())
        return std::nullopt;
    const ImageFilmstripItem *tile = m_itemViews[index];
    return QRect(tile->mapToGlobal(QPoint(0, 0)), tile->size());
}

void ImageFilmstripView::scrollBy(const QWheelEvent &event)
{
    if (maxScrollOffset() <= 0)
        return;
    const bool precise = !event.pixelDelta().isNull();
    const QPointF raw = precise ? QPointF(event.pixelDelta()) : QPointF(event.angleDelta()) / 120.0;
    qreal delta = std::abs(raw.x()) > 0.01 ? raw.x() : raw.y();
    if (!precise)
        delta *= 20;
    m_scrollOffset = std::min(std::max(m_scrollOffset - delta, 0.0), maxScrollOffset());
    placeTiles();
}

void ImageFilmstripView::resizeEvent(QResizeEvent *)
{
    placeTiles();
}

void ImageFilmstripView::wheelEvent(QWheelEvent *event)
{
    scrollBy(*event);
    event->accept();
}
