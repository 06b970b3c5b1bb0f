#pragma once

#include "Platform/Dispatch.h"

#include <QWidget>

#include <optional>

class PanelButton;
class PanelCenteredTextView;
class QTextEdit;
class TrafficLightButton;

// The side panel that shows the text recognized in an image: a dark tool window with its own title strip
// ("Recognize Text", a close button; a drag there moves it, its edges resize it), a read-only, selectable text and
// a "Copy All" button that confirms with "Copied ✓" for 1.2 s. The window manager draws nothing around it, so it
// stays dark and sits exactly where its owner puts it. The inspector owns one, places it beside itself and fills
// it; the panel only shows and copies. Main thread.
class OCRResultWindow : public QWidget {
    Q_OBJECT
public:
    explicit OCRResultWindow(QWidget *parent = nullptr);

    static constexpr int titleHeight = 28;
    // The title strip's text, and a new one after a language change.
    QString title() const;
    void setTitle(const QString &title);

    // "Recognizing…" with copying disabled, while a recognition runs.
    void showRecognizing();
    // A result; an empty text shows "No text found".
    void showResult(const QString &text);
    // Recognition failed: said in the failure colour, never as "No text found".
    void showFailure();
    void updateCopyButtonTitle(const QString &title);
    void copyAll();

    QString recognizedText() const { return m_recognizedText; }
    QString shownText() const;
    bool showsFailure() const { return m_failed; }
    PanelButton *copyButton() const { return m_copyButton; }
    QTextEdit *textView() const { return m_textView; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setShownText(const QString &text, const QColor &color);
    // The edges a press at `point` resizes, none outside the border.
    Qt::Edges edgesAt(const QPoint &point) const;

    PanelCenteredTextView *m_titleLabel = nullptr;
    TrafficLightButton *m_closeButton = nullptr;
    QTextEdit *m_textView = nullptr;
    PanelButton *m_copyButton = nullptr;
    std::optional<QPointF> m_titlePressedAt;
    QString m_recognizedText;
    bool m_failed = false;
    Dispatch::DelayedCall m_revert;
};
