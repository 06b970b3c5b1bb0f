#pragma once

#include "UI/ColouringProtocol.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QJSEngine;

// Prism (pinned in package.json, compiled into the colouring helper) in a JavaScript engine of its own: splits a
// text into coloured runs. Grammars load on first use with their dependencies and stay loaded. Nothing here bounds
// a run (a single regular-expression match cannot be interrupted): the program bounds the whole helper process.
class PrismEngine {
public:
    PrismEngine();
    ~PrismEngine();
    PrismEngine(const PrismEngine &) = delete;
    PrismEngine &operator=(const PrismEngine &) = delete;

    bool isReady() const { return m_ready; }
    // The grammar id for a language name ("xml" → "markup", "dos" → "batch", aliases such as "js"); nothing when
    // no grammar exists.
    std::optional<QString> grammarFor(const QString &language) const;

    struct Result {
        ColouringProtocol::Status status = ColouringProtocol::failed;
        QList<ColouringProtocol::ColouredSpan> spans;
    };
    Result tokenize(const QString &text, const QString &language);

    // The theme's kind for a chain of token types, innermost last ("string interpolation punctuation").
    static TokenKind kindFor(const QStringList &typeChain);

private:
    bool loadGrammar(const QString &id, int depth);

    std::unique_ptr<QJSEngine> m_engine;
    bool m_ready = false;
    QHash<QString, QString> m_aliases;
    QHash<QString, QStringList> m_requires;
    QSet<QString> m_loaded;
};
