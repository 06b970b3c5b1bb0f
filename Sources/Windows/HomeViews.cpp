#include "Windows/HomeViews.h"

#include "Core/LanguageService.h"
#include "Platform/Dispatch.h"
#include "UI/AccessiblePress.h"
#include "UI/DropHandOff.h"
#include "UI/HistoryStyle.h"
#include "UI/PanelStyle.h"
#include "Windows/HistoryText.h"
#include "Windows/WindowChrome.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

QList<QUrl> localFileURLs(const QMimeData *data)
{
    QList<QUrl> urls;
    if (!data || !data->hasUrls())
        return urls;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            urls.append(url);
    return urls;
}

HomeTitlebar::HomeTitlebar(QWidget *parent)
    : QWidget(parent)
{
    WindowChrome::makeTitlebar(this);
}

DropContainerView::DropContainerView(QWidget *parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
}

namespace {

bool accepted(const QMimeData *data, const std::function<bool(const QList<QUrl> &)> &accepts)
{
    const QList<QUrl> urls = localFileURLs(data);
    return !urls.isEmpty() && (!accepts || accepts(urls));
}

// The files are read from the drop at once; what they open comes after the drag has ended.
bool handOn(QObject *view, const QMimeData *data, const std::function<bool(const QList<QUrl> &)> &accepts,
            const std::function<void(const QList<QUrl> &)> &onFilesDropped)
{
    if (!accepted(data, accepts))
        return false;
    const QList<QUrl> urls = localFileURLs(data);
    if (onFilesDropped)
        DropHandOff::afterDrop(view, [onFilesDropped, urls] { onFilesDropped(urls); });
    return true;
}

void finishDrop(QDropEvent *event, bool taken)
{
    if (!taken) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

} // namespace

void DropContainerView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!accepted(event->mimeData(), accepts)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

bool DropContainerView::takeDrop(const QMimeData *data)
{
    return handOn(this, data, accepts, onFilesDropped);
}

void DropContainerView::dropEvent(QDropEvent *event)
{
    finishDrop(event, takeDrop(event->mimeData()));
}

DropZoneView::DropZoneView(QWidget *parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
}

void DropZoneView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF zone = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (isTargeted) {
        p.setPen(Qt::NoPen);
        p.setBrush(PanelStyle::withAlpha(PanelStyle::accent(), 0.06));
        p.drawRoundedRect(zone, 16, 16);
    }
    QPen pen(isTargeted ? PanelStyle::accentHover() : PanelStyle::withAlpha(PanelStyle::accent(), 0.5), 2);
    // Qt's dash pattern is in units of the pen width: 8 on, 6 off.
    pen.setDashPattern({4, 3});
    pen.setDashOffset(0);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(zone, 16, 16);
}

void DropZoneView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!accepted(event->mimeData(), accepts)) {
        event->ignore();
        return;
    }
    isTargeted = true;
    update();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DropZoneView::dragLeaveEvent(QDragLeaveEvent *)
{
    isTargeted = false;
    update();
}

bool DropZoneView::takeDrop(const QMimeData *data)
{
    isTargeted = false;
    update();
    return handOn(this, data, accepts, onFilesDropped);
}

void DropZoneView::dropEvent(QDropEvent *event)
{
    finishDrop(event, takeDrop(event->mimeData()));
}

RecentCardView::RecentCardView(const MediaInfo &info, QWidget *parent)
    : QWidget(parent)
    , info(info)
{
    const auto label = [this](QWidget *parent, qreal size, QFont::Weight weight, const QColor &color,
                              Qt::Alignment alignment) {
        auto *view = new QLabel(parent);
        view->setFont(PanelStyle::inspectFont(size, weight));
        QPalette palette = view->palette();
        palette.setColor(QPalette::WindowText, color);
        view->setPalette(palette);
        view->setAlignment(alignment);
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        return view;
    };
    m_stateLabel = label(this, 11, QFont::Normal, PanelStyle::textTertiary(), Qt::AlignCenter);
    m_stateLabel->setText(LanguageService::tr("Loading…"));
    m_overlay = new QWidget(this);
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_overlay->setAutoFillBackground(true);
    QPalette palette = m_overlay->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0, 0, 0, 0.55f));
    m_overlay->setPalette(palette);
    const QString name = HistoryText::displayName(info.url());
    m_nameLabel = label(m_overlay, 12, QFont::Medium, PanelStyle::textPrimary(), Qt::AlignLeft | Qt::AlignVCenter);
    m_nameLabel->setText(name);
    m_typeLabel = label(m_overlay, 10, QFont::Normal, PanelStyle::textTertiary(), Qt::AlignRight | Qt::AlignVCenter);
    m_typeLabel->setText(HistoryText::pathExtension(name).toUpper());
    setAccessibleName(name);
    // A list item named by its file; its press opens the item, as a click does.
    AccessiblePress::make(this, {QAccessible::ListItem, [this] {
                                     if (onTap)
                                         onTap();
                                 }});
}

QString RecentCardView::symbolName(MediaInfo::Kind kind)
{
    switch (kind) {
    case MediaInfo::Kind::video:
        return QStringLiteral("film");
    case MediaInfo::Kind::markdown:
    case MediaInfo::Kind::text:
        return QStringLiteral("doc.text");
    case MediaInfo::Kind::pdf:
        return QStringLiteral("doc.richtext");
    case MediaInfo::Kind::webPage:
        return QStringLiteral("globe");
    case MediaInfo::Kind::folder:
        return QStringLiteral("folder");
    case MediaInfo::Kind::image:
    case MediaInfo::Kind::other:
        break;
    }
    return QStringLiteral("doc");
}

QSize RecentCardView::fittedPixels(const QSize &image) const
{
    const QSizeF fitted = QSizeF(image).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
    return (fitted * devicePixelRatioF()).toSize().expandedTo(QSize(1, 1));
}

void RecentCardView::showImage(const QImage &image)
{
    m_symbol.clear();
    const quint64 token = ++m_imageToken;
    const QSize pixels = fittedPixels(image.size());
    // The card keeps only the picture as large as it draws it: a hundred cards holding their previews (800 pixels a
    // side, about 2 MB each) kept 200 MB for as long as the history named them. The reduction runs on the pool; the
    // card shows "Loading…" until it comes. A card with no size yet keeps the picture and fits it when it paints.
    if (image.isNull() || width() <= 0 || height() <= 0 || pixels == image.size() ||
        pixels.width() >= image.width()) {
        m_image = image;
        m_fitted = QImage();
        m_stateLabel->hide();
        update();
        return;
    }
    const QPointer<RecentCardView> card(this);
    Dispatch::background([card, token, image, pixels] {
        QImage fitted = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        Dispatch::main([card, token, fitted = std::move(fitted)] {
            if (!card || card->m_imageToken != token)
                return;
            card->m_image = fitted;
            card->m_fitted = fitted;
            card->m_stateLabel->hide();
            card->update();
        });
    });
}

void RecentCardView::setPlaceholder(MediaInfo::Kind kind)
{
    m_symbol = symbolName(kind);
    m_symbolImage = QImage();
    m_stateLabel->hide();
    update();
}

void RecentCardView::setFailed()
{
    ++m_imageToken;
    m_image = QImage();
    m_fitted = QImage();
    m_symbol.clear();
    m_stateLabel->setText(LanguageService::tr("Failed to load"));
    QPalette palette = m_stateLabel->palette();
    palette.setColor(QPalette::WindowText, PanelStyle::failure());
    m_stateLabel->setPalette(palette);
    m_stateLabel->show();
    update();
}

void RecentCardView::resizeEvent(QResizeEvent *)
{
    const int w = width();
    const int h = height();
    m_stateLabel->setGeometry(0, h / 2 - 8, w, 16);
    m_overlay->setGeometry(0, h - 34, w, 34);
    m_nameLabel->setGeometry(12, 9, w - 60, 16);
    m_nameLabel->setText(m_nameLabel->fontMetrics().elidedText(HistoryText::displayName(info.url()), Qt::ElideMiddle,
                                                               m_nameLabel->width()));
    m_typeLabel->setGeometry(w - 52, 10, 40, 14);
    // The name band is clipped to the card's rounded corners too.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), 12, 12);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void RecentCardView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    p.setClipPath(clip);
    p.fillRect(rect(), PanelStyle::inspectCanvas());
    if (!m_image.isNull()) {
        // Scaled to fit, whole; scaled once for the card's size rather than at every paint.
        const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
        const QSize pixels = fittedPixels(m_image.size());
        if (m_fitted.size() != pixels)
            m_fitted = m_image.size() == pixels
                           ? m_image
                           : m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        p.drawImage(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted),
                    m_fitted);
    } else if (!m_symbol.isEmpty()) {
        const qreal side = 32;
        if (m_symbolImage.isNull() || m_symbolImage.devicePixelRatio() != devicePixelRatioF())
            m_symbolImage = HistoryStyle::icon(m_symbol, PanelStyle::textTertiary(), side, devicePixelRatioF())
                                .value_or(QImage());
        if (!m_symbolImage.isNull())
            p.drawImage(QRectF((width() - side) / 2, (height() - side) / 2, side, side), m_symbolImage);
    }
    p.setClipping(false);
    p.setPen(QPen(PanelStyle::inspectLine(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void RecentCardView::mousePressEvent(QMouseEvent *)
{
    if (onTap)
        onTap();
}

void RecentCardView::mouseDoubleClickEvent(QMouseEvent *)
{
    // The first press opened the item already.
}
