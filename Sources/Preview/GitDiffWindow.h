#pragma once

#include "Preview/GitDiffService.h"
#include "Preview/LineDiff.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;

// A side-by-side comparison of one git snapshot: the before text on the left and the after text on the right, as
// read-only, monospaced, numbered, non-wrapping columns aligned row by row, removed lines tinted red and added
// lines green, scrolling together vertically. Made by the content panel's git button (one window per press) from
// rows computed on a worker with rowsFor(); it deletes itself when closed. Main thread.
class GitDiffWindow : public QWidget {
    Q_OBJECT
public:
    GitDiffWindow(const GitDiffService::Snapshot &snapshot, const QList<DiffRow> &rows);

    // The rows of a snapshot (any thread).
    static QList<DiffRow> rowsFor(const GitDiffService::Snapshot &snapshot);

    static constexpr QSize initialSize{1200, 760};

    QPlainTextEdit *leftColumn() const { return m_left; }
    QPlainTextEdit *rightColumn() const { return m_right; }
    QLabel *pathLabel() const { return m_pathLabel; }
    QLabel *summaryLabel() const { return m_summaryLabel; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *makeColumn(const QString &title, QPlainTextEdit *text);
    static QPlainTextEdit *makeCodeColumn(const QList<DiffCell> &cells, QWidget *parent);
    void syncScroll(QPlainTextEdit *from, QPlainTextEdit *to);

    QPlainTextEdit *m_left = nullptr;
    QPlainTextEdit *m_right = nullptr;
    QLabel *m_pathLabel = nullptr;
    QLabel *m_summaryLabel = nullptr;
    bool m_isSyncingScroll = false;
};
