#pragma once

#include "UI/PrismTokenizer.h"

#include <QColor>
#include <QFont>
#include <QSyntaxHighlighter>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

// Colours the text of a code view by language name in the theme "tomorrow-night". Tokenizing runs in a colouring
// helper process of its own for each text (TokenizerPool), waited for on a thread of the blocking pool; the editor
// never waits for it, and no view waits for another's text. After an edit the text is tokenized again once typing
// pauses, and only the lines whose colours changed are repainted, in slices, so even a large file stays responsive.
//
// Only the text shown now is coloured: an edit (a new text set) drops the request for the text before it, or ends
// its helper while it runs, and so do stopColouring() and the highlighter's end. A text above `colouredTextLimit`
// bytes of UTF-8 stays plain, and so does one whose colouring passes its budget of processor time or memory
// (PrismTokenizer::Budget); plainReason() says which, for the view to say so. Owners set the text first and the
// language after it: the language starts the colouring of the text there.
class CodeHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit CodeHighlighter(QTextDocument *document);
    ~CodeHighlighter() override;

    static QString themeName() { return QStringLiteral("tomorrow-night"); }
    static QColor backgroundColor();
    static QColor textColor();
    static QColor colorFor(TokenKind kind);

    QFont codeFont() const { return m_codeFont; }
    // Takes the font the code is shown in; colours are kept and re-applied in it.
    void setCodeFont(const QFont &font);

    std::optional<QString> language() const { return m_language; }
    // Sets the language and colours the whole text again (also when it is the same language); nothing shows
    // the text uncoloured.
    void setLanguage(const std::optional<QString> &language);

    // The largest text that is coloured, in bytes of UTF-8.
    static constexpr qsizetype colouredTextLimit = PrismTokenizer::colouredTextLimit;
    // What one colouring may cost before it is given up: its helper's processor time, and growth of the helper's
    // resident memory.
    static constexpr int colouringBudgetMs = PrismTokenizer::defaultBudgetMs;
    static constexpr qint64 colouringBudgetBytes = PrismTokenizer::defaultBudgetBytes;
    void setColouringBudget(int milliseconds, qint64 bytes)
    {
        m_budgetMs = milliseconds;
        m_budgetBytes = bytes;
    }

    // Ends the colouring requested or running for the text now (its view was closed, or shows another text); the
    // text keeps the colours it has, and the next setLanguage() colours it again.
    void stopColouring();

    // Why the text stays plain though its language is set: too long to colour, its colouring passed its budget, or
    // the colouring helper could not run or ended. `no` while it is coloured or being coloured, and without a
    // language. Read it when `coloured` or `abandoned` comes: until then it may still speak of the text before.
    enum class PlainReason { no, tooLong, overBudget, failed };
    PlainReason plainReason() const { return m_plainReason; }

    // The pause after the last edit before the text is coloured again.
    static constexpr int editPauseMs = 200;
    // True while a colouring is requested, running or being applied.
    bool isBusy() const { return m_pendingRequest != 0 || m_applyTimer.isActive() || m_pauseTimer.isActive(); }

Q_SIGNALS:
    // A colouring pass has been applied to the whole text.
    void coloured();
    // A colouring passed its budget and was given up; the text is shown plain.
    void abandoned();

protected:
    void highlightBlock(const QString &text) override;

private:
    void textEdited(int position, int removed, int added);
    void requestColouring();
    void receive(quint64 request, quint64 revision, const std::optional<QList<QList<TokenSpan>>> &lines,
                 PrismTokenizer::Stop stop);
    void clearColours();
    void applySlice();

    std::optional<QString> m_language;
    QFont m_codeFont;
    quint64 m_revision = 0;
    quint64 m_pendingRequest = 0;
    QTimer m_pauseTimer;
    QTimer m_applyTimer;
    QList<QList<TokenSpan>> m_incoming;
    int m_applyLine = 0;
    std::shared_ptr<std::atomic<quint64>> m_latestRequest;
    int m_budgetMs = colouringBudgetMs;
    qint64 m_budgetBytes = colouringBudgetBytes;
    PlainReason m_plainReason = PlainReason::no;
};
