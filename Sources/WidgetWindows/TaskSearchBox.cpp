#include "WidgetWindows/TaskSearchBox.h"

#include "Core/LanguageService.h"
#include "UI/HistoryStyle.h"
#include "UI/HistoryTextField.h"
#include "UI/PanelStyle.h"
#include "WidgetWindows/TaskControlPainting.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

using namespace TaskControlPainting;

TaskSearchBox::TaskSearchBox(QWidget *parent)
    : QWidget(parent)
    , m_field(new HistoryTextField(this))
    , m_placeholder(LanguageService::tr("Search tasks"))
{
    m_field->applySearchFieldLook();
    QPointer<TaskSearchBox> box(this);
    m_field->onFocusChange = [box](bool focused) {
        if (!box)
            return;
        box->m_focused = focused;
        box->update();
    };
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        update();
        if (onChange)
            onChange();
    });
    m_field->installEventFilter(this);
    setFocusPolicy(Qt::NoFocus);
    updatePlaceholder();
    layoutField();
}

QString TaskSearchBox::query() const
{
    return m_field->text().trimmed();
}

QString TaskSearchBox::text() const
{
    return m_field->text();
}

void TaskSearchBox::setText(const QString &text)
{
    m_field->setText(text);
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
    m_field->setPlaceholderText(m_placeholder);
}

QRectF TaskSearchBox::clearRect() const
{
    const qreal s = m_uiScale;
    return QRectF(width() - 28 * s, 9 * s, 18 * s, 18 * s);
}

void TaskSearchBox::layoutField()
{
    const qreal s = m_uiScale;
    m_field->setFont(PanelStyle::inspectFont(13 * s, QFont::Normal));
    const QRectF frame(38 * s, (height() - 18 * s) / 2, std::max<qreal>(0, width() - 72 * s), 18 * s);
    m_field->setGeometry(frame.toRect());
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
                m_focused ? PanelStyle::withAlpha(HistoryStyle::accent(), 0.6) : white(0.1), lineWidth(s));
    drawIcon(p, QStringLiteral("HistorySearch"), QRectF(12 * s, 9 * s, 18 * s, 18 * s),
             m_focused ? HistoryStyle::accent() : HistoryStyle::muted());
    if (m_field->text().isEmpty())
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
    if (!m_field->text().isEmpty() && clearRect().adjusted(-4, -4, 4, 4).contains(event->position())) {
        // textChanged redraws and runs onChange.
        m_field->clear();
        return;
    }
    m_field->setFocus(Qt::MouseFocusReason);
}

bool TaskSearchBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        if (m_field->text().isEmpty())
            m_field->clearFocus();
        else
            m_field->clear();
        return true;
    }
    // The window must not see Escape either (it would close a dialog-like window): consume its override too.
    if (watched == m_field && event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
