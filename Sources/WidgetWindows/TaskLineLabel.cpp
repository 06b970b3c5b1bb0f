#include "WidgetWindows/TaskLineLabel.h"

#include <QEvent>

TaskLineLabel::TaskLineLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void TaskLineLabel::setFullText(const QString &text)
{
    m_full = text;
    elide();
}

void TaskLineLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void TaskLineLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void TaskLineLabel::elide()
{
    setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, width())));
}
