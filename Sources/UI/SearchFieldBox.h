#pragma once

#include <QWidget>

#include <functional>

class HistoryTextField;

// What the list windows' rounded search boxes share: a HistoryTextField with the search look inside a self-drawn
// box that follows the field's focus (for its outline) and repaints and runs `onChange` after every change of the
// text. Escape in the field clears the text, or leaves the field when there is none. Each box places the field and
// paints itself.
class SearchFieldBox : public QWidget {
    Q_OBJECT
public:
    explicit SearchFieldBox(QWidget *parent = nullptr);

    // Runs after every change of the text.
    std::function<void()> onChange;

    HistoryTextField *field() const { return m_field; }
    bool isFocused() const { return m_focused; }

protected:
    // Also takes Escape's shortcut override, so the window never sees Escape while the field has the focus (a
    // window that closes on Escape).
    void setSwallowsEscapeShortcut(bool swallows) { m_swallowsEscapeShortcut = swallows; }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    HistoryTextField *m_field = nullptr;
    bool m_focused = false;
    bool m_swallowsEscapeShortcut = false;
};
