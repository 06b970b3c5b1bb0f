#pragma once

#include "Platform/Dispatch.h"

#include <QImage>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class TaskRunningChip;

// One preview of the task center's detail pane (the run's source, or its result), designed 556 points wide and
// scaled by width: a thumbnail, a text result, a waiting line, the running chip, or a failure mark with title and
// reason; a result image may carry a "Result" pill and a source image a caption. Every mode change renews the load
// generation, so an image or text that arrives for an earlier mode is dropped; the 1.6 s hand-over from the
// "done" chip to the result is cancelled by any mode change.
class TaskPreviewView : public QWidget {
    Q_OBJECT
public:
    explicit TaskPreviewView(const QString &title, QWidget *parent = nullptr);
    ~TaskPreviewView() override;

    // Shows a file: its thumbnail, or its text when `displaysText`. `waiting` picks the line shown meanwhile and
    // when nothing can be shown: "Waiting for result" or "Preview unavailable".
    void configure(const std::optional<QUrl> &url, bool waiting, bool displaysText);
    void showRunning(const QString &detail);
    // Turns a shown running chip to "done" and runs `completion` 1.6 s later; at once when no chip shows; nothing
    // when the chip already shows "done" (its completion is pending).
    void finishRunning(const QString &detail, std::function<void()> completion);
    void showFailure(const QString &title, const QString &reason);

    // The text of a text result (a file, or a folder of text files), read by the one text-result reader;
    // nothing when none can be read. Blocking.
    static std::optional<QString> readTextResult(const QString &path);

    bool showsResultPill = false;
    void setCaption(const std::optional<QString> &caption);

    enum class Mode { waiting, loading, image, text, running, done, failure };
    Mode mode() const;
    QString waitingText() const;
    std::optional<QString> shownText() const;
    bool hasImage() const { return !m_image.isNull(); }
    bool isResultPillShown() const;
    bool isCaptionShown() const;
    bool isRunningShown() const;
    bool isDonePending() const { return m_doneWork.isPending(); }
    bool isFailureShown() const;
    QString failureTitle() const;
    QString failureReason() const;
    TaskRunningChip *runningChip() const { return m_chip; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void resetModes();
    void newGeneration();
    void setWaiting(const QString &text);
    void layoutViews();

    QImage m_image;
    QLabel *m_waiting = nullptr;
    QPlainTextEdit *m_text = nullptr;
    TaskRunningChip *m_chip = nullptr;
    QWidget *m_failureBadge = nullptr;
    QLabel *m_failureTitle = nullptr;
    QLabel *m_failureReason = nullptr;
    QWidget *m_resultPill = nullptr;
    QLabel *m_caption = nullptr;
    std::optional<QString> m_captionText;
    QUuid m_generation;
    Dispatch::DelayedCall m_doneWork;
};
