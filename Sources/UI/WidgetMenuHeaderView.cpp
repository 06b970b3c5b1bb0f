#include "UI/WidgetMenuHeaderView.h"

#include "Core/LanguageService.h"
#include "UI/PanelStyle.h"
#include "UI/TextDrawing.h"
#include "UI/WidgetMenuMetrics.h"

#include <QPainter>

WidgetMenuHeaderView::WidgetMenuHeaderView(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WidgetMenuHeaderView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const qreal w = width();
    const QString unit = LanguageService::tr("pts/task");
    const qreal u = WidgetMenuMetrics::textWidth(unit, 11, QFont::Normal);
    TextDrawing::drawLine(p, QRectF(16, 10, std::max(w - 44 - u, 0.0), 13), m_title,
                          PanelStyle::inspectFont(11, QFont::Medium), PanelStyle::textSecondary());
    TextDrawing::drawLine(p, QRectF(w - 16 - u, 10, u, 13), unit, PanelStyle::inspectFont(11, QFont::Normal),
                          PanelStyle::textSecondary(), Qt::AlignRight);
}
