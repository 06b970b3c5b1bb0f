// The content viewer window: first paint of a 1 MB markdown file (text read, page published, marked and DOMPurify
// done, the rendered page's next frame) and of a 262,144-byte source file (text in the code view and coloured),
// one zoom step of each, and the resident memory of the process with one viewer open. Needs a display and starts
// WebEngine once:
//   tools/desktop-session build/bench/bench_content_viewer
#include "BenchProcess.h"
#include "Preview/ContentViewerWindow.h"
#include "UI/CodeHighlighter.h"
#include "UI/CodeTextView.h"
#include "Web/WebPageScheme.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>
#include <unistd.h>

namespace {

using BenchProcess::residentMiB;

QTemporaryDir &fixtureFolder()
{
    static QTemporaryDir folder;
    return folder;
}

QString writeFixture(const QString &name, const QByteArray &bytes)
{
    const QString path = fixtureFolder().filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

const QString &markdownPath()
{
    static const QString path = [] {
        QByteArray text;
        for (int i = 0; text.size() < 1000000; ++i) {
            text += "## Section " + QByteArray::number(i) + "\n\nSome *emphasis*, `code` and a [link](https://e.com/"
                + QByteArray::number(i) + ").\n\n- one\n- two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n";
        }
        return writeFixture(QStringLiteral("big.md"), text.left(1000000));
    }();
    return path;
}

const QString &sourcePath()
{
    static const QString path = [] {
        QByteArray text;
        for (int i = 0; text.size() < 262144; ++i)
            text += "def function_" + QByteArray::number(i) + "(value):\n    return value * " + QByteArray::number(i)
                + "  # comment\n";
        return writeFixture(QStringLiteral("big.py"), text.left(262144));
    }();
    return path;
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// True once the page has rendered and painted a frame after that.
bool markdownPainted(ContentViewerWindow *window)
{
    bool answered = false;
    bool painted = false;
    if (!window->webView())
        return false;
    window->webView()->page()->runJavaScript(
        QStringLiteral("document.getElementById('rendered') && document.getElementById('rendered').childElementCount > 0"),
        [&](const QVariant &value) {
            painted = value.toBool();
            answered = true;
        });
    waitUntil([&] { return answered; });
    return painted;
}

// This process and every process below it (WebEngine's zygote, renderer and GPU processes).
double processTreeMiB()
{
    QHash<QString, QString> parents;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!pid.at(0).isDigit() || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        parents.insert(pid, QString::fromLatin1(fields.value(1)));
    }
    const QString self = QString::number(getpid());
    double total = 0;
    for (auto it = parents.constBegin(); it != parents.constEnd(); ++it) {
        QString pid = it.key();
        for (int depth = 0; depth < 16 && !pid.isEmpty() && pid != self; ++depth)
            pid = parents.value(pid);
        if (pid == self)
            total += residentMiB(it.key());
    }
    return total;
}

ContentViewerWindow *openMarkdown()
{
    auto *window = new ContentViewerWindow(DocumentActions([](const QUrl &) {}));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    bool loaded = false;
    QObject::connect(window, &ContentViewerWindow::contentLoaded, window, [&loaded] { loaded = true; });
    window->loadMarkdown(QUrl::fromLocalFile(markdownPath()));
    window->show();
    if (!waitUntil([&] { return loaded && markdownPainted(window); }))
        std::fprintf(stderr, "markdown did not render: loaded=%d\n", int(loaded));
    return window;
}

ContentViewerWindow *openSource()
{
    auto *window = new ContentViewerWindow(DocumentActions([](const QUrl &) {}));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    bool shown = false;
    QObject::connect(window, &ContentViewerWindow::textShown, window, [&shown] { shown = true; });
    window->loadText(QUrl::fromLocalFile(sourcePath()));
    window->show();
    waitUntil([&] { return shown && !window->textView()->highlighter()->isBusy(); });
    return window;
}

void BM_MarkdownFirstPaint1MB(benchmark::State &state)
{
    for (auto _ : state) {
        std::unique_ptr<ContentViewerWindow> window(openMarkdown());
        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MarkdownFirstPaint1MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_SourceFirstPaint262144(benchmark::State &state)
{
    for (auto _ : state) {
        std::unique_ptr<ContentViewerWindow> window(openSource());
        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SourceFirstPaint262144)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ZoomStepSource(benchmark::State &state)
{
    std::unique_ptr<ContentViewerWindow> window(openSource());
    for (auto _ : state) {
        window->zoomIn();
        waitUntil([&] { return !window->textView()->highlighter()->isBusy(); });
        window->resetZoom();
        state.PauseTiming();
        waitUntil([&] { return !window->textView()->highlighter()->isBusy(); });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ZoomStepSource)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ZoomStepMarkdown(benchmark::State &state)
{
    std::unique_ptr<ContentViewerWindow> window(openMarkdown());
    for (auto _ : state) {
        window->zoomIn();
        // The next answer from the page comes after the new zoom is laid out.
        markdownPainted(window.get());
        state.PauseTiming();
        window->resetZoom();
        markdownPainted(window.get());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ZoomStepMarkdown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_MemoryWithOneViewer(benchmark::State &state)
{
    const double before = residentMiB();
    std::unique_ptr<ContentViewerWindow> window(openMarkdown());
    for (auto _ : state)
        benchmark::DoNotOptimize(residentMiB());
    state.counters["resident_MiB"] = residentMiB();
    state.counters["added_MiB"] = residentMiB() - before;
    state.counters["with_engine_processes_MiB"] = processTreeMiB();
}
BENCHMARK(BM_MemoryWithOneViewer)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    WebPageScheme::registerScheme();
    QApplication app(argc, argv);
    markdownPath();
    sourcePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
