#pragma once

#include "Platform/Dispatch.h"

#include <QWidget>

class PanelButton;
class QTextEdit;

// The side panel that shows the text recognized in an image: a titled dark tool window with a read-only,
// selectable text and a "Copy All" button that confirms with "Copied ✓" for 1.2 s. The inspector owns one, places
// it beside itself and fills it; the panel only shows and copies. Main thread.
class OCRResultWindow : public QWidget {
    Q_OBJECT
public:
    explicit OCRResultWindow(QWidget *parent = nullptr);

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

private:
    void setShownText(const QString &text, const QColor &color);

    QTextEdit *m_textView = nullptr;
    PanelButton *m_copyButton = nullptr;
    QString m_recognizedText;
    bool m_failed = false;
    Dispatch::DelayedCall m_revert;
};
