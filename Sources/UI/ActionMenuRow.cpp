#include "UI/ActionMenuRow.h"

#include "Core/LanguageService.h"
#include "Platform/Theme.h"
#include "UI/AccessiblePress.h"
#include "UI/AnimationTicker.h"
#include "UI/ImageResources.h"
#include "UI/PanelCenteredTextView.h"
#include "UI/PanelStyle.h"
#include "UI/TextDrawing.h"
#include "UI/WidgetMenuMetrics.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

const QColor moreHighlight = QColor::fromRgb(61, 48, 43);
const QColor moreTitle = QColor::fromRgb(237, 232, 227);

// The credit badge: a rounded fill holding its centred text, drawn at the row's alpha.
class CreditBadge : public QWidget {
public:
    explicit CreditBadge(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QColor fill;
    qreal alpha = 1;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(alpha);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 5, 5);
    }
};

QFont plainTitleFont(bool more)
{
    return more ? PanelStyle::inspectFont(13, QFont::Normal) : PanelStyle::systemFont(13, QFont::Medium);
}

QFont shortcutFont()
{
    return PanelStyle::systemFont(12, QFont::Normal);
}

// The right-aligned box of a shortcut: 40 wide, or wider for a long one ("Ctrl+Shift+X"), with a gap before it.
qreal shortcutBoxWidth(const QString &shortcut)
{
    return std::max(40.0, std::ceil(QFontMetricsF(shortcutFont()).horizontalAdvance(shortcut)) + 12);
}

} // namespace

ActionMenuRow::ActionMenuRow(const ActionMenuEntry &entry, bool usesMoreStyle, bool usesWidgetMenuStyle,
                             const QRect &frame, QWidget *parent)
    : QWidget(parent)
    , m_entry(entry)
    , m_usesMoreStyle(usesMoreStyle && !usesWidgetMenuStyle)
    , m_usesWidgetMenuStyle(usesWidgetMenuStyle)
{
    setGeometry(frame);
    setAttribute(Qt::WA_Hover);
    m_layer.backgroundColor = Qt::transparent;
    m_ticker = new AnimationTicker(this, [this] { return m_layer.pruneFinished(); });
    setAccessibleName(entry.title);
    // A menu item to screen readers, unavailable when disabled; its press runs the command or opens the submenu,
    // as a click does.
    AccessiblePress::make(this, {QAccessible::MenuItem, [this] {
                                     if (m_entry.enabled && onActivate)
                                         onActivate(this);
                                 },
                                 {}, [this] { return m_entry.enabled; }});
    if (m_usesWidgetMenuStyle) {
        setToolTip(entry.title);
        if (entry.creditCost) {
            auto *badge = new CreditBadge(this);
            m_creditBadge = badge;
            m_creditLabel = new PanelCenteredTextView(badge);
            m_creditLabel->setFont(PanelStyle::inspectFont(11, QFont::DemiBold));
            m_creditLabel->setString(WidgetMenuMetrics::badgeLabel(*entry.creditCost));
            m_creditLabel->setAccessibleName(*entry.creditCost == 0 ? LanguageService::tr("Free of charge")
                                                                     : QString());
            setAccessibleDescription(*entry.creditCost == 0
                                         ? LanguageService::tr("Free of charge")
                                         : LanguageService::tr("%d points per task")
                                               .replace(QStringLiteral("%d"), QString::number(*entry.creditCost)));
        }
    }
    applyColors();
    resizeEvent(nullptr);
}

bool ActionMenuRow::showsChevron() const
{
    return m_usesWidgetMenuStyle ? (m_entry.hasSubmenu() || m_entry.showsDisclosure) : m_entry.hasSubmenu();
}

QRect ActionMenuRow::badgeFrame() const
{
    if (!m_usesWidgetMenuStyle || !m_entry.creditCost)
        return {};
    const int reserve = showsChevron() ? 18 : 0;
    const int b = int(WidgetMenuMetrics::badgeWidth(*m_entry.creditCost));
    return QRect(width() - 10 - reserve - b, 4, b, 20);
}

void ActionMenuRow::resizeEvent(QResizeEvent *)
{
    if (m_creditBadge) {
        m_creditBadge->setGeometry(badgeFrame());
        m_creditLabel->setGeometry(m_creditBadge->rect());
    }
}

QColor ActionMenuRow::titleColor() const
{
    if (m_usesWidgetMenuStyle) {
        if (!m_entry.enabled)
            return PanelStyle::textTertiary();
        if (m_isHighlighted)
            return PanelStyle::accentInk();
        return m_entry.creditCost ? PanelStyle::textPrimary() : PanelStyle::textSecondary();
    }
    if (!m_entry.enabled)
        return PanelStyle::textTertiary();
    if (m_usesMoreStyle)
        return moreTitle;
    return m_isHighlighted ? PanelStyle::canvas() : PanelStyle::textPrimary();
}

QColor ActionMenuRow::shortcutColor() const
{
    return m_entry.enabled && m_isHighlighted ? PanelStyle::withAlpha(PanelStyle::canvas(), 0.72)
                                              : PanelStyle::textTertiary();
}

QColor ActionMenuRow::backgroundColor() const
{
    return m_layer.presentedBackground();
}

void ActionMenuRow::setHighlighted(bool highlighted)
{
    if (highlighted == m_isHighlighted)
        return;
    m_isHighlighted = highlighted;
    QColor target;
    if (m_usesMoreStyle) {
        target = PanelStyle::withAlpha(moreHighlight, highlighted ? 0.8 : 0.0);
        if (!Theme::reduceMotion()) {
            const QColor shown = m_layer.presentedBackground();
            m_layer.addAnimation(QStringLiteral("tobrel.moreRowHover"),
                                 KeyframeAnimation::fromTo(QStringLiteral("backgroundColor"),
                                                           shown.isValid() ? shown : target, target,
                                                           highlighted ? 0.26 : 0.23, TimingFunction::EaseOut));
            m_ticker->start();
        }
    } else {
        target = highlighted ? PanelStyle::warmCue() : QColor(Qt::transparent);
    }
    m_layer.backgroundColor = target;
    applyColors();
}

void ActionMenuRow::applyColors()
{
    if (m_usesWidgetMenuStyle && m_entry.creditCost) {
        const bool disabled = !m_entry.enabled;
        if (m_isHighlighted) {
            m_badgeBackground = PanelStyle::withAlpha(PanelStyle::accentInk(), 0.09);
            m_badgeText = PanelStyle::accentInk();
        } else if (*m_entry.creditCost == 0) {
            m_badgeBackground = PanelStyle::withAlpha(PanelStyle::success(), 0.10);
            m_badgeText = disabled ? PanelStyle::textTertiary() : PanelStyle::success();
        } else {
            m_badgeBackground = QColor::fromRgbF(1, 1, 1, 0.06f);
            m_badgeText = disabled ? PanelStyle::textTertiary() : PanelStyle::textSecondary();
        }
        auto *badge = static_cast<CreditBadge *>(m_creditBadge);
        badge->fill = PanelStyle::resolvedCG(m_badgeBackground);
        badge->alpha = rowAlpha();
        m_creditLabel->setTextColor(PanelStyle::withAlpha(m_badgeText, m_badgeText.alphaF() * rowAlpha()));
        badge->update();
    }
    update();
}

void ActionMenuRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor background = m_layer.presentedBackground();
    if (background.isValid() && background.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(background);
        const qreal radius = m_usesMoreStyle ? 6 : 5;
        p.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    if (m_usesWidgetMenuStyle)
        paintWidget(p);
    else
        paintPlain(p);
}

qreal ActionMenuRow::plainWidth(const ActionMenuEntry &entry, bool usesMoreStyle)
{
    const qreal title = std::ceil(QFontMetricsF(plainTitleFont(usesMoreStyle)).horizontalAdvance(entry.title));
    return 10 + title + (entry.shortcut ? 12 + shortcutBoxWidth(*entry.shortcut) : 52);
}

void ActionMenuRow::paintPlain(QPainter &p)
{
    const QFont titleFont = plainTitleFont(m_usesMoreStyle);
    const QFontMetricsF metrics(titleFont);
    const qreal h = std::ceil(metrics.height());
    const qreal y = (height() - h) / 2;
    const qreal w = width();
    const qreal box = m_entry.shortcut ? shortcutBoxWidth(*m_entry.shortcut) : 40;
    TextDrawing::drawLine(p, QRectF(10, y, w - 22 - box, h), m_entry.title, titleFont, titleColor());
    if (m_entry.shortcut) {
        const QFont font = shortcutFont();
        const qreal dy = (metrics.ascent() - QFontMetricsF(font).ascent());
        TextDrawing::drawLine(p, QRectF(w - 12 - box, y + dy, box, h), *m_entry.shortcut, font, shortcutColor(),
                              Qt::AlignRight);
    }
    if (m_entry.hasSubmenu()) {
        const QFont font = PanelStyle::systemFont(14, QFont::Medium);
        const qreal dy = (metrics.ascent() - QFontMetricsF(font).ascent());
        TextDrawing::drawLine(p, QRectF(w - 20, y + dy, 12, h + 2), QStringLiteral("›"), font, titleColor());
    }
}

void ActionMenuRow::paintWidget(QPainter &p)
{
    p.setOpacity(rowAlpha());
    const qreal w = width(), h = height();
    const bool chevron = showsChevron();
    qreal right;
    if (m_entry.creditCost)
        right = badgeFrame().left() - 10;
    else
        right = chevron ? w - 38 : w - 10;
    if (m_entry.creditCost)
        TextDrawing::drawLine(p, QRectF(10, 6, std::max(right - 10, 0.0), 16), m_entry.title,
                              PanelStyle::inspectFont(13, QFont::Medium), titleColor());
    else
        TextDrawing::drawLine(p, QRectF(10, 4, std::max(right - 10, 0.0), 15), m_entry.title,
                              PanelStyle::inspectFont(12, QFont::Normal), titleColor());
    if (chevron) {
        const QColor tint = m_isHighlighted ? PanelStyle::accentInk() : PanelStyle::textTertiary();
        const qreal x = m_entry.creditCost ? w - 22 : w - 24;
        ImageResources::drawTinted(p, QStringLiteral("WidgetMenuChevron"), QRectF(x, (h - 12) / 2, 12, 12), tint);
    }
}

void ActionMenuRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (onHover)
        onHover(this);
}

void ActionMenuRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_entry.enabled && onActivate)
        onActivate(this);
}
