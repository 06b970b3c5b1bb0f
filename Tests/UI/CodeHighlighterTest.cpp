#include "Platform/SpawnedCommand.h"
#include "UI/CodeHighlighter.h"
#include "UI/CodeTextView.h"
#include "UI/PanelStyle.h"
#include "UI/PrismTokenizer.h"
#include "UI/TokenizerPool.h"

#include "Support/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextLayout>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace {

TokenKind kindAt(const QList<QList<TokenSpan>> &lines, int line, int column)
{
    for (const TokenSpan &span : lines.value(line))
        if (column >= span.start && column < span.start + span.length)
            return TokenKind(span.kind);
    return TokenKind::Plain;
}

} // namespace

TEST(PrismTokenizer, ColoursTheUsualTokensOfCode)
{
    PrismTokenizer tokenizer;
    ASSERT_TRUE(tokenizer.start());
    const QString code = QStringLiteral("// note\nint main() {\n    return \"hi\" + 42; /* a\nb */\n}\n");
    const auto lines = tokenizer.tokenize(code, QStringLiteral("cpp"));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(kindAt(lines, 0, 3), TokenKind::Comment);
    EXPECT_EQ(kindAt(lines, 1, 0), TokenKind::Purple) << "keyword int";
    EXPECT_EQ(kindAt(lines, 1, 4), TokenKind::Blue) << "function name";
    EXPECT_EQ(kindAt(lines, 2, 4), TokenKind::Purple) << "keyword return";
    EXPECT_EQ(kindAt(lines, 2, 12), TokenKind::Green) << "string";
    EXPECT_EQ(kindAt(lines, 2, 18), TokenKind::Orange) << "number";
    // A block comment over two lines is cut at the line break.
    EXPECT_EQ(kindAt(lines, 2, 23), TokenKind::Comment);
    EXPECT_EQ(kindAt(lines, 3, 0), TokenKind::Comment);
    EXPECT_EQ(kindAt(lines, 4, 0), TokenKind::Plain);
}

namespace {

QColor colourAt(QTextDocument *document, int line, int column)
{
    const QTextBlock block = document->findBlockByNumber(line);
    for (const QTextLayout::FormatRange &range : block.layout()->formats())
        if (column >= range.start && column < range.start + range.length && range.format.hasProperty(QTextFormat::ForegroundBrush))
            return range.format.foreground().color();
    return {};
}

bool waitColoured(CodeHighlighter *highlighter)
{
    return TestEnvironment::waitFor([&] { return !highlighter->isBusy(); }, 10000);
}

} // namespace

TEST(CodeHighlighter, ColoursTheTextOffTheMainThreadAndKeepsItAfterEdits)
{
    CodeTextView *view = PanelStyle::makeCodeTextView();
    view->setPlainText(QStringLiteral("int a = 1; // one\nreturn a;\n"));
    view->highlighter()->setLanguage(QStringLiteral("cpp"));
    ASSERT_TRUE(waitColoured(view->highlighter()));
    QTextDocument *document = view->document();
    EXPECT_EQ(colourAt(document, 0, 0), CodeHighlighter::colorFor(TokenKind::Purple));
    EXPECT_EQ(colourAt(document, 0, 8), CodeHighlighter::colorFor(TokenKind::Orange));
    EXPECT_EQ(colourAt(document, 0, 12), CodeHighlighter::colorFor(TokenKind::Comment));
    EXPECT_EQ(colourAt(document, 1, 0), CodeHighlighter::colorFor(TokenKind::Purple));

    // An edit that opens a block comment re-colours the following line after the pause.
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("/* open\nstill comment"));
    ASSERT_TRUE(waitColoured(view->highlighter()));
    EXPECT_EQ(colourAt(document, 3, 0), CodeHighlighter::colorFor(TokenKind::Comment));

    // No language: the text takes the theme's plain colour.
    view->highlighter()->setLanguage(std::nullopt);
    ASSERT_TRUE(waitColoured(view->highlighter()));
    EXPECT_EQ(colourAt(document, 0, 0), CodeHighlighter::textColor());
    delete view;
}

namespace {

// Dense JavaScript: four tokens in every four characters, the longest token list a text of its size can make.
QString denseScript(qsizetype bytes)
{
    return QStringLiteral("a=1;").repeated(bytes / 4);
}

PrismTokenizer::Budget generousBudget()
{
    PrismTokenizer::Budget budget;
    budget.milliseconds = 10 * 60 * 1000;
    budget.bytes = 8LL * 1024 * 1024 * 1024;
    return budget;
}

} // namespace

// The limit is in bytes of UTF-8; a text above it is never tokenized, however long the budget: it is left plain,
// not abandoned.
TEST(PrismTokenizer, TokenizesNoTextAboveTheLimit)
{
    EXPECT_TRUE(PrismTokenizer::isWithinColouredTextLimit(QString(262144, QLatin1Char('x'))));
    EXPECT_FALSE(PrismTokenizer::isWithinColouredTextLimit(QString(262145, QLatin1Char('x'))));
    EXPECT_FALSE(PrismTokenizer::isWithinColouredTextLimit(QString(131073, QChar(0x00e9)))) << "262,146 bytes";
    EXPECT_TRUE(PrismTokenizer::isWithinColouredTextLimit(QString(131072, QChar(0x00e9))));

    PrismTokenizer tokenizer;
    const auto over = tokenizer.tokenize(denseScript(262144) + QLatin1Char('\n') + QStringLiteral("a=1;"),
                                         QStringLiteral("javascript"), generousBudget());
    ASSERT_TRUE(over.has_value());
    ASSERT_EQ(over->size(), 2);
    EXPECT_TRUE(over->at(0).isEmpty() && over->at(1).isEmpty());
    EXPECT_FALSE(tokenizer.isRunning()) << "no helper was started for it";

    // A language without a grammar leaves the text plain; it is not a failure.
    const auto unknown
        = tokenizer.tokenize(QStringLiteral("a\nb"), QStringLiteral("no-such-language"), generousBudget());
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->size(), 2);
    EXPECT_TRUE(unknown->at(0).isEmpty());
}

// A run over its processor time or memory, one its caller no longer wants, one whose helper was killed from outside
// and one whose helper stopped working are abandoned with their reason, and the helper is gone; the tokenizer starts
// another for the next text and colours it whole.
TEST(PrismTokenizer, ARunOverItsBudgetOrNoLongerWantedIsAbandoned)
{
    struct Row {
        const char *name;
        PrismTokenizer::Budget budget;
        PrismTokenizer::Stop stop;
    };
    PrismTokenizer tokenizer;
    PrismTokenizer::Budget time = generousBudget();
    time.milliseconds = 0;
    PrismTokenizer::Budget memory = generousBudget();
    memory.bytes = 1;
    PrismTokenizer::Budget unwanted = generousBudget();
    unwanted.cancelled = [] { return true; };
    // Killed as a crash or the kernel's limit would end it: the first look at the run kills it.
    PrismTokenizer::Budget killed = generousBudget();
    killed.cancelled = [&tokenizer] {
        ::kill(pid_t(tokenizer.processId()), SIGKILL);
        return false;
    };
    // A helper that stops working (here: stopped by a signal) uses no processor time: the wall ends its run.
    PrismTokenizer::Budget stuck = generousBudget();
    stuck.milliseconds = 200;
    stuck.cancelled = [&tokenizer] {
        ::kill(pid_t(tokenizer.processId()), SIGSTOP);
        return false;
    };
    const Row rows[] = {{"processor time", time, PrismTokenizer::Stop::processorTime},
                        {"memory", memory, PrismTokenizer::Stop::memory},
                        {"no longer wanted", unwanted, PrismTokenizer::Stop::unwanted},
                        {"helper killed", killed, PrismTokenizer::Stop::helperEnded},
                        {"helper stuck", stuck, PrismTokenizer::Stop::wall}};
    const QString code = QStringLiteral("int a = 1; // one\n");
    for (const Row &row : rows) {
        ASSERT_TRUE(tokenizer.start()) << row.name;
        const qint64 helper = tokenizer.processId();
        EXPECT_FALSE(tokenizer.tokenize(denseScript(200000), QStringLiteral("javascript"), row.budget).has_value())
            << row.name;
        EXPECT_EQ(tokenizer.lastStop(), row.stop) << row.name;
        EXPECT_FALSE(tokenizer.isRunning()) << row.name;
        EXPECT_NE(::kill(pid_t(helper), 0), 0) << row.name << ": the helper was killed and reaped";
        const auto next = tokenizer.tokenize(code, QStringLiteral("cpp"), generousBudget());
        ASSERT_TRUE(next.has_value()) << row.name;
        EXPECT_EQ(kindAt(*next, 0, 0), TokenKind::Purple) << row.name;
        EXPECT_EQ(kindAt(*next, 0, 13), TokenKind::Comment) << row.name;
        EXPECT_NE(tokenizer.processId(), helper) << row.name;
    }
}

// A new text with a new language replaces a long colouring of the old one: the old run never colours the new text,
// and it is not reported as over its budget.
TEST(CodeHighlighter, ColoursOnlyTheTextShownNow)
{
    CodeTextView *view = PanelStyle::makeCodeTextView();
    CodeHighlighter *highlighter = view->highlighter();
    int abandoned = 0;
    QObject::connect(highlighter, &CodeHighlighter::abandoned, [&] { ++abandoned; });
    view->setPlainText(denseScript(200000));
    highlighter->setLanguage(QStringLiteral("javascript"));
    view->setPlainText(QStringLiteral("def f():\n    return 'x'\n"));
    highlighter->setLanguage(QStringLiteral("python"));
    ASSERT_TRUE(waitColoured(highlighter));
    QTextDocument *document = view->document();
    EXPECT_EQ(colourAt(document, 0, 0), CodeHighlighter::colorFor(TokenKind::Purple)) << "def";
    EXPECT_EQ(colourAt(document, 1, 12), CodeHighlighter::colorFor(TokenKind::Green)) << "'x'";
    EXPECT_EQ(abandoned, 0);

    EXPECT_EQ(highlighter->plainReason(), CodeHighlighter::PlainReason::no);

    // A text above the limit stays plain in any language, and says why.
    view->setPlainText(QStringLiteral("int a = 1;\n").repeated(30000));
    highlighter->setLanguage(QStringLiteral("cpp"));
    ASSERT_TRUE(waitColoured(highlighter));
    EXPECT_EQ(colourAt(document, 0, 0), CodeHighlighter::textColor());
    EXPECT_EQ(highlighter->plainReason(), CodeHighlighter::PlainReason::tooLong);

    // A coloured text that an edit takes past the limit loses its colours once typing pauses.
    view->setPlainText(QStringLiteral("int a = 1;\n"));
    highlighter->setLanguage(QStringLiteral("cpp"));
    ASSERT_TRUE(waitColoured(highlighter));
    ASSERT_EQ(colourAt(document, 0, 0), CodeHighlighter::colorFor(TokenKind::Purple));
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("int b = 2;\n").repeated(30000));
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] { return !highlighter->isBusy() && colourAt(document, 0, 0) == CodeHighlighter::textColor(); }, 10000));
    EXPECT_EQ(abandoned, 0);
    EXPECT_EQ(highlighter->plainReason(), CodeHighlighter::PlainReason::tooLong);
    // Another text shown in the view says nothing of the one before until its own colouring ends.
    view->showText(QStringLiteral("int c = 3;\n"));
    EXPECT_EQ(highlighter->plainReason(), CodeHighlighter::PlainReason::no);
    delete view;
}

// Over its budget, a colouring is given up and says so; the text stays plain and the highlighter is idle.
TEST(CodeHighlighter, AColouringOverItsBudgetLeavesTheTextPlain)
{
    CodeTextView *view = PanelStyle::makeCodeTextView();
    CodeHighlighter *highlighter = view->highlighter();
    int abandoned = 0;
    QObject::connect(highlighter, &CodeHighlighter::abandoned, [&] { ++abandoned; });
    view->setPlainText(QStringLiteral("int a = 1;\n"));
    highlighter->setLanguage(QStringLiteral("cpp"));
    ASSERT_TRUE(waitColoured(highlighter));
    ASSERT_EQ(colourAt(view->document(), 0, 0), CodeHighlighter::colorFor(TokenKind::Purple));

    highlighter->setColouringBudget(0, CodeHighlighter::colouringBudgetBytes);
    view->setPlainText(QStringLiteral("int a = 1;\n") + denseScript(200000));
    highlighter->setLanguage(QStringLiteral("cpp"));
    ASSERT_TRUE(waitColoured(highlighter));
    EXPECT_EQ(abandoned, 1);
    EXPECT_EQ(colourAt(view->document(), 0, 0), CodeHighlighter::textColor());
    EXPECT_EQ(highlighter->plainReason(), CodeHighlighter::PlainReason::overBudget);
    delete view;
}

namespace {

// One line, as a minifier writes it: the heaviest 250 KB of JavaScript to colour (2.4 s of the helper's processor
// time on a quiet machine, more than the 5 s budget beside a load of twice the cores).
QString minifiedScript(qsizetype bytes)
{
    QString text;
    for (int i = 0;; ++i) {
        const QString part = QStringLiteral("function f%1(a,b){var c=a+\"s%1\"+b*%1/2;return c||[a,b].map(function(x)"
                                            "{return x.y%1})}var v%1=f%1(1,'t');")
                                 .arg(i);
        if (text.size() + part.size() > bytes)
            return text;
        text += part;
    }
}

} // namespace

// A text under the limit is coloured on a busy machine too: the budget follows the processor time its helper was
// given. 250 KB of minified JavaScript, coloured five times in a row with the usual budget beside stress-ng on every
// processor (when it is installed; else on the machine's own load).
TEST(CodeHighlighter, ATextUnderTheLimitIsColouredOnABusyMachine)
{
    if (TestEnvironment::sanitizedBuild)
        GTEST_SKIP() << "the budget is the shipped build's: a sanitized build's colouring costs many times more";
    QProcess load;
    if (!QStandardPaths::findExecutable(QStringLiteral("stress-ng")).isEmpty()) {
        load.start(QStringLiteral("stress-ng"), {QStringLiteral("--cpu"), QString::number(QThread::idealThreadCount()),
                                                 QStringLiteral("--timeout"), QStringLiteral("600"),
                                                 QStringLiteral("--quiet")});
        ASSERT_TRUE(load.waitForStarted(10000));
    }
    const auto endLoad = qScopeGuard([&load] {
        if (load.state() == QProcess::NotRunning)
            return;
        load.terminate();
        if (!load.waitForFinished(10000))
            load.kill();
        load.waitForFinished(5000);
    });
    const QString script = minifiedScript(250000);
    ASSERT_TRUE(PrismTokenizer::isWithinColouredTextLimit(script));
    int coloured = 0;
    for (int round = 0; round < 5; ++round) {
        CodeTextView *view = PanelStyle::makeCodeTextView();
        CodeHighlighter *highlighter = view->highlighter();
        view->showText(script);
        view->setLanguage(QStringLiteral("javascript"));
        // A wait for the machine's sake alone: the budget, not this, decides whether the text is coloured.
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return !highlighter->isBusy(); }, 300000)) << "round " << round;
        const bool inColour = highlighter->plainReason() == CodeHighlighter::PlainReason::no
            && colourAt(view->document(), 0, 0) == CodeHighlighter::colorFor(TokenKind::Purple);
        EXPECT_TRUE(inColour) << "round " << round << " left plain: " << int(highlighter->plainReason());
        coloured += inColour ? 1 : 0;
        delete view;
    }
    RecordProperty("coloured_of_five", coloured);
}

// A run's budget follows the processor its helper was given: a helper that had to wait for one (here: pinned to one
// processor with two busy threads of this test) may use more than its budget of processor time, up to three times
// it, where a helper with a processor of its own would be stopped at the budget.
TEST(PrismTokenizer, AHelperThatWaitsForAProcessorGetsMoreOfIt)
{
    const QString script = QStringLiteral("function total(items) {\n    let sum = 0;\n    for (const item of items) {\n"
                                          "        sum += item.price * 2 + 'x'.length;\n    }\n"
                                          "    return { sum, label: \"total\" };\n}\n")
                               .repeated(1200);
    PrismTokenizer tokenizer;
    ASSERT_TRUE(tokenizer.start());
    // What the text costs here, on a processor of the helper's own.
    const qint64 before = SpawnedCommand::processorTimeMs(tokenizer.processId());
    ASSERT_TRUE(tokenizer.tokenize(script, QStringLiteral("javascript"), generousBudget()).has_value());
    const qint64 costMs = SpawnedCommand::processorTimeMs(tokenizer.processId()) - before;
    ASSERT_GT(costMs, 100) << "too little work to measure";
    PrismTokenizer::Budget budget;
    budget.milliseconds = int(costMs * 6 / 10);

    // One processor for the helper and two busy threads: it waits for it about two thirds of the time.
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int shared = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            shared = cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(shared, &one);
    ASSERT_EQ(::sched_setaffinity(pid_t(tokenizer.processId()), sizeof one, &one), 0);
    std::atomic_bool busy = true;
    std::vector<std::thread> spinners;
    for (int i = 0; i < 2; ++i)
        spinners.emplace_back([&busy, one] {
            ::sched_setaffinity(0, sizeof one, &one);
            while (busy)
                ;
        });
    const auto stopSpinning = qScopeGuard([&] {
        busy = false;
        for (std::thread &spinner : spinners)
            spinner.join();
    });
    const std::optional<QList<QList<TokenSpan>>> coloured
        = tokenizer.tokenize(script, QStringLiteral("javascript"), budget);
    EXPECT_TRUE(coloured.has_value()) << PrismTokenizer::describe(tokenizer.lastStop()).toStdString() << " with "
                                      << budget.milliseconds << " ms for a text of " << costMs << " ms";
}

// The kernel bounds the helper behind the budget: its address space, and its processor time a little past what a
// run may use.
TEST(PrismTokenizer, TheKernelBoundsTheHelper)
{
    PrismTokenizer tokenizer;
    ASSERT_TRUE(tokenizer.tokenize(QStringLiteral("int a;"), QStringLiteral("cpp"), generousBudget()).has_value());
    QFile file(QStringLiteral("/proc/%1/limits").arg(tokenizer.processId()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString limits = QString::fromLatin1(file.readAll());
    const auto soft = [&](const QString &name) {
        const qsizetype at = limits.indexOf(name);
        return at < 0 ? QString() : limits.mid(at + 26).section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    };
    EXPECT_NE(soft(QStringLiteral("Max cpu time")), QStringLiteral("unlimited"));
    EXPECT_EQ(soft(QStringLiteral("Max core file size")), QStringLiteral("0"));
#ifndef TOBREL_SANITIZE
    EXPECT_EQ(soft(QStringLiteral("Max address space")), QString::number(PrismTokenizer::addressSpaceBytes));
#endif
}

namespace {

// The one helper working on a text now, once there is exactly one.
qint64 busyHelper()
{
    const QList<qint64> busy = TokenizerPool::shared().busyProcessIds();
    return busy.size() == 1 ? busy.first() : 0;
}

bool ended(qint64 pid)
{
    return ::kill(pid_t(pid), 0) != 0;
}

} // namespace

// A text whose colouring runs for minutes (one regular-expression match of the stylesheet grammars grows with the
// square of a run of "a-a-a") holds only its own helper: another view's text is coloured meanwhile, and closing the
// first view, or its end, ends its helper.
TEST(CodeHighlighter, AHostileTextHoldsOnlyItsOwnHelper)
{
    CodeTextView *hostile = PanelStyle::makeCodeTextView();
    hostile->highlighter()->setColouringBudget(10 * 60 * 1000, CodeHighlighter::colouringBudgetBytes);
    hostile->setPlainText(QStringLiteral("a-").repeated(60000));
    hostile->highlighter()->setLanguage(QStringLiteral("scss"));
    ASSERT_TRUE(TestEnvironment::waitFor([] { return busyHelper() != 0; }, 30000));
    const qint64 first = busyHelper();

    CodeTextView *other = PanelStyle::makeCodeTextView();
    other->setPlainText(QStringLiteral("int main() {\n    return 0;\n}\n"));
    other->highlighter()->setLanguage(QStringLiteral("cpp"));
    ASSERT_TRUE(waitColoured(other->highlighter()));
    EXPECT_EQ(colourAt(other->document(), 0, 0), CodeHighlighter::colorFor(TokenKind::Purple));
    EXPECT_TRUE(hostile->highlighter()->isBusy()) << "the stylesheet is still being coloured";

    // The view closes: its helper ends.
    hostile->highlighter()->stopColouring();
    EXPECT_FALSE(hostile->highlighter()->isBusy());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return ended(first); }, 10000));

    // Shown again, then gone: its helper ends with it.
    hostile->highlighter()->setLanguage(QStringLiteral("scss"));
    ASSERT_TRUE(TestEnvironment::waitFor([] { return busyHelper() != 0; }, 30000));
    const qint64 second = busyHelper();
    delete hostile;
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return ended(second); }, 10000));
    EXPECT_LE(TokenizerPool::shared().idleProcessIds().size(), TokenizerPool::warmHelpers);
    delete other;
}
