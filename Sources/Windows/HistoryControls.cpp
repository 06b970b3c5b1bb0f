#include "Windows/HistoryControls.h"

#include "Core/LanguageService.h"
#include "UI/HistoryStyle.h"
#include "UI/HistoryTextField.h"
#include "UI/PanelStyle.h"
#include "UI/TextDrawing.h"
#include "Windows/WindowChrome.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

QColor white(qreal alpha)
{
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}

void strokeRounded(QPainter &p, const QRectF &bounds, qreal radius, const QColor &color)
{
    p.setPen(QPen(color, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void fillRounded(QPainter &p, const QRectF &bounds, qreal radius, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void drawIcon(QPainter &p, const QWidget *view, const QString &name, const QColor &color, const QRectF &rect)
{
    if (const auto image = HistoryStyle::icon(name, color, rect.width(), view->devicePixelRatioF()))
        p.drawImage(rect, *image);
}

} // namespace

namespace HistoryFilters {

QList<HistoryFilter> all()
{
    return {HistoryFilter::all, HistoryFilter::images, HistoryFilter::videos, HistoryFilter::documents};
}

bool admits(HistoryFilter filter, MediaInfo::Kind kind)
{
    switch (filter) {
    case HistoryFilter::all:
        return true;
    case HistoryFilter::images:
        return kind == MediaInfo::Kind::image;
    case HistoryFilter::videos:
        return kind == MediaInfo::Kind::video;
    case HistoryFilter::documents:
        return kind != MediaInfo::Kind::image && kind != MediaInfo::Kind::video;
    }
    return false;
}

QString titleKey(HistoryFilter filter)
{
    switch (filter) {
    case HistoryFilter::all:
        return QStringLiteral("All");
    case HistoryFilter::images:
        return QStringLiteral("Images");
    case HistoryFilter::videos:
        return QStringLiteral("Videos");
    case HistoryFilter::documents:
        return QStringLiteral("Documents");
    }
    return {};
}

} // namespace HistoryFilters

HistoryTitlebar::HistoryTitlebar(QWidget *parent)
    : QWidget(parent)
{
    WindowChrome::makeTitlebar(this);
}

void HistoryTitlebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = width();
    TextDrawing::drawLine(p, QRectF(100, 12, w - 200, 16), title, PanelStyle::inspectFont(13, QFont::DemiBold),
                          HistoryStyle::text(), Qt::AlignHCenter);
    TextDrawing::drawLine(p, QRectF(100, 31, w - 200, 14), subtitle, PanelStyle::inspectFont(11, QFont::Normal),
                          HistoryStyle::muted(), Qt::AlignHCenter);
}

HistorySearchBox::HistorySearchBox(QWidget *parent)
    : SearchFieldBox(parent)
{
    field()->setFont(PanelStyle::inspectFont(13, QFont::Normal));
    updatePlaceholder();
}

void HistorySearchBox::updatePlaceholder()
{
    field()->setPlaceholderText(LanguageService::tr("Search filename"));
}

void HistorySearchBox::focusAndSelectAll()
{
    field()->setFocus(Qt::ShortcutFocusReason);
    field()->selectAll();
}

QRectF HistorySearchBox::plateRect() const
{
    // The plate reads "Ctrl+F" here, so it is as wide as its text needs, keeping its right edge.
    const qreal plateWidth = std::max<qreal>(34, HistoryStyle::width(shortcutText(), 11, QFont::Medium) + 12);
    return QRectF(width() - 12 - plateWidth, 9, plateWidth, 22);
}

QRectF HistorySearchBox::clearDiscRect() const
{
    return QRectF(width() - 32, 10, 20, 20);
}

void HistorySearchBox::resizeEvent(QResizeEvent *)
{
    const qreal reserve = std::max<qreal>(84, width() - plateRect().left() + 4 + 40);
    field()->setGeometry(QRectF(40, 11, std::max<qreal>(0, width() - reserve), 18).toRect());
}

void HistorySearchBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    fillRounded(p, bounds, 12, HistoryStyle::field());
    strokeRounded(p, bounds, 12,
                  isFocused() ? PanelStyle::withAlpha(HistoryStyle::accent(), 0.6) : white(0.1));
    drawIcon(p, this, QStringLiteral("HistorySearch"), isFocused() ? HistoryStyle::accent() : HistoryStyle::muted(),
             QRectF(13, 11, 18, 18));
    if (field()->text().isEmpty()) {
        const QRectF plate = plateRect();
        p.setPen(Qt::NoPen);
        p.setBrush(white(0.06));
        p.drawRoundedRect(plate, 6, 6);
        TextDrawing::drawLine(p, QRectF(plate.left(), plate.top() + 4, plate.width(), 14), shortcutText(),
                              PanelStyle::inspectFont(11, QFont::Medium), HistoryStyle::muted(), Qt::AlignHCenter);
    } else {
        const QRectF disc = clearDiscRect();
        p.setPen(Qt::NoPen);
        p.setBrush(white(0.1));
        p.drawEllipse(disc);
        drawIcon(p, this, QStringLiteral("HistoryClose"), HistoryStyle::secondary(),
                 QRectF(disc.left() + 4, disc.top() + 4, 12, 12));
    }
}

void HistorySearchBox::mousePressEvent(QMouseEvent *event)
{
    if (!field()->text().isEmpty() && clearDiscRect().adjusted(-4, -4, 4, 4).contains(event->position())) {
        // textChanged redraws and runs onChange.
        field()->clear();
        return;
    }
    focusAndSelectAll();
}

HistoryChipView::HistoryChipView(QWidget *parent)
    : HoverWidget(parent)
{
}

qreal HistoryChipView::preferredWidth() const
{
    const qreal titleWidth = HistoryStyle::width(title, 12, isActive ? QFont::DemiBold : QFont::Medium);
    const qreal countWidth = HistoryStyle::width(QString::number(count), 12, QFont::Normal);
    return titleWidth + 14 + 7 + countWidth + 14;
}

void HistoryChipView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A chip that cannot be used now is shown at lower opacity.
    p.setOpacity(isDimmed ? 0.45 : 1.0);
    const QRectF bounds = rect();
    QColor fill = white(0.05);
    if (isActive)
        fill = HistoryStyle::chipActiveFill();
    else if (isHovering() && !isDimmed)
        fill = white(0.09);
    fillRounded(p, bounds, 16, fill);
    strokeRounded(p, bounds, 16, isActive ? PanelStyle::withAlpha(HistoryStyle::accent(), 0.6) : white(0.08));
    const QFont::Weight weight = isActive ? QFont::DemiBold : QFont::Medium;
    const qreal titleWidth = HistoryStyle::width(title, 12, weight);
    TextDrawing::drawLine(p, QRectF(14, 8, titleWidth + 2, 16), title, PanelStyle::inspectFont(12, weight),
                          isActive ? HistoryStyle::accent() : HistoryStyle::secondary());
    TextDrawing::drawLine(p, QRectF(14 + titleWidth + 7, 8, 60, 16), QString::number(count),
                          PanelStyle::inspectFont(12, QFont::Normal),
                          isActive ? HistoryStyle::accent() : HistoryStyle::muted());
}

void HistoryChipView::mousePressEvent(QMouseEvent *)
{
    if (!isDimmed && onClick)
        onClick();
}

HistoryClearButton::HistoryClearButton(QWidget *parent)
    : HoverWidget(parent)
{
}

void HistoryClearButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    if (isHovering())
        fillRounded(p, bounds, 16, PanelStyle::withAlpha(HistoryStyle::danger(), 0.08));
    strokeRounded(p, bounds, 16, PanelStyle::withAlpha(HistoryStyle::danger(), 0.32));
    drawIcon(p, this, QStringLiteral("HistoryClear"), HistoryStyle::danger(), QRectF(12, 8, 16, 16));
    TextDrawing::drawLine(p, QRectF(34, 8, width() - 40, 16), LanguageService::tr("Clear History"),
                          PanelStyle::inspectFont(12, QFont::Medium), HistoryStyle::danger());
}

void HistoryClearButton::mousePressEvent(QMouseEvent *)
{
    if (onClick)
        onClick();
}

HistorySectionHeader::HistorySectionHeader(const QString &title, int count, QWidget *parent)
    : QWidget(parent)
    , title(title)
    , count(count)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

qreal HistorySectionHeader::ruleStart() const
{
    const qreal titleWidth = HistoryStyle::width(title, 15, QFont::DemiBold);
    const qreal countWidth = HistoryStyle::width(QString::number(count), 12, QFont::Normal);
    return titleWidth + 10 + countWidth + 16;
}

void HistorySectionHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = width();
    const qreal titleWidth = HistoryStyle::width(title, 15, QFont::DemiBold);
    const QString countText = QString::number(count);
    const qreal countWidth = HistoryStyle::width(countText, 12, QFont::Normal);
    TextDrawing::drawLine(p, QRectF(0, 0, std::min(titleWidth + 2, w), 20), title,
                          PanelStyle::inspectFont(15, QFont::DemiBold), HistoryStyle::text());
    TextDrawing::drawLine(p, QRectF(titleWidth + 10, 2, countWidth + 2, 16), countText,
                          PanelStyle::inspectFont(12, QFont::Normal), HistoryStyle::muted());
    const qreal x0 = ruleStart();
    if (x0 < w)
        p.fillRect(QRectF(x0, 10, w - x0, 1), HistoryStyle::hairline());
}

HistoryFadeView::HistoryFadeView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HistoryFadeView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, PanelStyle::withAlpha(HistoryStyle::background(), 0));
    gradient.setColorAt(1, HistoryStyle::background());
    p.fillRect(rect(), gradient);
}
