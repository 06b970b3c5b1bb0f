#include "Windows/HomeFolderStrip.h"

#include "Core/LanguageService.h"
#include "Media/ImageLoader.h"
#include "UI/HistoryStyle.h"
#include "UI/PanelStyle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr qreal thumbSide = 84;
constexpr qreal thumbPitch = 96;

} // namespace

HomeFolderScrollIndicator::HomeFolderScrollIndicator(QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(LanguageService::tr("Scroll folder images"));
}

QRectF HomeFolderScrollIndicator::thumbRect() const
{
    const qreal v = width();
    const qreal ratio = contentWidth <= 1 ? viewportWidth : viewportWidth / contentWidth;
    const qreal thumb = std::min(std::max(v * ratio, 28.0), v);
    const qreal largest = std::max(contentWidth - viewportWidth, 0.0);
    const qreal x = largest > 0 ? std::max(v - thumb, 0.0) * offset / largest : 0;
    return QRectF(x, 3, thumb, 3);
}

void HomeFolderScrollIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(PanelStyle::withAlpha(PanelStyle::inspectLine(), PanelStyle::inspectLine().alphaF() * 0.8));
    p.drawRoundedRect(QRectF(0, 3, width(), 3), 1.5, 1.5);
    p.setBrush(PanelStyle::withAlpha(PanelStyle::accent(), 0.86));
    p.drawRoundedRect(thumbRect(), 1.5, 1.5);
}

void HomeFolderScrollIndicator::mousePressEvent(QMouseEvent *event)
{
    const qreal x = event->position().x();
    const QRectF thumb = thumbRect();
    m_dragAnchor = thumb.contains(QPointF(x, 4)) ? x - thumb.x() : thumb.width() / 2;
    seek(x);
}

void HomeFolderScrollIndicator::mouseMoveEvent(QMouseEvent *event)
{
    seek(event->position().x());
}

void HomeFolderScrollIndicator::seek(qreal x)
{
    const qreal travel = width() - thumbRect().width();
    if (travel <= 0 || !onSeek)
        return;
    onSeek(std::clamp((x - m_dragAnchor) / travel, 0.0, 1.0));
}

HomeFolderScrollView::HomeFolderScrollView(ImageLoader &loader, QWidget *parent)
    : QWidget(parent)
    , m_loader(loader)
{
}

void HomeFolderScrollView::setImages(const QList<QUrl> &urls)
{
    m_urls = urls;
    ++m_generation;
    m_thumbnails.clear();
    m_pending.clear();
    scrollTo(m_offset);
    loadVisible();
    update();
}

qreal HomeFolderScrollView::contentWidth() const
{
    return m_urls.isEmpty() ? 0 : (m_urls.size() - 1) * thumbPitch + thumbSide;
}

void HomeFolderScrollView::scrollTo(qreal x)
{
    const qreal clamped = std::min(maxOffset(), std::max(x, 0.0));
    const bool moved = clamped != m_offset;
    m_offset = clamped;
    if (moved) {
        loadVisible();
        update();
    }
    if (onScroll)
        onScroll();
}

std::pair<int, int> HomeFolderScrollView::visibleRange() const
{
    if (m_urls.isEmpty() || width() <= 0)
        return {0, -1};
    const int first = int(std::floor(m_offset / thumbPitch));
    const int last = std::min(int(m_urls.size()) - 1, int(std::floor((m_offset + width()) / thumbPitch)));
    return {first, last};
}

std::pair<int, int> HomeFolderScrollView::loadedRange() const
{
    if (m_urls.isEmpty() || width() <= 0)
        return {0, -1};
    // A viewport's width on each side, so the arrows and short scrolls show pictures already made.
    const int first = std::max(0, int(std::floor((m_offset - width()) / thumbPitch)));
    const int last = std::min(int(m_urls.size()) - 1, int(std::floor((m_offset + 2.0 * width()) / thumbPitch)));
    return {first, last};
}

QRectF HomeFolderScrollView::thumbnailFrame(int index) const
{
    return QRectF(thumbPitch * index - m_offset, (height() - thumbSide) / 2, thumbSide, thumbSide);
}

void HomeFolderScrollView::loadVisible()
{
    const auto [first, last] = loadedRange();
    for (auto it = m_thumbnails.begin(); it != m_thumbnails.end();)
        it = it.key() < first || it.key() > last ? m_thumbnails.erase(it) : std::next(it);
    for (auto it = m_pending.begin(); it != m_pending.end();)
        it = it.key() < first || it.key() > last ? m_pending.erase(it) : std::next(it);
    const qreal ratio = devicePixelRatioF();
    for (int index = first; index <= last; ++index) {
        if (m_thumbnails.contains(index) || m_pending.contains(index))
            continue;
        m_pending.insert(index, true);
        QPointer<HomeFolderScrollView> view(this);
        const quint64 generation = m_generation;
        m_loader.loadImage(m_urls[index], [view, generation, index, ratio](std::optional<QImage> image) {
            if (!view || view->m_generation != generation || !view->m_pending.remove(index))
                return;
            if (!image || image->isNull())
                return; // the square stays empty on its backing
            // Kept at the drawn size only. The picture fills the square and keeps its proportions: the longer
            // side is cut at both ends, as a stretched picture would show a circle as an oval.
            const int side = int(std::ceil(thumbSide * ratio));
            const QImage filled = image->scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            view->m_thumbnails.insert(index, filled.copy((filled.width() - side) / 2, (filled.height() - side) / 2,
                                                         side, side));
            view->update();
        });
    }
}

void HomeFolderScrollView::resizeEvent(QResizeEvent *)
{
    scrollTo(m_offset);
    loadVisible();
}

void HomeFolderScrollView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto [first, last] = visibleRange();
    for (int index = first; index <= last; ++index) {
        const QRectF frame = thumbnailFrame(index);
        QPainterPath clip;
        clip.addRoundedRect(frame, 6, 6);
        p.save();
        p.setClipPath(clip);
        p.fillRect(frame, PanelStyle::overlay());
        if (const auto it = m_thumbnails.constFind(index); it != m_thumbnails.constEnd())
            p.drawImage(frame, *it);
        p.restore();
        p.setPen(QPen(PanelStyle::inspectLine(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
}

void HomeFolderScrollView::wheelEvent(QWheelEvent *event)
{
    event->accept();
    if (width() >= documentWidth())
        return; // everything fits: the wheel does nothing here
    const QPointF pixels = event->pixelDelta();
    // A wheel notch (120) moves half a thumbnail; trackpads report points.
    const QPointF delta = pixels.isNull() ? QPointF(event->angleDelta()) * (thumbPitch / 2 / 120.0) : pixels;
    const qreal step = std::abs(delta.x()) > 0.01 ? delta.x() : delta.y();
    scrollTo(m_offset - step);
}

HomeFolderStrip::HomeFolderStrip(ImageLoader &loader, QWidget *parent)
    : QWidget(parent)
    , m_scroll(new HomeFolderScrollView(loader, this))
    , m_indicator(new HomeFolderScrollIndicator(this))
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("folderStrip"));
    setStyleSheet(QStringLiteral("#folderStrip { background: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(PanelStyle::surface().name(), PanelStyle::inspectLine().name(QColor::HexArgb)));
    m_scroll->onScroll = [this] { updateNavigation(); };
    m_indicator->onSeek = [this](qreal fraction) { seekFolder(fraction); };
    const auto arrow = [this](const char *icon, std::function<void()> action) {
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        if (const auto image = HistoryStyle::icon(QString::fromLatin1(icon), PanelStyle::textPrimary(), 16, 2))
            button->setIcon(QIcon(QPixmap::fromImage(*image)));
        button->setIconSize(QSize(16, 16));
        button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 16px; }")
                                  .arg(PanelStyle::inspectChrome().name(), PanelStyle::inspectLine().name(QColor::HexArgb)));
        connect(button, &QToolButton::clicked, this, std::move(action));
        return button;
    };
    m_previous = arrow("chevron.left", [this] { previousImages(); });
    m_next = arrow("chevron.right", [this] { nextImages(); });
    retranslate();
}

void HomeFolderStrip::retranslate()
{
    for (auto [button, key] : {std::pair {m_previous, "Previous images"}, std::pair {m_next, "Next images"}}) {
        button->setToolTip(LanguageService::tr(key));
        button->setAccessibleName(LanguageService::tr(key));
    }
}

void HomeFolderStrip::setImages(const QList<QUrl> &urls)
{
    m_scroll->setImages(urls);
    layoutStrip();
}

void HomeFolderStrip::resizeEvent(QResizeEvent *)
{
    layoutStrip();
}

void HomeFolderStrip::layoutStrip()
{
    const int b = width();
    const int t = height();
    m_scroll->setGeometry(12, 0, std::max(b - 24, 0), t);
    m_indicator->setGeometry(12, t - 12, m_scroll->width(), 12);
    m_previous->setGeometry(18, (t - 32) / 2, 32, 32);
    m_next->setGeometry(b - 50, (t - 32) / 2, 32, 32);
    m_scroll->scrollTo(m_scroll->offset());
    updateNavigation();
}

void HomeFolderStrip::updateNavigation()
{
    const qreal document = m_scroll->documentWidth();
    const qreal visible = m_scroll->width();
    const qreal largest = std::max(document - visible, 0.0);
    const qreal offset = std::min(largest, std::max(m_scroll->offset(), 0.0));
    m_indicator->contentWidth = document;
    m_indicator->viewportWidth = visible;
    m_indicator->offset = offset;
    m_indicator->setVisible(document > visible + 1);
    m_indicator->update();
    m_previous->setVisible(!(offset < 1 || largest < 1));
    m_next->setVisible(!(offset >= largest - 1 || largest < 1));
}

void HomeFolderStrip::scrollFolder(qreal x)
{
    m_scroll->scrollTo(x);
}

void HomeFolderStrip::seekFolder(qreal fraction)
{
    scrollFolder(m_scroll->maxOffset() * std::clamp(fraction, 0.0, 1.0));
}

void HomeFolderStrip::previousImages()
{
    scrollFolder(m_scroll->offset() - 0.8 * m_scroll->width());
}

void HomeFolderStrip::nextImages()
{
    scrollFolder(m_scroll->offset() + 0.8 * m_scroll->width());
}
