#include "WidgetWindows/WidgetMarketBackButton.h"

#include "Core/LanguageService.h"
#include "UI/ImageResources.h"
#include "UI/PanelStyle.h"
#include "WidgetWindows/WidgetMarketTextView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

WidgetMarketBackButton::WidgetMarketBackButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_label(new WidgetMarketTextView(LanguageService::tr("Back to widgets"), this))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    m_label->setFont(PanelStyle::inspectFont(12, QFont::Medium));
    m_label->setTextColor(PanelStyle::textSecondary());
    setText(m_label->stringValue());
    setAccessibleName(m_label->stringValue());
}

void WidgetMarketBackButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    m_label->setGeometry(24, 8, std::max(0, width() - 40), 15);
}

void WidgetMarketBackButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The artwork points forward; turned half a turn about its centre (8, 16) it points back.
    painter.translate(8, 16);
    painter.rotate(180);
    ImageResources::drawTinted(painter, QStringLiteral("MarketIconBack"), QRectF(-8, -8, 16, 16),
                               PanelStyle::textSecondary());
}

void WidgetMarketBackButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && isEnabled())
        Q_EMIT clicked();
}

void WidgetMarketBackButton::mouseReleaseEvent(QMouseEvent *)
{
    // The press already acted.
}

void WidgetMarketBackButton::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (isEnabled()) {
            Q_EMIT clicked();
            return;
        }
        break;
    default:
        break;
    }
    event->ignore();
}

void WidgetMarketBackButton::keyReleaseEvent(QKeyEvent *event)
{
    event->ignore();
}
