#include "UI/SearchFieldBox.h"

#include "UI/HistoryTextField.h"

#include <QKeyEvent>
#include <QPointer>

SearchFieldBox::SearchFieldBox(QWidget *parent)
    : QWidget(parent)
    , m_field(new HistoryTextField(this))
{
    m_field->applySearchFieldLook();
    QPointer<SearchFieldBox> box(this);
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
}

bool SearchFieldBox::eventFilter(QObject *watched, QEvent *event)
{
    const bool escape = watched == m_field
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
    if (!escape)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        if (!m_swallowsEscapeShortcut)
            return QWidget::eventFilter(watched, event);
        event->accept();
        return true;
    }
    // textChanged redraws and runs onChange.
    if (m_field->text().isEmpty())
        m_field->clearFocus();
    else
        m_field->clear();
    return true;
}
