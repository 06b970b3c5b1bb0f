#include "UI/PrismTokenizer.h"

#include "Core/Logger.h"

#include <QFile>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace {

// Before main in a program linked with this library; a program that loads it later has called it in main.
[[maybe_unused]] const bool markStackSized = [] {
    PrismTokenizer::sizeMarkStack();
    return true;
}();

QString readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Flattens Prism's token tree into [position, length, chain index] triples for every typed leaf; the chain
// lists the nested token types and aliases, outermost first.
const char *flattenScript = R"JS(
function __tobrelTokenize(text, lang) {
    var grammar = Prism.languages[lang];
    if (!grammar) return '';
    var tokens = Prism.tokenize(text, grammar);
    var chains = [], chainIndex = {}, out = [], pos = 0, stack = [];
    function leaf(length) {
        if (stack.length) {
            var key = stack.join(' ');
            var index = chainIndex[key];
            if (index === undefined) { index = chains.length; chains.push(key); chainIndex[key] = index; }
            out.push(pos, length, index);
        }
        pos += length;
    }
    function walk(content) {
        if (typeof content === 'string') { leaf(content.length); return; }
        if (Array.isArray(content)) { for (var i = 0; i < content.length; i++) walk(content[i]); return; }
        var names = [content.type];
        if (content.alias) names = names.concat(content.alias);
        stack.push(names.join(' '));
        walk(content.content);
        stack.pop();
    }
    walk(tokens);
    return chains.join('\u0002') + '\u0001' + out.join(',');
}
)JS";

// Qt 6.4's JavaScript engine escapes every "/" of RegExp.prototype.source once more, so an escaped slash reads
// back with a doubled backslash, and a regular expression rebuilt from its source (as Prism does for its greedy
// patterns, comments among them) no longer matches. The getter below removes the extra backslash; it is only
// installed when the engine shows the fault.
const char *sourceFixScript = R"JS(
(function () {
    var broken = /\//.source !== '\\/';
    if (!broken) return;
    var descriptor = Object.getOwnPropertyDescriptor(RegExp.prototype, 'source');
    Object.defineProperty(RegExp.prototype, 'source', {
        configurable: true,
        get: function () { return descriptor.get.call(this).replace(/\\\//g, '/'); }
    });
})();
)JS";

// Watches one run from a thread of its own and interrupts the engine (the one call QJSEngine allows from another
// thread) once the run passes its budget or is no longer wanted.
class Watchdog {
public:
    Watchdog(QJSEngine *engine, const PrismTokenizer::Budget &budget)
        : m_thread([this, engine, budget] { watch(engine, budget); })
    {
    }
    ~Watchdog() { finish(); }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    // Ends the watch; whether the run was interrupted.
    bool finish()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_tripped;
    }

private:
    void watch(QJSEngine *engine, const PrismTokenizer::Budget &budget)
    {
        const auto started = std::chrono::steady_clock::now();
        const qint64 base = PrismTokenizer::residentBytes();
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(5), [this] { return m_done; })) {
            const auto elapsed = std::chrono::steady_clock::now() - started;
            const qint64 resident = PrismTokenizer::residentBytes();
            if (elapsed > std::chrono::milliseconds(budget.milliseconds)
                || (base > 0 && resident - base > budget.bytes) || (budget.cancelled && budget.cancelled())) {
                m_tripped = true;
                engine->setInterrupted(true);
                return;
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_tripped = false;
    std::thread m_thread; // last: started once everything above is made
};

} // namespace

bool PrismTokenizer::isWithinColouredTextLimit(const QString &text)
{
    // A UTF-8 form is never shorter than the UTF-16 one: only a text that may fit is measured.
    return text.size() <= colouredTextLimit && text.toUtf8().size() <= colouredTextLimit;
}

qint64 PrismTokenizer::residentBytes()
{
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buffer[128];
    const ssize_t count = ::read(fd, buffer, sizeof(buffer) - 1);
    ::close(fd);
    if (count <= 0)
        return 0;
    buffer[count] = 0;
    // "size resident shared …" in pages.
    const char *field = std::strchr(buffer, ' ');
    return field ? std::strtoll(field + 1, nullptr, 10) * ::sysconf(_SC_PAGESIZE) : 0;
}

PrismTokenizer::PrismTokenizer()
{
    const QString core = readResource(QStringLiteral(":/highlighter/components/prism-core.min.js"));
    const QJsonObject languages =
        QJsonDocument::fromJson(readResource(QStringLiteral(":/highlighter/components.json")).toUtf8())
            .object()
            .value(QStringLiteral("languages"))
            .toObject();
    if (core.isEmpty() || languages.isEmpty()) {
        Logger::error(QStringLiteral("PrismTokenizer: the highlighter scripts are missing"));
        return;
    }
    for (auto it = languages.begin(); it != languages.end(); ++it) {
        if (it.key() == QLatin1String("meta"))
            continue;
        const QJsonObject entry = it.value().toObject();
        auto list = [](const QJsonValue &value) {
            QStringList names;
            if (value.isString())
                names.append(value.toString());
            for (const QJsonValue &item : value.toArray())
                names.append(item.toString());
            return names;
        };
        m_requires.insert(it.key(), list(entry.value(QStringLiteral("require"))));
        m_aliases.insert(it.key(), it.key());
        for (const QString &alias : list(entry.value(QStringLiteral("alias"))))
            m_aliases.insert(alias, it.key());
    }
    // The editor's language names follow the usual highlighter naming: markup is "xml", batch files "dos".
    m_aliases.insert(QStringLiteral("dos"), QStringLiteral("batch"));
    m_aliases.insert(QStringLiteral("bat"), QStringLiteral("batch"));
    m_aliases.insert(QStringLiteral("shell"), QStringLiteral("bash"));

    m_scriptsFound = true;
    start();
}

PrismTokenizer::~PrismTokenizer() = default;

void PrismTokenizer::start()
{
    m_engine = std::make_unique<QJSEngine>();
    m_loaded.clear();
    m_ready = false;
    if (!m_scriptsFound)
        return;
    m_engine->evaluate(QString::fromUtf8(sourceFixScript));
    m_engine->evaluate(QStringLiteral("var Prism = { manual: true, disableWorkerMessageHandler: true };"));
    QJSValue result = m_engine->evaluate(readResource(QStringLiteral(":/highlighter/components/prism-core.min.js")),
                                         QStringLiteral("prism-core.min.js"));
    if (result.isError()) {
        Logger::error(QStringLiteral("PrismTokenizer: the highlighter did not start: ") + result.toString());
        return;
    }
    result = m_engine->evaluate(QString::fromUtf8(flattenScript), QStringLiteral("flatten.js"));
    m_ready = !result.isError();
}

void PrismTokenizer::releaseEngine()
{
    m_engine.reset();
    m_loaded.clear();
    m_ready = false;
    // The engine's heap goes back to the system at once, not when the allocator next happens to trim.
    ::malloc_trim(0);
}

std::optional<QString> PrismTokenizer::grammarFor(const QString &language)
{
    const auto it = m_aliases.constFind(language.trimmed().toLower());
    if (it == m_aliases.constEnd())
        return std::nullopt;
    return *it;
}

bool PrismTokenizer::loadGrammar(const QString &id, int depth)
{
    if (m_loaded.contains(id))
        return true;
    if (depth > 8 || !m_requires.contains(id))
        return false;
    for (const QString &dependency : m_requires.value(id))
        if (!loadGrammar(dependency, depth + 1))
            return false;
    const QString source = readResource(QStringLiteral(":/highlighter/components/prism-%1.min.js").arg(id));
    if (source.isEmpty())
        return false;
    const QJSValue result = m_engine->evaluate(source, QStringLiteral("prism-%1.min.js").arg(id));
    if (result.isError()) {
        Logger::warning(QStringLiteral("PrismTokenizer: grammar %1 did not load: %2").arg(id, result.toString()));
        return false;
    }
    m_loaded.insert(id);
    return true;
}

QList<QList<TokenSpan>> PrismTokenizer::tokenize(const QString &text, const QString &language)
{
    auto lines = tokenize(text, language, Budget());
    return lines ? *lines : QList<QList<TokenSpan>>(text.count(QLatin1Char('\n')) + 1);
}

std::optional<QList<QList<TokenSpan>>> PrismTokenizer::tokenize(const QString &text, const QString &language,
                                                                const Budget &budget)
{
    const qsizetype lineCount = text.count(QLatin1Char('\n')) + 1;
    QList<QList<TokenSpan>> lines(lineCount);
    const auto id = grammarFor(language);
    if (!id || !isWithinColouredTextLimit(text))
        return lines;
    if (!m_engine)
        start();
    QJSValue result;
    {
        Watchdog watchdog(m_engine.get(), budget);
        if (m_ready && loadGrammar(*id, 0)) {
            QJSValue function = m_engine->globalObject().property(QStringLiteral("__tobrelTokenize"));
            result = function.call({QJSValue(text), QJSValue(*id)});
        }
        if (watchdog.finish()) {
            // Interrupted somewhere inside Prism: nothing of this engine is trusted again.
            result = QJSValue();
            releaseEngine();
            return std::nullopt;
        }
    }
    if (result.isError() || !result.isString())
        return lines;
    // The answer is "chain␂chain…␁position,length,chain,…": cheaper to read than JSON for large files.
    const QString answer = result.toString();
    const qsizetype split = answer.indexOf(QChar(1));
    if (split < 0)
        return lines;
    QList<TokenKind> chainKinds;
    for (const QStringView chain : QStringView(answer).left(split).split(QChar(2), Qt::SkipEmptyParts))
        chainKinds.append(kindFor(chain.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts)));
    QList<int> triples;
    triples.reserve((answer.size() - split) / 3);
    int number = 0;
    bool inNumber = false;
    for (qsizetype i = split + 1; i < answer.size(); ++i) {
        const char16_t c = answer.at(i).unicode();
        if (c >= u'0' && c <= u'9') {
            number = number * 10 + (c - u'0');
            inNumber = true;
        } else if (inNumber) {
            triples.append(number);
            number = 0;
            inNumber = false;
        }
    }
    if (inNumber)
        triples.append(number);

    // Line starts, to turn document positions into (line, column).
    QList<int> starts{0};
    for (int i = 0; i < text.size(); ++i)
        if (text.at(i) == QLatin1Char('\n'))
            starts.append(i + 1);
    int line = 0;
    for (qsizetype i = 0; i + 2 < triples.size(); i += 3) {
        int position = triples[i];
        int length = triples[i + 1];
        const TokenKind kind = chainKinds.value(triples[i + 2], TokenKind::Plain);
        if (kind == TokenKind::Plain)
            continue;
        // A token may run over several lines (a block comment): cut it at each line break.
        while (length > 0) {
            while (line + 1 < starts.size() && starts[line + 1] <= position)
                ++line;
            const int lineEnd = line + 1 < starts.size() ? starts[line + 1] - 1 : int(text.size());
            const int piece = std::min(length, lineEnd - position);
            if (piece > 0)
                lines[line].append({position - starts[line], piece, int(kind)});
            const int consumed = std::max(piece, 0) + 1; // the line break itself
            position += consumed;
            length -= consumed;
        }
    }
    return lines;
}

TokenKind PrismTokenizer::kindFor(const QStringList &typeChain)
{
    static const QHash<QString, TokenKind> kinds = {
        {QStringLiteral("comment"), TokenKind::Comment},     {QStringLiteral("prolog"), TokenKind::Comment},
        {QStringLiteral("doctype"), TokenKind::Comment},     {QStringLiteral("cdata"), TokenKind::Comment},
        {QStringLiteral("shebang"), TokenKind::Comment},     {QStringLiteral("tag"), TokenKind::Red},
        {QStringLiteral("variable"), TokenKind::Red},        {QStringLiteral("regex"), TokenKind::Red},
        {QStringLiteral("deleted"), TokenKind::Red},         {QStringLiteral("selector"), TokenKind::Red},
        {QStringLiteral("entity"), TokenKind::Red},          {QStringLiteral("property"), TokenKind::Red},
        {QStringLiteral("number"), TokenKind::Orange},       {QStringLiteral("boolean"), TokenKind::Orange},
        {QStringLiteral("constant"), TokenKind::Orange},     {QStringLiteral("builtin"), TokenKind::Orange},
        {QStringLiteral("unit"), TokenKind::Orange},         {QStringLiteral("hexcode"), TokenKind::Orange},
        {QStringLiteral("color"), TokenKind::Orange},        {QStringLiteral("null"), TokenKind::Orange},
        {QStringLiteral("attr-name"), TokenKind::Yellow},    {QStringLiteral("class-name"), TokenKind::Yellow},
        {QStringLiteral("namespace"), TokenKind::Yellow},    {QStringLiteral("string"), TokenKind::Green},
        {QStringLiteral("char"), TokenKind::Green},          {QStringLiteral("attr-value"), TokenKind::Green},
        {QStringLiteral("inserted"), TokenKind::Green},      {QStringLiteral("url"), TokenKind::Green},
        {QStringLiteral("template-string"), TokenKind::Green}, {QStringLiteral("function"), TokenKind::Blue},
        {QStringLiteral("function-definition"), TokenKind::Blue}, {QStringLiteral("title"), TokenKind::Blue},
        {QStringLiteral("keyword"), TokenKind::Purple},      {QStringLiteral("atrule"), TokenKind::Purple},
        {QStringLiteral("important"), TokenKind::Purple},    {QStringLiteral("directive"), TokenKind::Purple},
        {QStringLiteral("rule"), TokenKind::Purple},
    };
    // The innermost mapped type wins; punctuation and operators inside a string keep the plain colour.
    for (auto it = typeChain.crbegin(); it != typeChain.crend(); ++it) {
        if (*it == QLatin1String("punctuation") || *it == QLatin1String("operator"))
            return TokenKind::Plain;
        const auto found = kinds.constFind(*it);
        if (found != kinds.constEnd())
            return *found;
    }
    return TokenKind::Plain;
}
