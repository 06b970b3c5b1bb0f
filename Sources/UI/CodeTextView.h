#pragma once

#include "UI/TextFinder.h"
#include "UI/TextPieces.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CodeHighlighter;
class QLabel;
class QMimeData;
class QTimer;
class QLineEdit;
class QTextDocument;
class QToolButton;

// The editable code view: monospaced 13-point text on the theme's background, coloured by its
// CodeHighlighter, with undo and a find bar (Ctrl+F) that searches as the query is typed. Made by
// PanelStyle::makeCodeTextView(); the owner shows the text (showText) and then sets the highlighter's language.
//
// The find bar's keys are its own: Return and Enter go to the next match, with Shift to the one before, Escape
// closes the bar, and no key typed there reaches the text. A short text is searched at once; a long one off the
// main thread, where it is read without a copy: the text it was shown from, shared, with every edit since laid
// over it (TextFinder::Text). The first match is selected as soon as it is found and the count follows, so every
// letter typed shows at once whatever the text's size. The matches on the screen are marked from the document
// itself, the current one apart from the others; a search and its marks end with the text they were for.
class CodeTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CodeTextView(QWidget *parent = nullptr);
    ~CodeTextView() override;

    CodeHighlighter *highlighter() const { return m_highlighter; }

    // A text shown from its pieces, made off the main thread: what it is cut into, and the document holding it.
    struct Pieces {
        TextPieces cuts;
        std::unique_ptr<QTextDocument> document;
    };
    // The pieces a text is shown from (TextPieces), document and all, on any thread and ready for the main thread;
    // nothing for a text that fits editing.
    static std::shared_ptr<Pieces> makePieces(const QString &text);

    // Shows a text, unmodified: line by line (in the view's own document, editable as the owner sets it) when the
    // text layout can keep an edit to it within bounds (TextPieces::fitsEditing); else from its pieces and read-only (isShownInPieces()),
    // uncoloured, so that no text up to the size limit holds the program for more than moments. `pieces`, when
    // given, are the text's own from makePieces (else they are made here). Each character takes the theme's text
    // colour at once; the highlighter colours a text shown line by line once its language is set.
    //
    // A long text shown line by line comes in two: its first screen's worth of lines at once, the rest appended
    // once that has been painted (or after a moment), a slice at each turn of the event loop, or all at once as
    // soon as anything needs the whole (a key, an input, a paste or drop, a context menu, a search, a zoom,
    // finishShowing()). So the text is on the screen as soon as a plain view could show it, and the program
    // answers while the rest comes. No part is an edit: nothing is modified and there is nothing to undo.
    void showText(const QString &text, std::shared_ptr<Pieces> pieces = {});
    // Appends the rest of a text shown in two now, if it is still to come, and takes in the rest of a paste under
    // way: the document then holds the whole text with every edit. Whoever reads the document's text for the file
    // (Save) calls it first.
    void finishShowing() const;
    // Whether the rest of a text shown in two is still to come.
    bool isRestToCome() const { return m_restAt < m_rest.size(); }
    // A long paste is taken in a slice at each turn of the event loop, so the program answers while it comes in;
    // it is one step to undo. Whether one is under way. Anything that needs the whole text (a key, a click, an
    // input, another paste, a zoom, Save) takes its rest in first (finishShowing()).
    bool isPasteUnderWay() const { return m_pasteAt < m_paste.size(); }
    // The document's raw text (QTextDocument::toRawText()) as it is once everything still coming in is in: the
    // rest of a paste under way at its place, the rest of a text shown in two at the end. What it needs is copied
    // now, on the main thread, in moments; the text is made when the function is called, on any thread. So an
    // end keeps the edits whole without waiting for the main thread to take a paste in.
    std::function<QString()> rawTextToCome() const;
    // What QTextCursor::insertText makes of `text` in a document's raw text: every line break (LF, CR, CRLF,
    // U+2029 and the frame marks) one block separator (U+2029).
    static QString rawTextOf(const QString &text);
    // The highlighter's language for the text shown, set once the whole text is in (at once for a text shown
    // whole): CodeHighlighter::setLanguage.
    void setLanguage(const std::optional<QString> &language);
    // The lines shown at once of a long text shown in two: about this many characters, ended at a line break.
    static constexpr qsizetype firstScreenChars = 16 * 1024;
    // Whether the text shown is shown from its pieces (read-only, long lines cut, lines grouped, in a document of
    // its own: the highlighter keeps to the view's own, empty meanwhile). A copy of it gives the text itself.
    bool isShownInPieces() const { return m_pieces != nullptr; }

    // Sets the view's font and the highlighter's code font together.
    void setCodeFont(const QFont &font);

    void showFindBar();
    void hideFindBar();
    bool isFindBarVisible() const;
    // Moves to the next or previous match of the find bar's query, wrapping around; false without a match. While a
    // long text is still being searched the move is made once the matches are known.
    bool findNext();
    bool findPrevious();
    QLineEdit *findField() const { return m_findField; }
    // The matches of the query (at most TextFinder::matchLimit; the label says when there are more), once known.
    int matchCount() const { return m_matchCount; }
    // Whether the matches of the query in the text shown are known (a long text's are found off the main thread).
    bool isSearchDone() const { return m_matchesReady; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void queryChanged();
    // Searches the text for the query again; `selectFirst` selects the first match from the selection's start on.
    void startSearch(bool selectFirst);
    void takeMatches(TextFinder::Matches matches);
    bool step(bool backwards);
    // A match found by searching from a place rather than from the matches kept (past the limit).
    bool stepFrom(qsizetype from, bool backwards);
    void selectMatch(const TextFinder::Match &match);
    void selectPendingMatch();
    // A search of a query with no match leaves nothing of the one before selected.
    void clearFoundSelection();
    // The look of the selection while the find bar is open, and after.
    void showsFoundSelection(bool finding);
    void forgetSearch();
    void markMatches();
    // Takes the marks off the text shown, before it goes or changes under them.
    void dropMarks();
    void updateMatchLabel();
    // The document took an edit: the text searched takes it too.
    void textEdited(int position, int removed, int added);
    // The text changed under an open find bar: count again, the selection left where it is.
    void textChangedUnderFind();
    void placeFindBar();
    // Shows the view's own document again after pieces, in the look the view has now.
    void showOwnDocument();
    // Appends at most about `most` characters of the rest still to come (all of it for -1), ended at a line break.
    void appendRest(qsizetype most) const;
    // Takes in slices of the paste under way for about `budgetNs` of this turn (all of it for -1).
    void takePaste(qint64 budgetNs) const;
    // Starts taking `text` in as a paste, in slices.
    void takeInPaste(const QString &text);
    // The text's length in characters, the rest still to come included (each CRLF of the rest counted twice).
    qsizetype shownLength() const;

    CodeHighlighter *m_highlighter = nullptr;
    QWidget *m_findBar = nullptr;
    QLineEdit *m_findField = nullptr;
    QLabel *m_matchLabel = nullptr;
    int m_matchCount = 0;
    // The search: its number, which a search off the main thread checks to give up once another started (or the
    // text it searched went), and the matches found, in document positions.
    std::shared_ptr<std::atomic<int>> m_searchNumber = std::make_shared<std::atomic<int>>(0);
    // The text as the document holds it, read where it was shown from with every edit since laid over it: a search
    // off the main thread reads it there, never a copy the main thread made. It holds what it reads, so nothing a
    // search or a mark reads goes with a text the view let go. Counted up at each edit.
    TextFinder::Text m_text;
    int m_textVersion = 0;
    bool m_settingText = false;
    QString m_searchedQuery;
    std::vector<TextFinder::Match> m_matches;
    // The match moved to last, marked apart from the others.
    std::optional<TextFinder::Match> m_current;
    bool m_matchesCapped = false;
    bool m_matchesReady = true;
    // The moves asked for before the matches were known (on less back); a match selected before the rest of a
    // text shown in two was in (document positions).
    int m_pendingSteps = 0;
    std::optional<std::pair<qsizetype, qsizetype>> m_pendingSelection;
    QTimer *m_researchTimer = nullptr;
    QTimer *m_markTimer = nullptr;
    // The document the view was made with, which the highlighter colours.
    QTextDocument *m_ownDocument = nullptr;
    std::shared_ptr<Pieces> m_pieces;
    // The rest of a text shown in two, still to be appended, and the language that waits for it.
    mutable QString m_rest;
    mutable qsizetype m_restAt = 0;
    mutable std::optional<std::optional<QString>> m_waitingLanguage;
    QTimer *m_restTimer = nullptr;
    // A paste being taken in: its text, how much of it is in, and the cursor it goes in at (which moves on with it).
    mutable QString m_paste;
    mutable qsizetype m_pasteAt = 0;
    mutable QTextCursor m_pasteCursor;
    mutable QElapsedTimer m_pasteClock;
    mutable int m_pasteTurns = 0;
    mutable qint64 m_pasteLongestTurnMs = 0;
    QTimer *m_pasteTimer = nullptr;
};
