#pragma once

#include <QPlainTextEdit>

class CodeHighlighter;
class QLabel;
class QLineEdit;
class QToolButton;

// The editable code view: monospaced 13-point text on the theme's background, coloured by its
// CodeHighlighter, with undo and a find bar (Ctrl+F) that searches as the query is typed. Made by
// PanelStyle::makeCodeTextView(); the owner sets the highlighter's language and the text.
class CodeTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CodeTextView(QWidget *parent = nullptr);

    CodeHighlighter *highlighter() const { return m_highlighter; }
    // Sets the view's font and the highlighter's code font together.
    void setCodeFont(const QFont &font);

    void showFindBar();
    void hideFindBar();
    bool isFindBarVisible() const;
    // Moves to the next or previous match of the find bar's query, wrapping around; false without a match.
    bool findNext();
    bool findPrevious();
    QLineEdit *findField() const { return m_findField; }
    int matchCount() const { return m_matchCount; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void queryChanged();
    bool find(bool backwards, bool fromSelectionStart);
    void markMatches();
    void placeFindBar();

    CodeHighlighter *m_highlighter = nullptr;
    QWidget *m_findBar = nullptr;
    QLineEdit *m_findField = nullptr;
    QLabel *m_matchLabel = nullptr;
    int m_matchCount = 0;
};
