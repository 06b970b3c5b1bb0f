#pragma once

#include "UI/HoverWidget.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVariantAnimation;

// The drawn controls of the settings window. All of them are plain widgets that never move the window.

// The on/off switch: a 38 × 21 track with a sliding knob. A click flips it and reports the new state.
class PreferencesToggle : public QWidget {
    Q_OBJECT
public:
    explicit PreferencesToggle(QWidget *parent = nullptr);

    bool isOn() const { return m_on; }
    // Shows a state without reporting it (settings loaded).
    void setOn(bool on);
    std::function<void(bool)> onChange;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void flip();

    bool m_on = false;
    qreal m_knobX = 2;
    QVariantAnimation *m_animation = nullptr;
};

// A drawn pop-up button: the chosen option's title; a press opens a menu of the options with the chosen one
// checked, placed so that it lies over the button.
class PreferencesSelection : public QWidget {
    Q_OBJECT
public:
    explicit PreferencesSelection(QWidget *parent = nullptr);

    QStringList options;
    int selectedIndex = 0;
    std::function<void(int)> onSelect;
    // What choosing an item does: another index is taken and reported; the chosen one does nothing.
    void choose(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void openMenu();
};

// A 38 × 38 toolbar button with a tinted glyph; the active one is outlined in the accent colour.
class PreferencesIconButton : public HoverWidget {
    Q_OBJECT
public:
    PreferencesIconButton(const QString &icon, const QString &tooltip, std::function<void()> onClick,
                          QWidget *parent = nullptr);
    bool isActive = false;
    const QString icon;
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

// A text-only button ("Reset to Defaults"), accent-coloured while hovered.
class PreferencesTextButton : public HoverWidget {
    Q_OBJECT
public:
    PreferencesTextButton(const QString &title, std::function<void()> onClick, QWidget *parent = nullptr);
    const QString title;
    std::function<void()> onClick;
    // Always in the accent colour (a one-click fix, which must read as a button).
    bool emphasized = false;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

// The sidebar's page entry; the window has one page, always selected.
class PreferencesTab : public QWidget {
    Q_OBJECT
public:
    PreferencesTab(const QString &title, const QString &icon, QWidget *parent = nullptr);
    const QString title;
    const QString icon;
    bool selected = true;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The field that records the custom hotkey. Idle it shows the stored shortcut (or its placeholder) and refuses
// the keyboard; a click starts a recording, in which it takes the keyboard and reports every modifier change
// (the flags held, no key) and key press (the flags and the key's stored code) to its owner, which decides when
// the recording ends. Keys arrive as X keysyms (QKeyEvent::nativeVirtualKey()).
class ShortcutRecorderField : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutRecorderField(QWidget *parent = nullptr);

    bool isRecording() const { return m_recording; }
    QString text() const { return m_text; }
    void setText(const QString &text);
    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString &placeholder);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);

    std::function<void()> onStart;
    std::function<void(quint64 modifiers, std::optional<quint16> keyCode)> onEvent;
    std::function<void()> onEnd;
    std::function<void()> onCancel;

    void startRecording();
    // Finishes: the owner stores what was gathered. Nothing when not recording.
    void endRecording();
    // Finishes without storing. Nothing when not recording.
    void cancelRecording();

    // The stored modifier bits of Qt's modifier state.
    static quint64 modifierFlags(Qt::KeyboardModifiers modifiers);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void finish();

    bool m_recording = false;
    QString m_text;
    QString m_placeholder;
    QColor m_textColor;
};

// One settings row: title, explanation (up to two lines), a divider, and its control on the right.
class PreferencesRow : public QWidget {
    Q_OBJECT
public:
    enum class Control { toggle, selection, shortcut };

    PreferencesRow(const QString &title, const QString &explanation, Control control, QWidget *parent = nullptr);

    const Control control;
    QString explanation() const;
    void setExplanation(const QString &text);
    // A warning in place of the explanation (one line, in the failure colour) with an optional one-click fix below
    // it; an empty warning goes back to the plain explanation.
    void setWarning(const QString &warning, const QString &actionTitle = {}, std::function<void()> action = {});
    QString warning() const { return m_warning; }
    PreferencesTextButton *actionButton() const { return m_actionButton; }
    PreferencesToggle *toggle() const { return m_toggle; }
    PreferencesSelection *selection() const { return m_selection; }
    ShortcutRecorderField *shortcutField() const { return m_shortcutField; }
    QLabel *titleLabel() const { return m_titleLabel; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_titleLabel = nullptr;
    QLabel *m_explanationLabel = nullptr;
    QWidget *m_divider = nullptr;
    QString m_explanation;
    QString m_warning;
    PreferencesTextButton *m_actionButton = nullptr;
    PreferencesToggle *m_toggle = nullptr;
    PreferencesSelection *m_selection = nullptr;
    QWidget *m_shortcutBox = nullptr;
    ShortcutRecorderField *m_shortcutField = nullptr;
};

// A flipped container that reports each layout pass (the window lays its regions out from it).
class PreferencesFlippedView : public QWidget {
    Q_OBJECT
public:
    explicit PreferencesFlippedView(QWidget *parent = nullptr);
    std::function<void()> onLayout;

protected:
    void resizeEvent(QResizeEvent *event) override;
};
