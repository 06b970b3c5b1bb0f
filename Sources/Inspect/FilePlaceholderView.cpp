#include "Inspect/FilePlaceholderView.h"

#include "UI/MediaDropCanvasView.h"
#include "UI/PanelStyle.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

QFont nameFont()
{
    return PanelStyle::systemFont(13, QFont::DemiBold);
}

} // namespace

FilePlaceholderView::FilePlaceholderView(QWidget *parent)
    : QWidget(parent)
{
}

void FilePlaceholderView::setContent(const QImage &icon, const QString &name)
{
    m_icon = icon;
    m_name = name;
    setAccessibleName(name);
    update();
}

void FilePlaceholderView::setDropTarget(MediaDropCanvasView *target)
{
    if (target)
        MediaDropCanvasView::forwardDrops(this, target);
}

QRectF FilePlaceholderView::iconFrame() const
{
    const QPointF centre(width() / 2.0, height() / 2.0 - 12);
    return {centre - QPointF(64, 64), QSizeF(128, 128)};
}

QRectF FilePlaceholderView::nameFrame() const
{
    return {20, height() / 2.0 + 92 - 20, std::max(0.0, width() - 40.0), 20};
}

QString FilePlaceholderView::shownName() const
{
    return QFontMetricsF(nameFont()).elidedText(m_name, Qt::ElideMiddle, nameFrame().width());
}

void FilePlaceholderView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_icon.isNull())
        p.drawImage(iconFrame(), m_icon);
    p.setFont(nameFont());
    p.setPen(PanelStyle::textSecondary());
    p.drawText(nameFrame(), Qt::AlignCenter, shownName());
}
