#include "UI/DesignCanvas.h"

#include "UI/PanelButton.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

DesignCanvas::DesignCanvas(const QSizeF &designSize, QWidget *parent)
    : QWidget(parent)
    , m_designSize(designSize)
{
    resize(designSize.toSize());
}

QRectF DesignCanvas::fittedFrame(const QSizeF &designSize, const QRectF &area)
{
    if (designSize.width() <= 0 || designSize.height() <= 0)
        return area;
    const qreal s = std::min(area.width() / designSize.width(), area.height() / designSize.height());
    const QSizeF size = designSize * s;
    return QRectF(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2,
                  size.width(), size.height());
}

qreal DesignCanvas::scaleOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *canvas = qobject_cast<const DesignCanvas *>(w))
            return canvas->scale();
    return 1;
}

void DesignCanvas::fitInto(const QRectF &area)
{
    const QRectF frame = fittedFrame(m_designSize, area);
    m_scale = m_designSize.width() > 0 ? frame.width() / m_designSize.width() : 1;
    setGeometry(frame.toRect());
    // Parents come before their children in the list, so each child is placed inside an already scaled parent.
    m_entries.removeIf([](const Entry &e) { return e.widget.isNull(); });
    for (const Entry &e : std::as_const(m_entries))
        apply(e);
    update();
}

DesignCanvas::Entry *DesignCanvas::entry(const QWidget *widget)
{
    for (Entry &e : m_entries)
        if (e.widget == widget)
            return &e;
    return nullptr;
}

const DesignCanvas::Entry *DesignCanvas::entry(const QWidget *widget) const
{
    for (const Entry &e : m_entries)
        if (e.widget == widget)
            return &e;
    return nullptr;
}

void DesignCanvas::place(QWidget *widget, const QRectF &rect)
{
    if (Entry *e = entry(widget)) {
        e->rect = rect;
        e->placed = true;
        apply(*e);
        return;
    }
    m_entries.append({widget, rect, true, std::nullopt});
    apply(m_entries.last());
}

void DesignCanvas::placeFromBottom(QWidget *widget, const QRectF &rect)
{
    const QWidget *parent = widget->parentWidget();
    qreal parentHeight = m_designSize.height();
    if (parent != this) {
        if (const Entry *e = entry(parent))
            parentHeight = e->rect.height();
    }
    place(widget, QRectF(rect.x(), parentHeight - rect.y() - rect.height(), rect.width(), rect.height()));
}

QRectF DesignCanvas::designRect(const QWidget *widget) const
{
    const Entry *e = entry(widget);
    return e ? e->rect : QRectF();
}

void DesignCanvas::setDesignFont(QWidget *widget, const QFont &font)
{
    Entry *e = entry(widget);
    if (!e) {
        m_entries.append({widget, QRectF(), false, std::nullopt});
        e = &m_entries.last();
    }
    e->font = font;
    apply(*e);
}

void DesignCanvas::apply(const Entry &e) const
{
    QWidget *widget = e.widget;
    if (!widget)
        return;
    const qreal s = m_scale;
    if (e.placed) {
        const QRectF r = e.rect;
        // Rounded from the scaled edges, so neighbours meet without gaps; a hairline never vanishes.
        const int left = qRound(r.left() * s), top = qRound(r.top() * s);
        const int width = std::max(r.width() > 0 ? 1 : 0, qRound(r.right() * s) - left);
        const int height = std::max(r.height() > 0 ? 1 : 0, qRound(r.bottom() * s) - top);
        widget->setGeometry(left, top, width, height);
    }
    if (e.font) {
        QFont font = *e.font;
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * s);
        else if (font.pixelSize() > 0)
            font.setPixelSize(std::max(1, qRound(font.pixelSize() * s)));
        if (auto *button = qobject_cast<PanelButton *>(widget)) {
            button->titleFont = font;
            button->refresh();
        } else {
            widget->setFont(font);
        }
    }
}

void DesignCanvas::setBackground(const QColor &fill, qreal cornerRadius, const QColor &border, qreal borderWidth)
{
    m_fill = fill;
    m_cornerRadius = cornerRadius;
    m_border = border;
    m_borderWidth = borderWidth;
    update();
}

void DesignCanvas::paintEvent(QPaintEvent *)
{
    if (!m_fill.isValid() && !m_border.isValid())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = m_cornerRadius * m_scale;
    const qreal line = m_border.isValid() ? std::max<qreal>(1, m_borderWidth * m_scale) : 0;
    const QRectF box = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    if (m_fill.isValid())
        painter.fillPath(path, m_fill);
    if (line > 0)
        painter.strokePath(path, QPen(m_border, line));
}
