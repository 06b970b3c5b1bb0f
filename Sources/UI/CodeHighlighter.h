#pragma once

#include "UI/PrismTokenizer.h"

#include <QColor>
#include <QFont>
#include <QSyntaxHighlighter>
#include <QTimer>

#include <memory>
#include <optional>

class HighlightWorker;

// Colours the text of a code view by language name in the theme "tomorrow-night". Tokenizing runs on a
// worker thread (one JavaScript engine for the process); the editor never waits for it. After an edit the
// text is tokenized again once typing pauses, and only the lines whose colours changed are repainted, in
// slices, so even a large file stays responsive. A result for an older text is dropped.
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

    // The pause after the last edit before the text is coloured again.
    static constexpr int editPauseMs = 200;
    // True while a colouring is requested, running or being applied.
    bool isBusy() const { return m_pendingRequest != 0 || m_applyTimer.isActive() || m_pauseTimer.isActive(); }

Q_SIGNALS:
    // A colouring pass has been applied to the whole text.
    void coloured();

protected:
    void highlightBlock(const QString &text) override;

private:
    void textEdited(int position, int removed, int added);
    void requestColouring();
    void receive(quint64 request, quint64 revision, const QList<QList<TokenSpan>> &lines);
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
};
