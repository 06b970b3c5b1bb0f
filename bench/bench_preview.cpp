// The quick-preview panel: showLoading() to the first paint of each media mode and of the split view, updateTile()
// to the painted picture, and the first markdown page of the pane cold (WebEngine starting) and warm, with the
// resident memory before and after. Runs offscreen or on a desktop:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_preview
#include "BenchMeasure.h"
#include "Media/MediaInfo.h"
#include "Preview/MediaTileView.h"
#include "Preview/PreviewPanel.h"
#include "Web/WebPageScheme.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {

using BenchMeasure::spinUntil;

using Kind = MediaInfo::Kind;

QTemporaryDir &fixtureFolder()
{
    static QTemporaryDir folder;
    return folder;
}

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

QList<MediaInfo> items(Kind kind, int count)
{
    QList<MediaInfo> list;
    for (int i = 0; i < count; ++i)
        list.append(MediaInfo(QUrl::fromLocalFile(fixtureFolder().filePath(QStringLiteral("item-%1.png").arg(i))), true,
                              kind));
    return list;
}

// Time from showLoading() to the panel's first painted picture.
void showToPaint(benchmark::State &state, const QList<MediaInfo> &infos)
{
    PreviewPanel panel{PreviewPanel::Actions([](QList<MediaInfo>, QList<std::optional<LoadedMedia>>, int) {},
                                             [](QList<MediaInfo>, int) {}, [] {},
                                             DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {}))};
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        panel.showLoading(infos, QPointF(400, 400));
        benchmark::DoNotOptimize(panel.grab());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["rss_mb"] = residentMegabytes();
}

void BM_ShowSingleCard(benchmark::State &state) { showToPaint(state, items(Kind::image, 1)); }
void BM_ShowGrid(benchmark::State &state) { showToPaint(state, items(Kind::image, 7)); }
void BM_ShowSplit(benchmark::State &state)
{
    QList<MediaInfo> list = items(Kind::other, 13);
    list.prepend(items(Kind::image, 1).first());
    showToPaint(state, list);
}
BENCHMARK(BM_ShowSingleCard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ShowGrid)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ShowSplit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_UpdateTileToPaint(benchmark::State &state)
{
    QImage image(1600, 1000, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QList<MediaInfo> infos = items(Kind::image, 1);
    PreviewPanel panel{PreviewPanel::Actions([](QList<MediaInfo>, QList<std::optional<LoadedMedia>>, int) {},
                                             [](QList<MediaInfo>, int) {}, [] {},
                                             DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {}))};
    for (auto _ : state) {
        state.PauseTiming();
        panel.showLoading(infos, QPointF(400, 400));
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        panel.updateTile(0, LoadedMedia::image(image, infos.first()), std::nullopt);
        benchmark::DoNotOptimize(panel.grab());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_UpdateTileToPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Made by the first markdown run, gone before the application.
std::unique_ptr<PreviewPanel> markdownPanel;

// The first markdown page: the cold run starts WebEngine and the panel's page view, the warm runs reuse them.
void BM_MarkdownPage(benchmark::State &state)
{
    const QString path = fixtureFolder().filePath(QStringLiteral("notes.md"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("# Notes\n\nSome **markdown** with a list:\n\n- one\n- two\n\n```\ncode\n```\n");
    file.close();
    const QList<MediaInfo> infos = {MediaInfo(QUrl::fromLocalFile(path), true, Kind::markdown)};
    const double before = residentMegabytes();
    // One panel for the process, as the program has: the warm runs find its page view made.
    if (!markdownPanel)
        markdownPanel = std::make_unique<PreviewPanel>(
            PreviewPanel::Actions([](QList<MediaInfo>, QList<std::optional<LoadedMedia>>, int) {},
                                  [](QList<MediaInfo>, int) {}, [] {}, DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {})));
    PreviewPanel &panel = *markdownPanel;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        panel.showLoading(infos, QPointF(400, 400));
        QWebEngineView *view = panel.contentWebView();
        // Until this request's page has loaded (the view is shared by every request).
        const QUrl previousPage = view ? view->url() : QUrl();
        bool loaded = false;
        QObject iteration;
        if (view)
            QObject::connect(view, &QWebEngineView::loadFinished, &iteration, [&](bool) {
                loaded = view->url() != previousPage;
            });
        spinUntil([&] { return view && view->url() != previousPage; });
        const double requested = timer.nsecsElapsed() / 1e6;
        spinUntil([&] { return loaded; });
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        state.counters["page_requested_ms"] = requested;
    }
    state.counters["rss_before_mb"] = before;
    state.counters["rss_after_mb"] = residentMegabytes();
}
BENCHMARK(BM_MarkdownPage)->Name("BM_MarkdownPageCold")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MarkdownPage)->Name("BM_MarkdownPageWarm")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    WebPageScheme::registerScheme();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    markdownPanel.reset();
    benchmark::Shutdown();
    return 0;
}
