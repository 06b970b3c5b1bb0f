#include "WidgetWindows/TaskCenterCellView.h"

#include "Media/MediaThumbnailCache.h"
#include "UI/AccessiblePress.h"
#include "UI/ImageResources.h"
#include "UI/LocaleText.h"
#include "UI/PanelStyle.h"
#include "UI/PeekerView.h"
#include "UI/TextDrawing.h"
#include "UI/TitlebarMover.h"
#include "WidgetWindows/TaskCenterList.h"
#include "WidgetWindows/TaskDetailModel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace {

QColor blend(const QColor &base, const QColor &toward, qreal fraction)
{
    auto mix = [&](qreal a, qreal b) { return a + (b - a) * fraction; };
    return QColor::fromRgbF(float(mix(base.redF(), toward.redF())), float(mix(base.greenF(), toward.greenF())),
                            float(mix(base.blueF(), toward.blueF())), base.alphaF());
}

} // namespace

TaskCenterCellView::TaskCenterCellView(QWidget *parent)
    : HoverWidget(parent)
    , m_peeker(new PeekerView(this))
{
    setAttribute(Qt::WA_Hover);
    m_peeker->hide();
    m_peeker->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A list item read as "command, state"; its press selects the run, as a click does.
    AccessiblePress::make(this, {QAccessible::ListItem, [this] {
                                     if (onClick)
                                         onClick();
                                 }});
}

QList<QUrl> TaskCenterCellView::thumbnailCandidates(const WidgetTaskRecord &record)
{
    QList<QUrl> urls;
    if (record.outputPath)
        urls.append(QUrl::fromLocalFile(*record.outputPath));
    const QUrl source(record.sourceURL, QUrl::StrictMode);
    if (!record.sourceURL.isEmpty() && source.isValid())
        urls.append(source);
    urls.erase(std::remove_if(urls.begin(), urls.end(), [](const QUrl &url) { return !url.isLocalFile(); }),
               urls.end());
    return urls;
}

void TaskCenterCellView::configure(const WidgetTaskRecord &record, bool selected)
{
    m_recordID = record.id;
    m_selected = selected;
    m_running = isActive(record.phase);
    m_thumbnailToken = QUuid::createUuid();
    const QList<QUrl> candidates = thumbnailCandidates(record);
    std::optional<QImage> cached;
    for (const QUrl &url : candidates) {
        cached = MediaThumbnailCache::shared().cachedImage(url, thumbnailPixels);
        if (cached)
            break;
    }
    setThumbnail(cached);
    if (!cached)
        loadThumbnail(candidates, m_thumbnailToken);
    m_title = record.commandName;
    // In the interface's language, which may differ from the system's.
    m_detail = LocaleText::relativeShort(record.createdAt, QDateTime::currentDateTimeUtc(),
                                         LocaleText::interfaceLocale())
               + QStringLiteral("  •  ") + TaskCenterList::sourceName(record).value_or(QStringLiteral("Media"));
    m_badgeText = TaskDetailModel::badgeText(record);
    m_badgeColor = TaskDetailModel::stateColor(record.phase);
    m_peeker->setVisible(m_running);
    setAccessibleName(m_title + QStringLiteral(", ") + m_badgeText);
    update();
}

void TaskCenterCellView::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

std::optional<QImage> TaskCenterCellView::thumbnail() const
{
    if (m_thumbnail.isNull())
        return std::nullopt;
    return m_thumbnail;
}

void TaskCenterCellView::setThumbnail(const std::optional<QImage> &image)
{
    m_thumbnail = image.value_or(QImage());
    update();
}

void TaskCenterCellView::loadThumbnail(QList<QUrl> urls, const QUuid &token)
{
    if (urls.isEmpty())
        return;
    const QUrl url = urls.takeFirst();
    QPointer<TaskCenterCellView> cell(this);
    MediaThumbnailCache::shared().load(url, thumbnailPixels, [cell, urls, token](std::optional<QImage> image) {
        if (!cell || cell->m_thumbnailToken != token)
            return;
        if (image)
            cell->setThumbnail(image);
        else
            cell->loadThumbnail(urls, token);
    });
}

QColor TaskCenterCellView::backgroundColor() const
{
    const QColor base = m_selected ? QColor::fromRgb(0x24, 0x22, 0x29) : PanelStyle::inspectChrome();
    if (isHovering() && !m_selected)
        return blend(base, PanelStyle::textPrimary(), 0.06);
    return base;
}

QRectF TaskCenterCellView::design(qreal x, qreal y, qreal w, qreal h) const
{
    const qreal sx = width() / 332.0;
    const qreal sy = height() / 82.0;
    return QRectF(x * sx, y * sy, w * sx, h * sy);
}

void TaskCenterCellView::resizeEvent(QResizeEvent *)
{
    m_peeker->setGeometry(design(24, 24, 32, 32).toRect());
}

void TaskCenterCellView::paintEvent(QPaintEvent *)
{
    if (width() <= 0 || height() <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(width() / 332.0, height() / 82.0);
    const qreal line = std::max<qreal>(s, 1);

    // The cell: background, border (accent while selected), clipped corners.
    QPainterPath cell;
    cell.addRoundedRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2), 9 * s, 9 * s);
    p.fillPath(cell, backgroundColor());
    p.strokePath(cell, QPen(m_selected ? PanelStyle::withAlpha(PanelStyle::accent(), 0.42) : PanelStyle::inspectLine(),
                            line));

    // The thumbnail well: the picture fills it and is cropped.
    const QRectF well = design(12, 13, 56, 56);
    QPainterPath wellPath;
    wellPath.addRoundedRect(well, 7 * s, 7 * s);
    p.fillPath(wellPath, PanelStyle::inspectCanvas());
    if (!m_thumbnail.isNull()) {
        p.save();
        p.setClipPath(wellPath);
        const QSizeF fill = QSizeF(m_thumbnail.size()).scaled(well.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(well.center() - QPointF(fill.width() / 2, fill.height() / 2), fill), m_thumbnail);
        p.restore();
    } else if (!m_running) {
        ImageResources::drawTinted(p, QStringLiteral("photo"), well.adjusted(16 * s, 16 * s, -16 * s, -16 * s),
                                   PanelStyle::textTertiary());
    }
    p.strokePath(wellPath, QPen(PanelStyle::inspectLine(), line));

    // The state badge: the state colour at 16 % behind its text. A longer text than a state word (a place in the
    // queue) widens it to the left, into the title column, up to half the cell.
    const QFont badgeFont = PanelStyle::inspectFont(11 * s, QFont::DemiBold);
    const qreal sx = width() / 332.0;
    QRectF badge = design(250, 28, 70, 26);
    const qreal wanted = QFontMetricsF(badgeFont).horizontalAdvance(m_badgeText) + 12 * sx;
    badge.setLeft(badge.right() - std::clamp(wanted, badge.width(), 166 * sx));
    const qreal textWidth = std::max<qreal>(0, badge.left() / sx - 8 - 82);
    TextDrawing::drawLine(p, design(82, 17, textWidth, 17), m_title, PanelStyle::inspectFont(13 * s, QFont::DemiBold),
                          PanelStyle::textPrimary());
    TextDrawing::drawLine(p, design(82, 43, textWidth, 14), m_detail, PanelStyle::inspectFont(11 * s, QFont::Normal),
                          PanelStyle::textTertiary());

    QPainterPath badgePath;
    badgePath.addRoundedRect(badge, 6 * s, 6 * s);
    p.fillPath(badgePath, PanelStyle::withAlpha(m_badgeColor, 0.16));
    const QRectF badgeText = badge.adjusted(2 * sx, 0, -2 * sx, 0);
    const qreal lineHeight = QFontMetricsF(badgeFont).height();
    TextDrawing::drawLine(p, QRectF(badgeText.left(), badge.center().y() - lineHeight / 2, badgeText.width(), lineHeight),
                          m_badgeText, badgeFont, m_badgeColor, Qt::AlignHCenter);

    if (m_running) {
        p.fillPath(wellPath, QColor::fromRgbF(0, 0, 0, 0.38f));
    }
}

void TaskCenterCellView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && onClick)
        onClick();
}

void TaskCenterCellView::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && onDoubleClick)
        onDoubleClick();
}

TaskPassthroughLabel::TaskPassthroughLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

TaskCenterTitlebar::TaskCenterTitlebar(QWidget *parent)
    : QWidget(parent)
{
    TitlebarMover::install(this, [this] {
        if (onZoom)
            onZoom();
    });
}
