#include "Windows/HistoryCardView.h"

#include "Core/LanguageService.h"
#include "UI/AccessiblePress.h"
#include "UI/HistoryStyle.h"
#include "UI/PanelStyle.h"
#include "UI/TextDrawing.h"
#include "Windows/HistoryText.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSet>

#include <cmath>

namespace {

QColor white(qreal alpha)
{
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}

QColor black(qreal alpha)
{
    return QColor::fromRgbF(0, 0, 0, float(alpha));
}

const QColor lightGlyph(0xF3, 0xF3, 0xF3);

void drawIcon(QPainter &p, const QWidget *view, const QString &name, const QColor &color, const QRectF &rect)
{
    if (const auto image = HistoryStyle::icon(name, color, rect.width(), view->devicePixelRatioF()))
        p.drawImage(rect, *image);
}

// The name with its match drawn in the accent colour, cut in the middle when too wide; a match that survives the
// cut stays marked.
void drawName(QPainter &p, const QRectF &rect, const QString &name, const QString &highlight)
{
    const QFont regular = PanelStyle::inspectFont(13, QFont::Medium);
    const QFont strong = PanelStyle::inspectFont(13, QFont::DemiBold);
    QString shown = name;
    if (QFontMetricsF(strong).horizontalAdvance(name) > rect.width())
        shown = QFontMetricsF(strong).elidedText(name, Qt::ElideMiddle, rect.width());
    const auto range = highlight.isEmpty() ? std::nullopt : HistoryText::highlightRange(shown, highlight);
    if (!range) {
        TextDrawing::drawLine(p, rect, shown, regular, HistoryStyle::text(), Qt::AlignLeft, Qt::ElideMiddle);
        return;
    }
    const QString before = shown.left(range->first);
    const QString match = shown.mid(range->first, range->second);
    const QString after = shown.mid(range->first + range->second);
    p.save();
    p.setClipRect(rect);
    qreal x = rect.left();
    const auto piece = [&](const QString &text, const QFont &font, const QColor &color) {
        if (text.isEmpty())
            return;
        const qreal advance = QFontMetricsF(font).horizontalAdvance(text);
        TextDrawing::drawLine(p, QRectF(x, rect.top(), advance + 1, rect.height()), text, font, color);
        x += advance;
    };
    piece(before, regular, HistoryStyle::text());
    piece(match, strong, HistoryStyle::accent());
    piece(after, regular, HistoryStyle::text());
    p.restore();
}

} // namespace

QList<HistoryEntry> HistoryEntry::distinct(const QList<HistoryRecord> &records)
{
    QList<HistoryEntry> entries;
    QSet<QString> seen;
    for (const HistoryRecord &record : records) {
        for (const HistoryRecord::Item &item : record.items) {
            if (seen.contains(item.value))
                continue;
            seen.insert(item.value);
            const std::optional<DetectedPath> path = item.detectedPath();
            if (!path)
                continue;
            if (const std::optional<MediaInfo> info = MediaInfo::from(*path))
                entries.append(HistoryEntry {*info, record.timestamp, false, item.value});
        }
    }
    return entries;
}

HistoryThumbOverlay::HistoryThumbOverlay(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

qreal HistoryThumbOverlay::durationPillWidth(const QString &duration)
{
    return std::max<qreal>(46, HistoryStyle::width(duration, 11, QFont::Medium) + 16);
}

qreal HistoryThumbOverlay::resultPillWidth(const QString &label)
{
    return std::max<qreal>(58, HistoryStyle::width(label, 11, QFont::DemiBold) + 30);
}

void HistoryThumbOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = width();
    const qreal h = height();
    const QFont small = PanelStyle::inspectFont(11, QFont::Normal);
    const QRectF message(0, h / 2 - 8, w, 16);
    switch (state) {
    case State::loading:
        if (!isVideo)
            TextDrawing::drawLine(p, message, LanguageService::tr("Loading…"), small, HistoryStyle::muted(),
                                  Qt::AlignHCenter);
        break;
    case State::loaded:
        break;
    case State::failed:
        // A video's play disc takes the middle: its message goes under the disc.
        TextDrawing::drawLine(p, isVideo ? message.translated(0, 20 + 8 + 8) : message,
                              LanguageService::tr("Failed to load"), small, HistoryStyle::danger(), Qt::AlignHCenter);
        break;
    case State::document: {
        const QRectF tile((w - 64) / 2, (h - 88) / 2 + 2, 64, 64);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x20, 0x21, 0x26));
        p.drawRoundedRect(tile, 18, 18);
        p.setPen(QPen(white(0.08), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        drawIcon(p, this, QStringLiteral("HistoryFile"), HistoryStyle::secondary(),
                 QRectF(tile.left() + 16, tile.top() + 16, 32, 32));
        TextDrawing::drawLine(p, QRectF(0, tile.bottom() + 10, w, 14), extensionLabel,
                              PanelStyle::inspectFont(11, QFont::DemiBold), HistoryStyle::muted(), Qt::AlignHCenter);
        break;
    }
    }
    if (isVideo) {
        p.fillRect(rect(), black(0.18));
        const QRectF disc((w - 40) / 2, (h - 40) / 2, 40, 40);
        p.setPen(QPen(white(0.28), 1));
        p.setBrush(black(0.5));
        p.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
        drawIcon(p, this, QStringLiteral("HistoryPlay"), lightGlyph, QRectF(disc.left() + 11, disc.top() + 11, 18, 18));
        if (duration) {
            const qreal pillWidth = durationPillWidth(*duration);
            const QRectF pill(w - 10 - pillWidth, h - 10 - 20, pillWidth, 20);
            p.setPen(Qt::NoPen);
            p.setBrush(black(0.62));
            p.drawRoundedRect(pill, 6, 6);
            TextDrawing::drawLine(p, QRectF(pill.left(), pill.top() + 3, pillWidth, 14), *duration,
                                  PanelStyle::inspectFont(11, QFont::Medium), lightGlyph, Qt::AlignHCenter);
        }
    }
    if (isResult) {
        const QString label = LanguageService::tr("Result");
        const qreal pillWidth = resultPillWidth(label);
        const QRectF pill(10, 10, pillWidth, 22);
        p.setPen(QPen(PanelStyle::withAlpha(HistoryStyle::accent(), 0.5), 1));
        p.setBrush(PanelStyle::withAlpha(HistoryStyle::overlayFill(), 0.8));
        p.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
        p.setPen(Qt::NoPen);
        p.setBrush(HistoryStyle::accent());
        p.drawEllipse(QRectF(20, 18, 6, 6));
        TextDrawing::drawLine(p, QRectF(32, 14, pillWidth - 24, 14), label, PanelStyle::inspectFont(11, QFont::DemiBold),
                              HistoryStyle::accent());
    }
    if (hovering)
        p.fillRect(rect(), white(0.05));
}

HistoryActionButton::HistoryActionButton(const QString &icon, const QString &tooltip, QWidget *parent)
    : HoverWidget(parent)
    , iconName(icon)
{
    setFixedSize(30, 30);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    AccessiblePress::make(this, {QAccessible::Button, [this] {
                                     if (onClick)
                                         onClick();
                                 }});
}

void HistoryActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(white(isHovering() ? 0.28 : 0.16), 1));
    p.setBrush(PanelStyle::withAlpha(HistoryStyle::overlayFill(), isHovering() ? 0.96 : 0.84));
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    drawIcon(p, this, iconName, lightGlyph, QRectF(7, 7, 16, 16));
}

void HistoryActionButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (onClick)
        onClick();
}

void HistoryActionButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click is a press of its own, as on any button.
    mousePressEvent(event);
}

HistoryCardView::HistoryCardView(const HistoryEntry &entry, const QString &highlight, const QString &meta,
                                 QWidget *parent)
    : QWidget(parent)
    , m_entry(entry)
    , m_highlight(highlight)
    , m_metaText(meta)
    , m_overlay(new HistoryThumbOverlay(this))
    , m_revealButton(new HistoryActionButton(QStringLiteral("HistoryFolder"),
                                             LanguageService::tr("Reveal in Finder"), this))
    , m_removeButton(new HistoryActionButton(QStringLiteral("HistoryClose"),
                                             LanguageService::tr("Remove from History"), this))
{
    m_overlay->isVideo = entry.info.kind() == MediaInfo::Kind::video;
    m_overlay->isResult = entry.isResult;
    m_overlay->extensionLabel = documentLabel(entry.info);
    QPointer<HistoryCardView> card(this);
    m_revealButton->onClick = [card] {
        if (card && card->onReveal)
            card->onReveal();
    };
    m_removeButton->onClick = [card] {
        if (card && card->onRemove)
            card->onRemove();
    };
    m_revealButton->hide();
    m_removeButton->hide();
    setAccessibleName(HistoryText::displayName(entry.info.url()));
    // A card is a list item named by its file; its press opens the item, as a click does.
    AccessiblePress::make(this, {QAccessible::ListItem, [card] {
                                     if (card && card->onOpen)
                                         card->onOpen();
                                 }});
}

QString HistoryCardView::documentLabel(const MediaInfo &info)
{
    if (info.kind() == MediaInfo::Kind::folder)
        return QStringLiteral("FOLDER");
    if (info.kind() == MediaInfo::Kind::webPage)
        return QStringLiteral("WEB");
    const QString extension = HistoryText::pathExtension(HistoryText::displayName(info.url())).toUpper();
    return extension.isEmpty() ? QStringLiteral("FILE") : extension;
}

qreal HistoryCardView::thumbnailHeight(qreal width)
{
    return std::round(width * 188 / 278);
}

QRectF HistoryCardView::thumbnailRect() const
{
    return QRectF(0, 0, width(), thumbnailHeight(width()));
}

void HistoryCardView::setMetaText(const QString &text)
{
    m_metaText = text;
    update();
}

void HistoryCardView::showThumbnail(const QImage &image)
{
    m_thumbnail = image;
    m_overlay->state = HistoryThumbOverlay::State::loaded;
    m_overlay->update();
    update();
}

void HistoryCardView::setThumbnailState(HistoryThumbOverlay::State state)
{
    m_overlay->state = state;
    m_overlay->update();
}

void HistoryCardView::setDuration(const std::optional<QString> &duration)
{
    m_overlay->duration = duration;
    m_overlay->update();
    // What the pill shows, for a screen reader.
    setAccessibleDescription(duration.value_or(QString()));
}

void HistoryCardView::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    m_overlay->hovering = hovering;
    m_overlay->update();
    m_removeButton->setVisible(hovering);
    m_revealButton->setVisible(hovering && m_entry.info.isLocal());
    update();
}

void HistoryCardView::resizeEvent(QResizeEvent *)
{
    const QRectF thumb = thumbnailRect();
    m_overlay->setGeometry(thumb.toRect());
    m_removeButton->move(int(thumb.right() - 40), int(thumb.bottom() - 40));
    m_revealButton->move(int(thumb.right() - 78), int(thumb.bottom() - 40));
}

void HistoryCardView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF thumb = thumbnailRect();
    if (m_hovering) {
        // The hover shadow: a soft dark plate below the thumbnail, kept inside the card.
        for (int i = 0; i < 6; ++i) {
            const qreal spread = 2.0 * i;
            p.setPen(Qt::NoPen);
            p.setBrush(black(0.45 / 8));
            p.drawRoundedRect(thumb.translated(0, 6).adjusted(-spread / 2, 0, spread / 2, spread), 12 + spread,
                              12 + spread);
        }
    }
    QPainterPath clip;
    clip.addRoundedRect(thumb, 12, 12);
    p.save();
    p.setClipPath(clip);
    p.fillRect(thumb, HistoryStyle::field());
    if (!m_thumbnail.isNull()) {
        // Aspect fill: scaled to cover the thumbnail, cropped at its edges.
        const QSizeF size = QSizeF(m_thumbnail.size()).scaled(thumb.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(thumb.center().x() - size.width() / 2, thumb.center().y() - size.height() / 2,
                            size.width(), size.height());
        p.drawImage(target, m_thumbnail);
    }
    p.restore();
    const qreal border = m_hovering ? 1.5 : 1.0;
    p.setPen(QPen(white(m_hovering ? 0.38 : 0.08), border));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(thumb.adjusted(border / 2, border / 2, -border / 2, -border / 2), 12, 12);

    const qreal w = width();
    const qreal t = thumb.height();
    drawName(p, QRectF(2, t + 10, w - 4, 16), HistoryText::displayName(m_entry.info.url()), m_highlight);
    TextDrawing::drawLine(p, QRectF(2, t + 30, w - 4, 14), m_metaText, PanelStyle::inspectFont(11, QFont::Normal),
                          HistoryStyle::muted());
}

void HistoryCardView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && onOpen)
        onOpen();
}

void HistoryCardView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first press already opened the item; a second viewer for the same click would be a duplicate.
    event->accept();
}

void HistoryCardView::enterEvent(QEnterEvent *)
{
    setHovering(true);
}

void HistoryCardView::leaveEvent(QEvent *)
{
    setHovering(false);
}
