#include "WidgetWindows/TaskSearchBox.h"

#include "Core/LanguageService.h"
#include "UI/HistoryStyle.h"
#include "UI/HistoryTextField.h"
#include "UI/PanelStyle.h"
#include "WidgetWindows/TaskControlPainting.h"

#include <QMouseEvent>
#include <QPainter>

using namespace TaskControlPainting;

TaskSearchBox::TaskSearchBox(QWidget *parent)
    : SearchFieldBox(parent)
    , m_placeholder(LanguageService::tr("Search tasks"))
{
    // The window must not see Escape either (it would close a dialog-like window).
    setSwallowsEscapeShortcut(true);
    setFocusPolicy(Qt::NoFocus);
    updatePlaceholder();
    layoutField();
}

QString TaskSearchBox::query() const
{
    return field()->text().trimmed();
}

QString TaskSearchBox::text() const
{
    return field()->text();
}

void TaskSearchBox::setText(const QString &text)
{
    field()->setText(text);
}

void TaskSearchBox::setPlaceholder(const QString &placeholder)
{
    m_placeholder = placeholder;
    updatePlaceholder();
}

void TaskSearchBox::setUiScale(qreal scale)
{
    m_uiScale = scale;
    layoutField();
    update();
}

void TaskSearchBox::updatePlaceholder()
{
    field()->setPlaceholderText(m_placeholder);
}

QRectF TaskSearchBox::clearRect() const
{
    const qreal s = m_uiScale;
    return QRectF(width() - 28 * s, 9 * s, 18 * s, 18 * s);
}

void TaskSearchBox::layoutField()
{
    const qreal s = m_uiScale;
    field()->setFont(PanelStyle::inspectFont(13 * s, QFont::Normal));
    const QRectF frame(38 * s, (height() - 18 * s) / 2, std::max<qreal>(0, width() - 72 * s), 18 * s);
    field()->setGeometry(frame.toRect());
}

void TaskSearchBox::resizeEvent(QResizeEvent *)
{
    layoutField();
}

void TaskSearchBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const qreal s = m_uiScale;
    drawOutline(p, rect(), 12 * s, HistoryStyle::field(),
                isFocused() ? PanelStyle::withAlpha(HistoryStyle::accent(), 0.6) : white(0.1), lineWidth(s));
    drawIcon(p, QStringLiteral("HistorySearch"), QRectF(12 * s, 9 * s, 18 * s, 18 * s),
             isFocused() ? HistoryStyle::accent() : HistoryStyle::muted());
    if (field()->text().isEmpty())
        return;
    const QRectF disc = clearRect();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(white(0.1));
    p.drawEllipse(disc);
    drawIcon(p, QStringLiteral("HistoryClose"), disc.adjusted(4 * s, 4 * s, -4 * s, -4 * s), HistoryStyle::secondary());
}

void TaskSearchBox::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (!field()->text().isEmpty() && clearRect().adjusted(-4, -4, 4, 4).contains(event->position())) {
        // textChanged redraws and runs onChange.
        field()->clear();
        return;
    }
    field()->setFocus(Qt::MouseFocusReason);
}
