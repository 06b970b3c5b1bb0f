#include "UI/CodeHighlighter.h"

#include "Core/Logger.h"
#include "Platform/Dispatch.h"
#include "UI/PanelStyle.h"
#include "UI/TokenizerPool.h"

#include <QCoreApplication>
#include <QTextDocument>
#include <QPointer>

#include <atomic>

namespace {

class SpanData : public QTextBlockUserData {
public:
    explicit SpanData(QList<TokenSpan> spans)
        : spans(std::move(spans))
    {
    }
    QList<TokenSpan> spans;
};

// How many lines are compared and repainted per turn of the event loop when a result is applied.
constexpr int linesPerSlice = 400;

// Set when the program quits: every colouring still running ends, its helper with it.
std::atomic<bool> &quitting()
{
    static std::atomic<bool> flag{false};
    return flag;
}

// Colours one text on a thread of the blocking pool with a helper of its own, and hands the lines to `deliver` on
// the main thread unless the request was superseded (or its highlighter has gone) meanwhile.
void colourInBackground(QString text, QString language, PrismTokenizer::Budget budget,
                        std::function<bool()> unwanted,
                        std::function<void(std::optional<QList<QList<TokenSpan>>>, PrismTokenizer::Stop)> deliver)
{
    Dispatch::background([=]() mutable {
        if (unwanted())
            return;
        std::unique_ptr<PrismTokenizer> tokenizer = TokenizerPool::shared().take();
        budget.cancelled = unwanted;
        std::optional<QList<QList<TokenSpan>>> lines = tokenizer->tokenize(text, language, budget);
        const PrismTokenizer::Stop stop = tokenizer->lastStop();
        TokenizerPool::shared().giveBack(std::move(tokenizer));
        if (unwanted())
            return;
        if (!lines)
            Logger::warning(QStringLiteral("CodeHighlighter: colouring %1 characters of %2 stopped (%3); the text "
                                           "stays plain")
                                .arg(text.size())
                                .arg(language, PrismTokenizer::describe(stop)));
        Dispatch::main([deliver = std::move(deliver), lines = std::move(lines), stop] { deliver(lines, stop); });
    });
}

} // namespace

CodeHighlighter::CodeHighlighter(QTextDocument *document)
    : QSyntaxHighlighter(document)
    , m_codeFont(PanelStyle::monospacedFont(13))
    , m_latestRequest(std::make_shared<std::atomic<quint64>>(0))
{
    m_pauseTimer.setSingleShot(true);
    m_pauseTimer.setInterval(editPauseMs);
    connect(&m_pauseTimer, &QTimer::timeout, this, &CodeHighlighter::requestColouring);
    m_applyTimer.setInterval(0);
    connect(&m_applyTimer, &QTimer::timeout, this, &CodeHighlighter::applySlice);
    connect(document, &QTextDocument::contentsChange, this, &CodeHighlighter::textEdited);
    // Quitting ends every colouring at once; the helpers kept warm end with it.
    static const bool quitWatched = [] {
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
                quitting().store(true);
                TokenizerPool::shared().shutDown();
            });
        return true;
    }();
    Q_UNUSED(quitWatched);
    // A view that colours text is about to ask: its first colouring need not wait for a helper to start.
    TokenizerPool::shared().keepOneWarm();
}

CodeHighlighter::~CodeHighlighter()
{
    m_latestRequest->store(0);
}

QColor CodeHighlighter::backgroundColor()
{
    return QColor(0x1d, 0x1f, 0x21);
}

QColor CodeHighlighter::textColor()
{
    return QColor(0xc5, 0xc8, 0xc6);
}

QColor CodeHighlighter::colorFor(TokenKind kind)
{
    switch (kind) {
    case TokenKind::Plain:
        return textColor();
    case TokenKind::Comment:
        return QColor(0x96, 0x98, 0x96);
    case TokenKind::Red:
        return QColor(0xcc, 0x66, 0x66);
    case TokenKind::Orange:
        return QColor(0xde, 0x93, 0x5f);
    case TokenKind::Yellow:
        return QColor(0xf0, 0xc6, 0x74);
    case TokenKind::Green:
        return QColor(0xb5, 0xbd, 0x68);
    case TokenKind::Blue:
        return QColor(0x81, 0xa2, 0xbe);
    case TokenKind::Purple:
        return QColor(0xb2, 0x94, 0xbb);
    }
    return textColor();
}

void CodeHighlighter::setCodeFont(const QFont &font)
{
    m_codeFont = font;
}

void CodeHighlighter::setLanguage(const std::optional<QString> &language)
{
    m_language = language;
    m_applyTimer.stop();
    m_pauseTimer.stop();
    m_incoming.clear();
    clearColours();
    requestColouring();
}

void CodeHighlighter::stopColouring()
{
    m_pauseTimer.stop();
    m_applyTimer.stop();
    m_incoming.clear();
    m_plainReason = PlainReason::no;
    if (m_pendingRequest != 0) {
        m_latestRequest->fetch_add(1);
        m_pendingRequest = 0;
    }
}

void CodeHighlighter::clearColours()
{
    bool coloured = false;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.userData()) {
            block.setUserData(nullptr);
            coloured = true;
        }
    }
    // A text nobody coloured yet looks the same in any language: a large one is not laid out again for nothing.
    if (coloured)
        rehighlight();
}

void CodeHighlighter::textEdited(int, int removed, int added)
{
    if (removed == 0 && added == 0)
        return;
    ++m_revision;
    // A request for the text before this edit is dropped before it runs, or interrupted while it runs; a result
    // being applied belongs to that text too.
    if (m_pendingRequest != 0) {
        m_latestRequest->fetch_add(1);
        m_pendingRequest = 0;
    }
    m_applyTimer.stop();
    m_incoming.clear();
    if (m_language)
        m_pauseTimer.start();
}

void CodeHighlighter::requestColouring()
{
    const quint64 request = m_latestRequest->fetch_add(1) + 1;
    m_pendingRequest = 0;
    m_plainReason = PlainReason::no;
    if (!m_language) {
        Q_EMIT coloured();
        return;
    }
    QString text = document()->toPlainText();
    if (!PrismTokenizer::isWithinColouredTextLimit(text)) {
        // Too long to colour: shown plain, whatever colours an earlier, shorter text had.
        clearColours();
        m_plainReason = PlainReason::tooLong;
        Q_EMIT coloured();
        return;
    }
    m_pendingRequest = request;
    QPointer<CodeHighlighter> self(this);
    PrismTokenizer::Budget budget;
    budget.milliseconds = m_budgetMs;
    budget.bytes = m_budgetBytes;
    const auto unwanted = [latest = m_latestRequest, request] {
        return latest->load() != request || quitting().load();
    };
    colourInBackground(std::move(text), *m_language, budget, unwanted,
                       [self, request, revision = m_revision](std::optional<QList<QList<TokenSpan>>> lines,
                                                              PrismTokenizer::Stop stop) {
                           if (self)
                               self->receive(request, revision, lines, stop);
                       });
}

void CodeHighlighter::receive(quint64 request, quint64 revision, const std::optional<QList<QList<TokenSpan>>> &lines,
                              PrismTokenizer::Stop stop)
{
    if (request != m_pendingRequest)
        return;
    m_pendingRequest = 0;
    // The text changed since it was sent: the next pause asks again.
    if (revision != m_revision)
        return;
    if (!lines) {
        // Over its budget, or no helper ran it: the text stays plain (no colours of an earlier text either).
        clearColours();
        m_plainReason = stop == PrismTokenizer::Stop::helperEnded || stop == PrismTokenizer::Stop::noHelper
            ? PlainReason::failed
            : PlainReason::overBudget;
        Q_EMIT abandoned();
        return;
    }
    m_incoming = *lines;
    m_applyLine = 0;
    applySlice();
}

void CodeHighlighter::applySlice()
{
    QTextBlock block = document()->findBlockByNumber(m_applyLine);
    const int end = std::min<int>(m_applyLine + linesPerSlice, int(m_incoming.size()));
    for (; block.isValid() && m_applyLine < end; block = block.next(), ++m_applyLine) {
        const QList<TokenSpan> &spans = m_incoming[m_applyLine];
        const auto *old = static_cast<SpanData *>(block.userData());
        if (old ? old->spans == spans : spans.isEmpty())
            continue;
        block.setUserData(spans.isEmpty() ? nullptr : new SpanData(spans));
        rehighlightBlock(block);
    }
    if (block.isValid() && m_applyLine < m_incoming.size()) {
        m_applyTimer.start();
        return;
    }
    m_applyTimer.stop();
    m_incoming.clear();
    Q_EMIT coloured();
}

void CodeHighlighter::highlightBlock(const QString &text)
{
    // Every character takes the theme's text colour first; the caret, drawn in the view's text colour, can
    // then be white.
    setFormat(0, int(text.size()), textColor());
    const auto *data = static_cast<SpanData *>(currentBlockUserData());
    if (!data || !m_language)
        return;
    for (const TokenSpan &span : data->spans) {
        if (span.start >= text.size())
            break;
        setFormat(span.start, std::min<int>(span.length, int(text.size()) - span.start),
                  colorFor(TokenKind(span.kind)));
    }
}
