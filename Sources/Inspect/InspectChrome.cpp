#include "Inspect/InspectChrome.h"

#include "Platform/Theme.h"
#include "UI/ActionMenuPanel.h"
#include "UI/AnimationTicker.h"
#include "UI/ImageResources.h"
#include "UI/PanelStyle.h"
#include "UI/TitlebarMover.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

QColor srgb(int r, int g, int b, qreal alpha)
{
    QColor color = QColor::fromRgb(r, g, b);
    color.setAlphaF(float(alpha));
    return color;
}

const QColor &designIconTint()
{
    static const QColor color = QColor::fromRgb(0xF3, 0xF3, 0xF3);
    return color;
}

} // namespace

InspectToolbarButton::InspectToolbarButton(const QString &symbol, const QString &tooltip, QWidget *parent)
    : QAbstractButton(parent)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    m_pressTicker = new AnimationTicker(this, [this] { return m_pressLayer.pruneFinished(); });
    m_currentSymbolName = symbol;
    setSymbol(symbol);
    updateAppearance();
}

void InspectToolbarButton::setSymbol(const QString &name)
{
    m_currentSymbolName = name;
    m_designIconName.reset();
    m_shownArtwork = ImageResources::exists(name) ? name : QString();
    update();
}

void InspectToolbarButton::setDesignIconName(const std::optional<QString> &name)
{
    m_designIconName = name;
    updateDesignIconSize();
    updateAppearance();
}

void InspectToolbarButton::updateDesignIconSize()
{
    if (m_designIconName && ImageResources::exists(*m_designIconName))
        m_shownArtwork = *m_designIconName;
    update();
}

void InspectToolbarButton::setSymbolPointSize(qreal size)
{
    if (std::abs(size - m_symbolPointSize) <= 0.5)
        return;
    m_symbolPointSize = size;
    if (m_designIconName)
        updateDesignIconSize();
    else
        setSymbol(m_currentSymbolName);
}

void InspectToolbarButton::setActive(bool active)
{
    // Set again at each render of the window: unchanged, the toolbar is not painted again.
    if (m_isActive == active)
        return;
    m_isActive = active;
    updateAppearance();
}

void InspectToolbarButton::setUsesVexlaStyle(bool uses)
{
    m_usesVexlaStyle = uses;
    updateAppearance();
}

void InspectToolbarButton::setBorderlessVexlaTile(bool borderless)
{
    m_isBorderlessVexlaTile = borderless;
    updateAppearance();
}

void InspectToolbarButton::setEnabled(bool enabled)
{
    QAbstractButton::setEnabled(enabled);
    updateAppearance();
}

void InspectToolbarButton::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

void InspectToolbarButton::updateAppearance()
{
    const bool enabled = isEnabled();
    if (!m_usesVexlaStyle) {
        m_background = m_isActive ? PanelStyle::withAlpha(PanelStyle::warmCue(), 0.9) : QColor(Qt::transparent);
        m_tint = m_isActive ? PanelStyle::canvas() : PanelStyle::textPrimary();
        if (!enabled)
            m_tint = PanelStyle::textTertiary();
        m_alpha = enabled ? 1 : 0.5;
    } else {
        m_background = m_isActive ? srgb(0x34, 0x25, 0x1F, 0.96) : srgb(0x1D, 0x1E, 0x22, 0.72);
        m_borderWidth = m_isBorderlessVexlaTile ? 0 : 1;
        m_borderColor = m_isActive ? PanelStyle::withAlpha(PanelStyle::accent(), 0.78) : srgb(255, 255, 255, 0.12);
        if (!enabled)
            m_tint = PanelStyle::textTertiary();
        else if (m_isActive)
            m_tint = PanelStyle::accent();
        else
            m_tint = m_designIconName ? designIconTint() : PanelStyle::textPrimary();
        m_alpha = enabled ? 1 : 0.45;
    }
    update();
}

bool InspectToolbarButton::event(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        updateAppearance();
    return QAbstractButton::event(event);
}

qreal InspectToolbarButton::pressScale() const
{
    return m_pressLayer.presentedScale().x();
}

void InspectToolbarButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_alpha);
    if (const QPointF scale = m_pressLayer.presentedScale(); scale != QPointF(1, 1)) {
        const QPointF centre = QRectF(rect()).center();
        p.translate(centre);
        p.scale(scale.x(), scale.y());
        p.translate(-centre);
    }
    const QRectF box = QRectF(rect()).adjusted(m_borderWidth / 2, m_borderWidth / 2, -m_borderWidth / 2,
                                              -m_borderWidth / 2);
    p.setBrush(m_background);
    p.setPen(m_borderWidth > 0 ? QPen(m_borderColor, m_borderWidth) : Qt::NoPen);
    p.drawRoundedRect(box, m_cornerRadius, m_cornerRadius);
    if (m_shownArtwork.isEmpty())
        return;
    const qreal side = m_symbolPointSize;
    const QRectF icon(QPointF(width() - side, height() - side) / 2, QSizeF(side, side));
    ImageResources::drawTinted(p, m_shownArtwork, icon, m_tint);
}

void InspectToolbarButton::mousePressEvent(QMouseEvent *event)
{
    if (m_usesVexlaStyle && event->button() == Qt::LeftButton && !Theme::reduceMotion()) {
        m_pressLayer.addAnimation(QStringLiteral("tobrel.moreButtonPress"),
                                  ActionMenuPanel::moreButtonPressAnimation());
        m_pressTicker->start();
    }
    QAbstractButton::mousePressEvent(event);
}

VexlaInspectTitlebar::VexlaInspectTitlebar(QWidget *parent)
    : QWidget(parent)
{
    TitlebarMover::install(this);
}

InspectNonHitTestingView::InspectNonHitTestingView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void InspectNonHitTestingView::setFillColor(const QColor &color)
{
    m_fill = color;
    update();
}

void InspectNonHitTestingView::setBorder(const QColor &color, qreal width)
{
    m_border = color;
    m_borderWidth = width;
    update();
}

void InspectNonHitTestingView::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

void InspectNonHitTestingView::paintEvent(QPaintEvent *)
{
    if (m_fill.alpha() == 0 && (m_borderWidth <= 0 || m_border.alpha() == 0))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, m_cornerRadius > 0);
    const qreal inset = m_borderWidth / 2;
    p.setBrush(m_fill);
    p.setPen(m_borderWidth > 0 ? QPen(m_border, m_borderWidth) : Qt::NoPen);
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_cornerRadius, m_cornerRadius);
}
