#include "UI/HistoryTextField.h"

#include "UI/HistoryStyle.h"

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

void HistoryTextField::applySearchFieldLook()
{
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette colors = palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Text, HistoryStyle::text());
    colors.setColor(QPalette::PlaceholderText, HistoryStyle::muted());
    setPalette(colors);
    setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    setFocusPolicy(Qt::ClickFocus);
}
