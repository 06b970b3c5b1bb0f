// How the editable code view's colouring performs on a large file (about 80 KB of C++, the project's own
// sources): tokenizing on the worker, a whole colouring pass as the user sees it, and what a keystroke costs
// the main thread while the colours are kept.
#include "UI/CodeHighlighter.h"
#include "UI/CodeTextView.h"
#include "UI/PanelStyle.h"
#include "UI/PrismTokenizer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextCursor>

#include <benchmark/benchmark.h>

namespace {

QString largeSource()
{
    static const QString text = [] {
        QString all;
        QDir folder(QStringLiteral(TOBREL_SOURCE_DIR "/Sources/UI"));
        for (const QString &name : folder.entryList({QStringLiteral("*.cpp")}, QDir::Files, QDir::Name)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(file.readAll());
            if (all.size() > 80 * 1024)
                break;
        }
        return all.left(80 * 1024);
    }();
    return text;
}

bool waitUntilIdle(CodeHighlighter *highlighter, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (highlighter->isBusy() && timer.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return !highlighter->isBusy();
}

void TokenizeLargeFile(benchmark::State &state)
{
    PrismTokenizer tokenizer;
    const QString text = largeSource();
    tokenizer.tokenize(text, QStringLiteral("cpp"));
    for (auto _ : state)
        benchmark::DoNotOptimize(tokenizer.tokenize(text, QStringLiteral("cpp")));
    state.counters["lines"] = double(text.count(QLatin1Char('\n')));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(TokenizeLargeFile)->Unit(benchmark::kMillisecond);

// From assigning the language to the last coloured line on screen (worker and main thread together).
void ColourLargeFile(benchmark::State &state)
{
    CodeTextView *view = PanelStyle::makeCodeTextView();
    view->resize(900, 700);
    view->setPlainText(largeSource());
    for (auto _ : state) {
        view->highlighter()->setLanguage(QStringLiteral("cpp"));
        if (!waitUntilIdle(view->highlighter()))
            state.SkipWithError("colouring did not finish");
    }
    delete view;
}
BENCHMARK(ColourLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The main thread's share of one typed character: the edit, the re-layout of its line and the colours kept for
// it. The worker's re-colouring after the pause is not part of it.
void KeystrokeInLargeFile(benchmark::State &state)
{
    CodeTextView *view = PanelStyle::makeCodeTextView();
    view->resize(900, 700);
    view->setPlainText(largeSource());
    view->highlighter()->setLanguage(QStringLiteral("cpp"));
    waitUntilIdle(view->highlighter());
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, 800);
    for (auto _ : state) {
        cursor.insertText(QStringLiteral("x"));
        QApplication::processEvents();
    }
    delete view;
}
BENCHMARK(KeystrokeInLargeFile)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
