#include "WidgetWindows/TaskPillBar.h"

#include "UI/AccessiblePress.h"
#include "UI/HistoryStyle.h"
#include "UI/PanelStyle.h"
#include "UI/TextDrawing.h"
#include "WidgetWindows/TaskControlPainting.h"

#include <QMouseEvent>
#include <QPainter>

using namespace TaskControlPainting;

namespace {

QFont::Weight titleWeight(bool selected)
{
    return selected ? QFont::DemiBold : QFont::Medium;
}

} // namespace

TaskPillBar::TaskPillBar(const QStringList &titles, QWidget *parent)
    : QWidget(parent)
    , m_titles(titles)
{
    setFocusPolicy(Qt::NoFocus);
    // Each pill is a tab to screen readers, named by its title, its count as its description, chosen while selected;
    // its press reports it as a click does. The pills are drawn by the bar: these stand-ins only mark where.
    for (qsizetype i = 0; i < m_titles.size(); ++i) {
        auto *pill = new QWidget(this);
        pill->setAttribute(Qt::WA_TransparentForMouseEvents);
        pill->setAccessibleName(m_titles.at(i));
        const int index = int(i);
        AccessiblePress::make(pill, {QAccessible::PageTab, [this, index] {
                                         if (onSelect)
                                             onSelect(index);
                                     },
                                     [this, index] { return m_selectedSegment == index; }});
        m_pills.append(pill);
    }
    placePills();
}

void TaskPillBar::placePills()
{
    const QList<QRectF> rects = pillRects();
    for (qsizetype i = 0; i < m_pills.size(); ++i) {
        m_pills.at(i)->setGeometry(rects.value(i).toAlignedRect());
        m_pills.at(i)->setAccessibleDescription(m_showsCounts ? QString::number(count(i)) : QString());
    }
}

void TaskPillBar::setCounts(const QList<qsizetype> &counts)
{
    m_counts = counts;
    placePills();
    update();
}

void TaskPillBar::setShowsCounts(bool shows)
{
    m_showsCounts = shows;
    placePills();
    update();
}

void TaskPillBar::setSelectedSegment(int segment)
{
    m_selectedSegment = segment;
    placePills();
    update();
}

void TaskPillBar::setUiScale(qreal scale)
{
    m_uiScale = scale;
    placePills();
    update();
}

qsizetype TaskPillBar::count(qsizetype index) const
{
    return index >= 0 && index < m_counts.size() ? m_counts.at(index) : 0;
}

QList<QRectF> TaskPillBar::pillRects() const
{
    const qreal s = m_uiScale;
    QList<QRectF> rects;
    qreal x = 0;
    for (qsizetype i = 0; i < m_titles.size(); ++i) {
        // Measured at the unscaled 12-point fonts, then scaled.
        const qreal countWidth =
            m_showsCounts ? HistoryStyle::width(QString::number(count(i)), 12, QFont::Normal) + 6 : 0;
        const qreal titleWidth = HistoryStyle::width(m_titles.at(i), 12, titleWeight(i == m_selectedSegment));
        const QRectF pill(x, 0, s * (titleWidth + 24 + countWidth), 30 * s);
        rects.append(pill);
        x += pill.width() + 8 * s;
    }
    return rects;
}

void TaskPillBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const qreal s = m_uiScale;
    const QList<QRectF> rects = pillRects();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        const QRectF &pill = rects.at(i);
        const bool selected = i == m_selectedSegment;
        if (selected)
            drawOutline(p, pill, 15 * s, HistoryStyle::chipActiveFill(),
                        PanelStyle::withAlpha(HistoryStyle::accent(), 0.6), lineWidth(s));
        else
            drawOutline(p, pill, 15 * s, white(0.05), white(0.08), lineWidth(s));
        const QString &title = m_titles.at(i);
        const QFont::Weight weight = titleWeight(selected);
        const qreal w = HistoryStyle::width(title, 12 * s, weight);
        TextDrawing::drawLine(p, QRectF(pill.left() + 12 * s, 7 * s, w + 2, 16 * s), title,
                              PanelStyle::inspectFont(12 * s, weight),
                              selected ? HistoryStyle::accent() : HistoryStyle::secondary());
        if (m_showsCounts)
            TextDrawing::drawLine(p, QRectF(pill.left() + 12 * s + w + 6 * s, 7 * s, 50, 16 * s),
                                  QString::number(count(i)), PanelStyle::inspectFont(12 * s, QFont::Normal),
                                  selected ? HistoryStyle::accent() : HistoryStyle::muted());
    }
}

void TaskPillBar::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QList<QRectF> rects = pillRects();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        if (rects.at(i).contains(event->position())) {
            if (onSelect)
                onSelect(int(i));
            return;
        }
    }
}
