#include "Preview/PreviewPanelParts.h"

#include "Media/FileTypeIcon.h"
#include "Preview/PreviewText.h"
#include "UI/ImageResources.h"
#include "UI/PanelStyle.h"

#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>
#include <vector>

PreviewBackdrop::PreviewBackdrop(QWidget *parent)
    : QWidget(parent)
    , m_blur(PanelStyle::makeBarBlur(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_blur->lower();
}

void PreviewBackdrop::resizeEvent(QResizeEvent *)
{
    m_blur->setGeometry(rect());
}

void PreviewBackdrop::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), PanelStyle::withAlpha(PanelStyle::canvas(), 0.58));
}

namespace {

// Three box blurs of the alpha channel, one after another in each direction: close to a Gaussian of the given
// radius and cheap enough for a panel-sized picture made once per size.
void blurAlpha(QImage &image, int radius)
{
    const int box = std::max(1, radius / 3);
    const int w = image.width(), h = image.height();
    std::vector<int> line(std::max(w, h));
    const auto pass = [&](bool horizontal) {
        const int length = horizontal ? w : h, count = horizontal ? h : w;
        for (int n = 0; n < count; ++n) {
            const auto at = [&](int i) -> uchar & {
                const int x = horizontal ? i : n, y = horizontal ? n : i;
                return reinterpret_cast<uchar *>(image.scanLine(y))[x * 4 + 3];
            };
            for (int i = 0; i < length; ++i)
                line[i] = at(i);
            int sum = 0;
            for (int i = -box; i <= box; ++i)
                sum += line[std::clamp(i, 0, length - 1)];
            for (int i = 0; i < length; ++i) {
                at(i) = uchar(sum / (2 * box + 1));
                sum += line[std::min(i + box + 1, length - 1)] - line[std::max(i - box, 0)];
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
}

} // namespace

// A row's document icon, drawn once per look: a request of many files of a few types draws each type once.
static QImage sidebarIcon(const MediaInfo &info)
{
    static QHash<QString, QImage> icons;
    const FileTypeIcon::Style style = FileTypeIcon::style(info);
    const QString key = QStringList {style.badge, style.fillColor.name(QColor::HexArgb),
                                     style.textColor.name(QColor::HexArgb), QString::number(style.fontScale),
                                     QString::number(int(style.weight))}
                            .join(QLatin1Char('|'));
    auto found = icons.find(key);
    if (found == icons.end())
        found = icons.insert(key, FileTypeIcon::makeImage(info, QSizeF(48, 48), 2));
    return *found;
}

PreviewOutline::PreviewOutline(QWidget *panel, qreal cornerRadius, bool translucent)
    : QWidget(panel)
    , m_cornerRadius(cornerRadius)
    , m_translucent(translucent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PreviewOutline::setContentShadow(bool shadow)
{
    if (shadow == m_shadow)
        return;
    m_shadow = shadow;
    update();
}

QImage PreviewOutline::shadowImage()
{
    if (m_shadowCache.size() == size())
        return m_shadowCache;
    // Black, premultiplied, so only the alpha channel needs blurring.
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath content;
        content.addRoundedRect(QRectF(rect()).translated(0, shadowOffsetY), m_cornerRadius, m_cornerRadius);
        painter.fillPath(content, QColor(0, 0, 0, int(255 * shadowOpacity)));
    }
    blurAlpha(image, int(shadowRadius));
    m_shadowCache = image;
    return image;
}

void PreviewOutline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_cornerRadius, m_cornerRadius);
    if (m_translucent) {
        // The children are rectangles; what lies outside the rounded edge is cleared, then shaded when the
        // content casts its shadow.
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        outside = outside.subtracted(outline);
        painter.save();
        painter.setClipPath(outside);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (m_shadow)
            painter.drawImage(0, 0, shadowImage());
        painter.restore();
    }
    painter.setPen(QPen(PanelStyle::hairline(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

SplitSidebarItem::SplitSidebarItem(const MediaInfo &info, const QRect &frame, QWidget *parent)
    : QWidget(parent)
    , m_info(info)
    , m_nameLabel(new QLabel(this))
    , m_metaLabel(new QLabel(this))
{
    setGeometry(frame);
    setCursor(Qt::PointingHandCursor);
    m_nameLabel->setFont(PanelStyle::systemFont(11, QFont::Medium));
    m_metaLabel->setFont(PanelStyle::systemFont(10, QFont::Normal));
    QPalette name = m_nameLabel->palette();
    name.setColor(QPalette::WindowText, Qt::white);
    m_nameLabel->setPalette(name);
    QPalette meta = m_metaLabel->palette();
    meta.setColor(QPalette::WindowText, PanelStyle::textSecondary());
    m_metaLabel->setPalette(meta);
    for (QLabel *label : {m_nameLabel, m_metaLabel})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (info.kind() != MediaInfo::Kind::image && info.kind() != MediaInfo::Kind::video)
        m_thumbnail = sidebarIcon(info);
    setInfo(info);
    relayout();
}

void SplitSidebarItem::setInfo(const MediaInfo &info)
{
    m_info = info;
    setToolTip(info.isLocal() ? info.url().toLocalFile() : info.url().toString());
    relayout();
}

QString SplitSidebarItem::name() const
{
    return PreviewText::lastPathComponent(m_info.url());
}

QString SplitSidebarItem::meta() const
{
    return PreviewText::sidebarMeta(m_info);
}

void SplitSidebarItem::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void SplitSidebarItem::setThumbnail(const QImage &image)
{
    m_thumbnail = image;
    update();
}

void SplitSidebarItem::relayout()
{
    const double textWidth = width() - 72;
    const double h = height();
    m_nameLabel->setGeometry(QRectF(64, h / 2 - 14, textWidth, 16).toRect());
    m_metaLabel->setGeometry(QRectF(64, h / 2 + 4, textWidth, 14).toRect());
    m_nameLabel->setText(m_nameLabel->fontMetrics().elidedText(name(), Qt::ElideMiddle, int(textWidth)));
    m_metaLabel->setText(m_metaLabel->fontMetrics().elidedText(meta(), Qt::ElideRight, int(textWidth)));
}

void SplitSidebarItem::resizeEvent(QResizeEvent *)
{
    relayout();
}

void SplitSidebarItem::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (onSelect)
        onSelect();
}

void SplitSidebarItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(PanelStyle::controlFill());
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
        painter.setBrush(PanelStyle::warmCue());
        painter.drawRoundedRect(QRectF(0, 4, 3, height() - 8), 1.5, 1.5);
    }
    const QRectF thumb(8, (height() - 48) / 2.0, 48, 48);
    if (!m_thumbnail.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(thumb, 4, 4);
        painter.save();
        painter.setClipPath(clip);
        const QSizeF scaled = m_thumbnail.deviceIndependentSize().scaled(thumb.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(thumb.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled),
                          m_thumbnail);
        painter.restore();
    }
}

SplitterView::SplitterView(QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::SizeHorCursor);
}

void SplitterView::mousePressEvent(QMouseEvent *event)
{
    m_lastX = event->globalPosition().x();
    event->accept();
}

void SplitterView::mouseMoveEvent(QMouseEvent *event)
{
    const double x = event->globalPosition().x();
    const double delta = x - m_lastX;
    m_lastX = x;
    if (onDrag)
        onDrag(delta);
}

namespace {

// A flat button that only paints its icon, centred: no style sheet and no style panel, which the panel makes by
// the dozen on every request.
class PreviewSymbolButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QSize size = iconSize().boundedTo(this->size());
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        icon().paint(&painter, target, Qt::AlignCenter, isDown() ? QIcon::Active : QIcon::Normal);
    }
};

} // namespace

QIcon previewSymbol(const QString &symbol, const QColor &tint)
{
    // Drawn once per symbol and tint: every tile has buttons, and their artwork never changes.
    static QHash<QString, QIcon> icons;
    const QString key = symbol + QLatin1Char('|') + tint.name(QColor::HexArgb);
    auto found = icons.find(key);
    if (found == icons.end())
        found = icons.insert(key, QIcon(QPixmap::fromImage(ImageResources::tinted(symbol, tint, 24, 2))));
    return *found;
}

QToolButton *makePreviewSymbolButton(const QString &symbol, const QColor &tint, QWidget *parent)
{
    auto *button = new PreviewSymbolButton(parent);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(previewSymbol(symbol, tint));
    button->setIconSize(QSize(18, 18));
    return button;
}

PreviewMoreButton::PreviewMoreButton(const QString &title, QWidget *parent)
    : QPushButton(title, parent)
{
    setFont(PanelStyle::systemFont(28, QFont::DemiBold));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void PreviewMoreButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(shape, PanelStyle::glassCard());
    painter.setPen(PanelStyle::textPrimary());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
