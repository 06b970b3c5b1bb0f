// The content viewer window: first paint of a 1 MB markdown file (text read, page published, marked and DOMPurify
// done, the rendered page's next frame) and of a 262,144-byte source file (text in the code view and coloured),
// one zoom step of each, and the resident memory of the process with one viewer open. Needs a display and starts
// WebEngine once:
//   tools/desktop-session build/bench/bench_content_viewer
//
// BM_MarkdownFirstContent sets the viewer's first content painted for the 1 MB file (markdown_1mb_first_content_ms,
// from the load call to the page's first contentful paint) beside the same HTML loaded from a file in a plain
// QWebEngineView (static_html_first_paint_ms), alternating in one run. BM_MarkdownFiftyMegabytes does the same
// for a 50 MB file (of which the viewer reads its first 16 MiB) and reports the resident memory of the process and
// its WebEngine processes once the first screen is shown and again after the view jumped through the document.
// Beside each, the *_screen_shown_ms counters watch the screen itself (grabs from the display server, about every
// 10 ms) until light text shows where the first heading stands, from the same start: what the user sees.
// Both save a picture of the first screen under build/bench-shots/. TOBREL_BENCH_STAGES=1 prints, for each load, the
// page's navigation times (response start and end, parsing done) and its own marks (first screen rendered, whole text
// taken in) beside the first contentful paint.
#include "BenchMeasure.h"
#include "BenchPages.h"
#include "BenchProcess.h"
#include "Preview/ContentViewerWindow.h"
#include "UI/CodeHighlighter.h"
#include "UI/CodeTextView.h"
#include "Web/WebPageScheme.h"
#include "Web/WebViewFactory.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QScreen>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <unistd.h>

namespace {

using BenchMeasure::spinUntil;

using BenchPages::staticPage;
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

const QString &bigMarkdownPath()
{
    static const QString path = [] {
        QByteArray section;
        for (int i = 0; i < 40; ++i) {
            section += "## Section " + QByteArray::number(i) + "\n\nSome *emphasis*, `code` and a [link](https://e.com/"
                + QByteArray::number(i) + ").\n\n- one\n- two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                + "```\nlet x = " + QByteArray::number(i) + ";\n```\n\n";
        }
        QFile file(fixtureFolder().filePath(QStringLiteral("fifty.md")));
        file.open(QIODevice::WriteOnly);
        qint64 written = 0;
        for (int block = 0; written < 50 * 1000 * 1000; ++block) {
            const QByteArray heading = "# Part " + QByteArray::number(block) + "\n\n";
            written += file.write(heading) + file.write(section);
        }
        return file.fileName();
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

QVariant runScript(QWebEnginePage *page, const QString &script);

// True once the page has rendered and painted a frame after that.
bool markdownPainted(ContentViewerWindow *window)
{
    if (!window->webView())
        return false;
    return runScript(window->webView()->page(), QStringLiteral("!!document.querySelector('#rendered .md-slice > *, #rendered > pre')"))
        .toBool();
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
    auto *window = new ContentViewerWindow(DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {}));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    bool loaded = false;
    QObject::connect(window, &ContentViewerWindow::contentLoaded, window, [&loaded] { loaded = true; });
    window->loadMarkdown(QUrl::fromLocalFile(markdownPath()));
    window->show();
    if (!spinUntil([&] { return loaded && markdownPainted(window); }))
        std::fprintf(stderr, "markdown did not render: loaded=%d\n", int(loaded));
    return window;
}

// The wall-clock time (ms since the epoch) of the page's first contentful paint; 0 until there is one.
double firstContentfulPaint(QWebEnginePage *page)
{
    return runScript(page, QStringLiteral("(function () { var e = performance.getEntriesByName('first-contentful-paint')[0];"
                                          " return e ? performance.timeOrigin + e.startTime : 0; })()"))
        .toDouble();
}

// The script's answer; invalid when none came within a minute. WebEngine calls every callback in the end, at the
// latest (with nothing) when the page goes away, so the answer is kept where a late call still finds it.
QVariant runScript(QWebEnginePage *page, const QString &script)
{
    struct Answer {
        QVariant value;
        bool answered = false;
    };
    const auto answer = std::make_shared<Answer>();
    page->runJavaScript(script, [answer](const QVariant &value) {
        answer->value = value;
        answer->answered = true;
    });
    spinUntil([&] { return answer->answered; });
    return answer->value;
}

void saveShot(QWidget *window, const QString &name)
{
    QDir().mkpath(QStringLiteral(TOBREL_BINARY_DIR "/bench-shots"));
    QImage picture = window->grab().toImage();
    if (QScreen *screen = window->screen())
        picture = screen->grabWindow(0, window->x(), window->y(), window->width(), window->height()).toImage();
    picture.save(QStringLiteral(TOBREL_BINARY_DIR "/bench-shots/") + name);
}

struct MarkdownOpened {
    std::unique_ptr<ContentViewerWindow> window;
    double firstContentMs = -1;
    // When the screen itself first showed the page's text (a grab from the display server), from the same start.
    double screenShownMs = -1;
};

// Whether the screen shows light text where the page's first heading stands: its top-left area, away from the
// loading indicator in the middle. The page's background and the window's are dark; a page not yet painted in a
// plain view is white.
bool screenShowsText(QWidget *view)
{
    QScreen *screen = view->screen();
    if (!screen || !view->isVisible())
        return false;
    const QPoint origin = view->mapToGlobal(QPoint(0, 0));
    const QImage shot =
        screen->grabWindow(0, origin.x() + 40, origin.y() + 40, qMin(400, view->width() - 40), 200).toImage();
    int light = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            light += qGray(shot.pixel(x, y)) > 200;
    // Text: some light pixels, not a light page (a plain view is white until its page paints).
    return light > 30 && light < 4000;
}

MarkdownOpened openMarkdownTimed(const QString &path)
{
    MarkdownOpened opened;
    opened.window = std::make_unique<ContentViewerWindow>(DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {}));
    opened.window->setAttribute(Qt::WA_DeleteOnClose, false);
    const double start = double(QDateTime::currentMSecsSinceEpoch());
    opened.window->loadMarkdown(QUrl::fromLocalFile(path));
    opened.window->show();
    if (!spinUntil([&] { return opened.window->webView() != nullptr; }))
        return opened;
    // The first answer may come from the page before the markdown page (nothing painted there).
    double painted = 0;
    QElapsedTimer sincePainted;
    spinUntil([&] {
        if (opened.screenShownMs < 0 && screenShowsText(opened.window->webView()))
            opened.screenShownMs = double(QDateTime::currentMSecsSinceEpoch()) - start;
        QWebEnginePage *page = opened.window->webView()->page();
        if (!page->url().toString().startsWith(QStringLiteral("tobrel-page:")))
            return false;
        if (painted <= 0 && (painted = firstContentfulPaint(page)) > 0)
            sincePainted.start();
        // The screen is watched for ten seconds past the page's own paint at most.
        return painted > 0 && (opened.screenShownMs >= 0 || sincePainted.elapsed() > 10000)
            && runScript(page, QStringLiteral("!!document.querySelector('#rendered .md-slice > *, #rendered > pre')"))
                   .toBool();
    }, 120000);
    if (opened.screenShownMs < 0)
        saveShot(opened.window.get(), QStringLiteral("not-seen-on-screen.png"));
    if (painted > 0) {
        opened.firstContentMs = painted - start;
        if (qEnvironmentVariableIsSet("TOBREL_BENCH_STAGES")) {
            const QString stages = runScript(opened.window->webView()->page(), QStringLiteral(
                "(function () { var n = performance.getEntriesByType('navigation')[0];"
                " return [performance.timeOrigin, n.responseStart, n.responseEnd, n.domInteractive, n.domContentLoadedEventEnd,"
                " n.loadEventEnd].join(' ') + ', marks ' + performance.getEntriesByType('mark').map(function (m) { return m.name + ' ' + Math.round(m.startTime); }).join(', ');"
                " })()")).toString();
            std::fprintf(stderr, "stages: start %.0f, origin+ %s, fcp %.0f\n", start, qPrintable(stages), painted);
        }
    }
    return opened;
}

// The rendered document's HTML, once every slice is rendered (the slices' own markup left out).
QString renderedHtml(ContentViewerWindow *window)
{
    QWebEnginePage *page = window->webView()->page();
    spinUntil([&] {
        return runScript(page, QStringLiteral("document.querySelectorAll('.md-slice[style*=\"min-height\"]').length === 0"))
            .toBool();
    });
    return runScript(page, QStringLiteral("Array.from(document.querySelectorAll('.md-slice')).map(function (s) {"
                                          " return s.innerHTML; }).join('')"))
        .toString();
}

// Loads the page from a file in a plain web view (the default profile, no page scheme, nothing of ours) of the
// viewer's size; the time to its first contentful paint. This is the anchor: what the engine itself takes to paint
// the same HTML.
double staticFirstPaintMs(const QByteArray &page, const QSize &size, double *screenShownMs = nullptr)
{
    static QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("static-page.html"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(page) != page.size())
        return -1;
    out.close();
    auto view = std::make_unique<QWebEngineView>();
    view->resize(size);
    view->show();
    const QUrl url = QUrl::fromLocalFile(file);
    const double start = double(QDateTime::currentMSecsSinceEpoch());
    view->load(url);
    double painted = 0;
    double shown = -1;
    spinUntil([&] {
        if (shown < 0 && screenShowsText(view.get()))
            shown = double(QDateTime::currentMSecsSinceEpoch()) - start;
        return shown >= 0 && view->page()->url() == url && (painted = firstContentfulPaint(view->page())) > 0;
    }, 120000);
    if (screenShownMs)
        *screenShownMs = shown;
    return painted > 0 ? painted - start : -1;
}

void BM_MarkdownFirstContent(benchmark::State &state)
{
    // The first view starts WebEngine; that is not what is measured.
    {
        MarkdownOpened warm = openMarkdownTimed(markdownPath());
        if (warm.firstContentMs < 0) {
            state.SkipWithError("the markdown page painted nothing");
            return;
        }
    }
    MarkdownOpened reference = openMarkdownTimed(markdownPath());
    const QByteArray page = staticPage(renderedHtml(reference.window.get()));
    const QSize viewSize = reference.window->webView()->size();
    saveShot(reference.window.get(), QStringLiteral("markdown-1mb-first-screen.png"));
    reference.window.reset();
    // The anchor's first view starts the default profile's renderer; not measured either.
    staticFirstPaintMs(page, viewSize);
    std::vector<double> ours, anchor, screen, anchorScreen;
    for (auto _ : state) {
        MarkdownOpened opened = openMarkdownTimed(markdownPath());
        ours.push_back(opened.firstContentMs);
        screen.push_back(opened.screenShownMs);
        state.SetIterationTime(opened.firstContentMs / 1000.0);
        opened.window.reset();
        double anchorShown = -1;
        anchor.push_back(staticFirstPaintMs(page, viewSize, &anchorShown));
        anchorScreen.push_back(anchorShown);
        QCoreApplication::processEvents();
    }
    std::sort(ours.begin(), ours.end());
    std::sort(anchor.begin(), anchor.end());
    std::sort(screen.begin(), screen.end());
    state.counters["markdown_1mb_first_content_ms"] = ours[ours.size() / 2];
    std::sort(anchorScreen.begin(), anchorScreen.end());
    state.counters["markdown_1mb_screen_shown_ms"] = screen[screen.size() / 2];
    state.counters["static_html_screen_shown_ms"] = anchorScreen[anchorScreen.size() / 2];
    state.counters["static_html_first_paint_ms"] = anchor[anchor.size() / 2];
    state.counters["static_html_bytes"] = double(page.size());
}
BENCHMARK(BM_MarkdownFirstContent)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_MarkdownFiftyMegabytes(benchmark::State &state)
{
    bigMarkdownPath();
    const double before = processTreeMiB();
    for (auto _ : state) {
        MarkdownOpened opened = openMarkdownTimed(bigMarkdownPath());
        state.SetIterationTime(opened.firstContentMs / 1000.0);
        state.counters["markdown_50mb_first_content_ms"] = opened.firstContentMs;
        state.counters["markdown_50mb_screen_shown_ms"] = opened.screenShownMs;
        if (opened.firstContentMs < 0) {
            state.SkipWithError("the 50 MB markdown page painted nothing");
            return;
        }
        saveShot(opened.window.get(), QStringLiteral("markdown-50mb-first-screen.png"));
        QWebEnginePage *page = opened.window->webView()->page();
        spinUntil([] { return false; }, 3000);
        double peak = processTreeMiB();
        state.counters["tree_after_first_screen_mib"] = peak;
        // Through the document: the middle, the end, back to the start, each given time to render; the peak is the
        // largest of the readings.
        const std::pair<const char *, const char *> steps[] = {{"document.body.scrollHeight / 2", "tree_after_middle_mib"},
                                                               {"document.body.scrollHeight", "tree_after_end_mib"},
                                                               {"0", "tree_after_start_mib"}};
        for (const auto &[to, counter] : steps) {
            runScript(page, QStringLiteral("window.scrollTo(0, %1)").arg(QLatin1String(to)));
            spinUntil([] { return false; }, 1500);
            const double now = processTreeMiB();
            state.counters[counter] = now;
            peak = std::max(peak, now);
        }
        state.counters["tree_after_scrolling_mib"] = processTreeMiB();
        state.counters["markdown_50mb_tree_peak_mib"] = peak;
        state.counters["tree_before_mib"] = before;
    }
}
BENCHMARK(BM_MarkdownFiftyMegabytes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

ContentViewerWindow *openSource()
{
    auto *window = new ContentViewerWindow(DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {}));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    bool shown = false;
    QObject::connect(window, &ContentViewerWindow::textShown, window, [&shown] { shown = true; });
    window->loadText(QUrl::fromLocalFile(sourcePath()));
    window->show();
    spinUntil([&] {
        return shown && !window->textView()->isRestToCome() && !window->textView()->highlighter()->isBusy();
    });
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
        spinUntil([&] { return !window->textView()->highlighter()->isBusy(); });
        window->resetZoom();
        state.PauseTiming();
        spinUntil([&] { return !window->textView()->highlighter()->isBusy(); });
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
