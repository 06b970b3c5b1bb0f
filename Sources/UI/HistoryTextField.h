#pragma once

#include <QLineEdit>

#include <functional>

// The editable field inside the list windows' search boxes: it reports when it gains keyboard focus (true) and
// when editing ends (false). The box that embeds it sets its font, placeholder and look.
class HistoryTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit HistoryTextField(QWidget *parent = nullptr);

    std::function<void(bool)> onFocusChange;

    // The look of a search box's field: no frame or background, the list windows' text and placeholder colours,
    // focus only by a click (not by the window's first focus on activation).
    void applySearchFieldLook();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};
