#include "UI/HistoryTextField.h"

HistoryTextField::HistoryTextField(QWidget *parent)
    : QLineEdit(parent)
{
}

void HistoryTextField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (onFocusChange)
        onFocusChange(true);
}

void HistoryTextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (onFocusChange)
        onFocusChange(false);
}
