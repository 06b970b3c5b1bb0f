#include "UI/ColouringProgram/PrismEngine.h"

#include <QFile>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>

namespace {

QString readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void report(const QString &message)
{
    std::fprintf(stderr, "tobrel-colour: %s\n", message.toLocal8Bit().constData());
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

} // namespace

PrismEngine::PrismEngine()
{
    const QString core = readResource(QStringLiteral(":/highlighter/components/prism-core.min.js"));
    const QJsonObject languages =
        QJsonDocument::fromJson(readResource(QStringLiteral(":/highlighter/components.json")).toUtf8())
            .object()
            .value(QStringLiteral("languages"))
            .toObject();
    if (core.isEmpty() || languages.isEmpty()) {
        report(QStringLiteral("the highlighter scripts are missing"));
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

    m_engine = std::make_unique<QJSEngine>();
    m_engine->evaluate(QString::fromUtf8(sourceFixScript));
    m_engine->evaluate(QStringLiteral("var Prism = { manual: true, disableWorkerMessageHandler: true };"));
    QJSValue result = m_engine->evaluate(core, QStringLiteral("prism-core.min.js"));
    if (result.isError()) {
        report(QStringLiteral("the highlighter did not start: ") + result.toString());
        return;
    }
    result = m_engine->evaluate(QString::fromUtf8(flattenScript), QStringLiteral("flatten.js"));
    m_ready = !result.isError();
}

PrismEngine::~PrismEngine() = default;

std::optional<QString> PrismEngine::grammarFor(const QString &language) const
{
    const auto it = m_aliases.constFind(language.trimmed().toLower());
    if (it == m_aliases.constEnd())
        return std::nullopt;
    return *it;
}

bool PrismEngine::loadGrammar(const QString &id, int depth)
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
        report(QStringLiteral("grammar %1 did not load: %2").arg(id, result.toString()));
        return false;
    }
    m_loaded.insert(id);
    return true;
}

PrismEngine::Result PrismEngine::tokenize(const QString &text, const QString &language)
{
    Result answer;
    const auto id = grammarFor(language);
    if (!id) {
        answer.status = ColouringProtocol::noGrammar;
        return answer;
    }
    if (!m_ready || !loadGrammar(*id, 0))
        return answer;
    QJSValue function = m_engine->globalObject().property(QStringLiteral("__tobrelTokenize"));
    const QJSValue result = function.call({QJSValue(text), QJSValue(*id)});
    if (result.isError() || !result.isString())
        return answer;
    // The answer is "chain␂chain…␁position,length,chain,…": cheaper to read than JSON for large files.
    const QString flat = result.toString();
    const qsizetype split = flat.indexOf(QChar(1));
    if (split < 0)
        return answer;
    QList<TokenKind> chainKinds;
    for (const QStringView chain : QStringView(flat).left(split).split(QChar(2), Qt::SkipEmptyParts))
        chainKinds.append(kindFor(chain.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts)));
    uint32_t triple[3] = {};
    int field = 0;
    uint64_t number = 0;
    bool inNumber = false;
    const auto take = [&] {
        triple[field++] = uint32_t(std::min<uint64_t>(number, UINT32_MAX));
        number = 0;
        inNumber = false;
        if (field < 3)
            return;
        field = 0;
        const TokenKind kind = chainKinds.value(qsizetype(triple[2]), TokenKind::Plain);
        if (kind == TokenKind::Plain || triple[1] == 0)
            return;
        // Neighbouring runs of one colour travel as one.
        if (!answer.spans.isEmpty()) {
            ColouringProtocol::ColouredSpan &last = answer.spans.last();
            if (last.kind == uint32_t(kind) && last.position + last.length == triple[0]) {
                last.length += triple[1];
                return;
            }
        }
        answer.spans.append({triple[0], triple[1], uint32_t(kind)});
    };
    for (qsizetype i = split + 1; i < flat.size(); ++i) {
        const char16_t c = flat.at(i).unicode();
        if (c >= u'0' && c <= u'9') {
            number = std::min<uint64_t>(number * 10 + (c - u'0'), uint64_t(1) << 40);
            inNumber = true;
        } else if (inNumber) {
            take();
        }
    }
    if (inNumber)
        take();
    answer.status = ColouringProtocol::ok;
    return answer;
}

TokenKind PrismEngine::kindFor(const QStringList &typeChain)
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
