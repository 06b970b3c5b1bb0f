#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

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
class PrismTokenizer {
public:
    PrismTokenizer();
    ~PrismTokenizer();
    PrismTokenizer(const PrismTokenizer &) = delete;
    PrismTokenizer &operator=(const PrismTokenizer &) = delete;

    // The grammar id for a language name ("xml" → "markup", "dos" → "batch", aliases such as "js"); nothing
    // when no grammar exists.
    std::optional<QString> grammarFor(const QString &language);
    // Runs per line of `text` (lines split at "\n"); empty lines for an unknown language.
    QList<QList<TokenSpan>> tokenize(const QString &text, const QString &language);
    // The theme's kind for a chain of token types, innermost last ("string interpolation punctuation").
    static TokenKind kindFor(const QStringList &typeChain);
    bool isReady() const { return m_ready; }

private:
    bool loadGrammar(const QString &id, int depth);

    std::unique_ptr<QJSEngine> m_engine;
    bool m_ready = false;
    QHash<QString, QString> m_aliases;
    QHash<QString, QStringList> m_requires;
    QSet<QString> m_loaded;
};
