#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QJSEngine;

// One coloured run of a line: start column and length (UTF-16 units, as QString indexes) and its token kind.
struct TokenSpan {
    int start = 0;
    int length = 0;
    int kind = 0;
    bool operator==(const TokenSpan &) const = default;
};

// The token kinds the theme colours; Plain is never stored.
enum class TokenKind { Plain = 0, Comment, Red, Orange, Yellow, Green, Blue, Purple };

// Splits code into coloured runs with the Prism tokenizer (pinned in package.json, compiled into the
// library) running in its own JavaScript engine. Grammars load on first use with their dependencies.
// Not thread-safe: create and use it on one thread (the highlighter keeps one on its worker thread).
//
// Whatever text reaches it, a tokenization is bounded: a text above `colouredTextLimit` bytes of UTF-8 is not
// tokenized at all, and a run that passes its budget of time or memory, or whose caller gives up on it, is
// interrupted inside the engine and reported abandoned; the engine is then dropped and made afresh on the next
// call. The engine's garbage collector gets a mark stack deep enough for any text within the limit
// (sizeMarkStack()).
class PrismTokenizer {
public:
    // The largest text that is coloured, in bytes of UTF-8; every view leaves a longer one plain.
    static constexpr qsizetype colouredTextLimit = 262144;
    static bool isWithinColouredTextLimit(const QString &text);

    // What one tokenization may cost: wall time, growth of the process's resident memory over what it was when
    // the run began, and a question the run asks every few milliseconds (from another thread) whether it is
    // still wanted.
    // The usual budget: 2 s, and 160 MiB (the growth is read every few milliseconds, so a run stops well below
    // 200 MiB above the program's size).
    static constexpr int defaultBudgetMs = 2000;
    static constexpr qint64 defaultBudgetBytes = 160LL * 1024 * 1024;
    struct Budget {
        int milliseconds = defaultBudgetMs;
        qint64 bytes = defaultBudgetBytes;
        std::function<bool()> cancelled;
    };

    // The script engine's garbage collector marks through a stack of its own, 2 MiB by default, and ends the process
    // when that overflows: Prism's token list for a few hundred kilobytes of code is enough. Engines read the size
    // (QV4_GC_MAX_STACK_SIZE) when they are made. 256 MiB holds the marks of any text within the limit; its pages
    // are reserved, and only those the collector reaches become resident.
    static constexpr qint64 markStackBytes = 256LL * 1024 * 1024;
    // Sets that size for the engines made later, unless the user set one. Changing the environment is safe only
    // while the process has one thread: a program calls it first thing in main (it needs nothing linked); this
    // library also calls it while it is loaded, which covers the programs that link it.
    static void sizeMarkStack()
    {
        if (!qEnvironmentVariableIsSet("QV4_GC_MAX_STACK_SIZE"))
            qputenv("QV4_GC_MAX_STACK_SIZE", QByteArray::number(markStackBytes));
    }

    PrismTokenizer();
    ~PrismTokenizer();
    PrismTokenizer(const PrismTokenizer &) = delete;
    PrismTokenizer &operator=(const PrismTokenizer &) = delete;

    // The grammar id for a language name ("xml" → "markup", "dos" → "batch", aliases such as "js"); nothing
    // when no grammar exists.
    std::optional<QString> grammarFor(const QString &language);
    // Runs per line of `text` (lines split at "\n"); empty lines for an unknown language, a text above the
    // limit, or a run abandoned on the default budget.
    QList<QList<TokenSpan>> tokenize(const QString &text, const QString &language);
    // The same within `budget`; nothing when the run was abandoned (over budget or cancelled).
    std::optional<QList<QList<TokenSpan>>> tokenize(const QString &text, const QString &language,
                                                    const Budget &budget);
    // The theme's kind for a chain of token types, innermost last ("string interpolation punctuation").
    static TokenKind kindFor(const QStringList &typeChain);
    bool isReady() const { return m_ready; }

    // Drops the engine and gives its memory back to the system; the next run makes a fresh one.
    void releaseEngine();
    // The resident memory of this process now, in bytes (0 when it cannot be read).
    static qint64 residentBytes();

private:
    void start();
    bool loadGrammar(const QString &id, int depth);

    std::unique_ptr<QJSEngine> m_engine;
    bool m_scriptsFound = false;
    bool m_ready = false;
    QHash<QString, QString> m_aliases;
    QHash<QString, QStringList> m_requires;
    QSet<QString> m_loaded;
};
