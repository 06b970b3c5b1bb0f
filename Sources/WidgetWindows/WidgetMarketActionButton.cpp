#include "WidgetWindows/WidgetMarketActionButton.h"

#include "Core/LanguageService.h"
#include "UI/PanelCenteredTextView.h"
#include "UI/PanelStyle.h"

#include <QPainter>
#include <QPainterPath>

WidgetMarketActionButton::WidgetMarketActionButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_titleView(new PanelCenteredTextView(this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    m_titleView->setFont(PanelStyle::inspectFont(12, QFont::DemiBold));
    applyAppearance();
}

int WidgetMarketActionButton::rowWidth(Style style)
{
    switch (style) {
    case Style::installed:
        return 88;
    case Style::remove:
        return 84;
    case Style::install:
    case Style::update:
        break;
    }
    return 76;
}

QString WidgetMarketActionButton::title() const
{
    return m_titleView->string();
}

void WidgetMarketActionButton::applyAppearance()
{
    const char *key = "Install";
    switch (m_style) {
    case Style::install:
        m_titleColor = PanelStyle::accentInk();
        m_background = PanelStyle::accent();
        m_borderColor = QColor();
        m_borderWidth = 0;
        break;
    case Style::installed:
        key = "Installed";
        m_titleColor = PanelStyle::success();
        m_background = PanelStyle::withAlpha(PanelStyle::success(), 0.14);
        m_borderColor = PanelStyle::withAlpha(PanelStyle::success(), 0.45);
        m_borderWidth = 1;
        break;
    case Style::update:
        key = "Update";
        m_titleColor = PanelStyle::accentInk();
        m_background = PanelStyle::accent();
        m_borderColor = QColor();
        m_borderWidth = 0;
        break;
    case Style::remove:
        key = "Remove";
        m_titleColor = PanelStyle::failure();
        m_background = PanelStyle::withAlpha(PanelStyle::failure(), 0.08);
        m_borderColor = PanelStyle::withAlpha(PanelStyle::failure(), 0.32);
        m_borderWidth = 1;
        break;
    }
    const QString text = LanguageService::tr(key);
    m_titleView->setString(text);
    m_titleView->setTextColor(m_titleColor);
    m_titleView->setAccessibleName(text);
    setText(text);
    setAccessibleName(text);
    update();
}

void WidgetMarketActionButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    m_titleView->setGeometry(rect());
}

void WidgetMarketActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = m_borderWidth / 2;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 10, 10);
    painter.fillPath(path, m_background);
    if (m_borderWidth > 0)
        painter.strokePath(path, QPen(m_borderColor, m_borderWidth));
}
