// Video playback: the first frame of a 10 s 720p WebM by streaming (ffmpeg live HLS into QMediaPlayer) and by the
// page player (cold: the first page starts WebEngine; warm: the engine already runs), a lone video still and 24
// stills requested at once with the peak number of frame grabs, each beside ffmpegthumbnailer making the same
// stills four at a time, what starting one program costs us, and resident memory after streaming. Budgets:
// streaming first frame under 1.5 s, median still under 300 ms and at most 0.3 × ffmpegthumbnailer's, and
// streaming loads no web engine. Needs a display:
//   tools/desktop-session build/bench/bench_video
#include "BenchHome.h"
#include "BenchMeasure.h"
#include "Media/VideoProbe.h"
#include "Video/FFmpegTools.h"
#include "Video/StillHelper.h"
#include "Video/VideoThumbnailer.h"
#include "Video/WebMVideoView.h"
#include "Web/WebPageScheme.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QWebEngineProfile>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace BenchMeasure;

QString &clipFolder()
{
    static QString folder;
    return folder;
}

const QString &clip720p()
{
    static const QString path = [] {
        const QString file = clipFolder() + QStringLiteral("/pattern-720p-10s.webm");
        QProcess::execute(QStringLiteral("ffmpeg"),
            {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("testsrc=size=1280x720:rate=30:duration=10"), QStringLiteral("-c:v"),
                QStringLiteral("libvpx-vp9"), QStringLiteral("-deadline"), QStringLiteral("realtime"),
                QStringLiteral("-cpu-used"), QStringLiteral("8"), QStringLiteral("-b:v"), QStringLiteral("2M"), file});
        return file;
    }();
    return path;
}

// The longest single turn of the event loop in spin() since the last reset: how long the main thread was blocked.
qint64 longestTurnMs = 0;

// Runs the event loop until `done` holds or `timeoutMs` passes.
bool spin(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        longestTurnMs = std::max(longestTurnMs, turn.elapsed());
    }
    return done();
}

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

bool webEngineLoaded()
{
    return qApp->findChild<QWebEngineProfile *>() != nullptr;
}

// Seconds from making the view to its first frame on screen, or a negative number when none came.
double firstFrameSeconds(const QUrl &source)
{
    QElapsedTimer clock;
    clock.start();
    WebMVideoView view(source);
    view.resize(640, 360);
    view.show();
    bool shown = false;
    view.onFrameReady = [&shown] { shown = true; };
    if (!spin([&] { return shown; }, 30000))
        return -1;
    return double(clock.nsecsElapsed()) / 1e9;
}

void timeFirstFrames(benchmark::State &state)
{
    const QUrl source = QUrl::fromLocalFile(clip720p());
    for (auto _ : state) {
        const double seconds = firstFrameSeconds(source);
        if (seconds < 0)
            state.SkipWithError("no first frame");
        state.SetIterationTime(std::max(seconds, 0.0));
    }
}

// The first run also makes the process's first player: `main_blocked_ms` is the longest the main thread stalled.
void BM_StreamingFirstFrame(benchmark::State &state)
{
    longestTurnMs = 0;
    timeFirstFrames(state);
    state.counters["resident_MiB"] = residentMiB();
    state.counters["web_engine_loaded"] = webEngineLoaded() ? 1 : 0;
    state.counters["main_blocked_ms"] = double(longestTurnMs);
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_StreamingFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void pagePlayerFirstFrame(benchmark::State &state)
{
    FFmpegTools::setFFmpegLocator([] { return std::nullopt; });
    timeFirstFrames(state);
    FFmpegTools::setFFmpegLocator({});
}

// Registered first among the page runs: its one iteration starts the engine.
void BM_PagePlayerFirstFrameCold(benchmark::State &state)
{
    pagePlayerFirstFrame(state);
}
BENCHMARK(BM_PagePlayerFirstFrameCold)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_PagePlayerFirstFrameWarm(benchmark::State &state)
{
    pagePlayerFirstFrame(state);
}
BENCHMARK(BM_PagePlayerFirstFrameWarm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The 24 copies of the clip the stills are made of (different files, so that nothing is cached by name).
const QList<QUrl> &stillSources()
{
    static const QList<QUrl> sources = [] {
        QList<QUrl> made;
        for (int i = 0; i < 24; ++i) {
            const QString copy = clipFolder() + QStringLiteral("/still-%1.webm").arg(i);
            QFile::copy(clip720p(), copy);
            made.append(QUrl::fromLocalFile(copy));
        }
        return made;
    }();
    return sources;
}

// Each still's own time from the moments they finished, four at a time: its finish minus the finish of the one
// before it in the same slot of four. The median of those.
double ownMedian(QList<double> finishes)
{
    std::sort(finishes.begin(), finishes.end());
    QList<double> own;
    for (int i = 0; i < finishes.size(); ++i)
        own.append(i < 4 ? finishes[i] : finishes[i] - finishes[i - 4]);
    std::sort(own.begin(), own.end());
    return own.isEmpty() ? 0 : own[own.size() / 2];
}

// One still through the media loader's thumbnailer, in milliseconds (negative when none came).
double oneStillMs(const QUrl &source)
{
    VideoThumbnailer thumbnailer;
    QEventLoop loop;
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    bool made = false;
    QElapsedTimer clock;
    clock.start();
    thumbnailer.makeThumbnail(source, [&](std::optional<QImage> image) {
        made = image.has_value();
        loop.quit();
    });
    loop.exec();
    return made ? double(clock.nsecsElapsed()) / 1e6 : -1;
}

// ffmpegthumbnailer making the same 320-pixel stills half a second in, four programs at a time; the finish times.
QList<double> thumbnailerFinishes(const QList<QUrl> &sources)
{
    std::atomic<int> next {0};
    std::mutex mutex;
    QList<double> finishes;
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            for (int i = next++; i < sources.size(); i = next++) {
                const QString output = clipFolder() + QStringLiteral("/anchor-%1.jpg").arg(t);
                VideoProbe::run(QStringLiteral("ffmpegthumbnailer"),
                    {QStringLiteral("-i"), sources[i].toLocalFile(), QStringLiteral("-o"), output,
                        QStringLiteral("-s"), QStringLiteral("320"), QStringLiteral("-t"), QStringLiteral("5%")},
                    60);
                std::lock_guard lock(mutex);
                finishes.append(double(clock.nsecsElapsed()) / 1e6);
            }
        });
    for (std::thread &worker : workers)
        worker.join();
    return finishes;
}

// A lone still: `still_lone_ms` with the helper running (the median of the runs) beside ffmpegthumbnailer's,
// `still_first_ms` the first one of the process, which starts the helper.
void BM_StillLone(benchmark::State &state)
{
    const QUrl source = stillSources().first();
    const bool helperStarts = StillHelper::shared().runningProcessId() == 0;
    const double first = oneStillMs(source);
    QList<double> times;
    for (auto _ : state) {
        const double ms = oneStillMs(source);
        if (ms < 0)
            state.SkipWithError("no still");
        times.append(ms);
        state.SetIterationTime(std::max(ms, 0.0) / 1e3);
    }
    // The anchor in the same minute: ffmpegthumbnailer making the same still alone.
    QList<double> anchors;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        VideoProbe::run(QStringLiteral("ffmpegthumbnailer"),
            {QStringLiteral("-i"), source.toLocalFile(), QStringLiteral("-o"), clipFolder() + QStringLiteral("/lone.jpg"),
                QStringLiteral("-s"), QStringLiteral("320"), QStringLiteral("-t"), QStringLiteral("5%")},
            60);
        anchors.append(double(clock.nsecsElapsed()) / 1e6);
    }
    state.counters["still_lone_ms"] = median(times);
    state.counters["ffmpegthumbnailer_lone_ms"] = median(anchors);
    state.counters["lone_ratio"] = median(anchors) > 0 ? median(times) / median(anchors) : 0;
    state.counters["still_first_ms"] = first;
    state.counters["first_started_helper"] = helperStarts ? 1 : 0;
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_StillLone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

void BM_Thumbnails24(benchmark::State &state)
{
    const QList<QUrl> &sources = stillSources();
    double ours = 0;
    double anchor = 0;
    for (auto _ : state) {
        FFmpegTools::resetPeakGrabs();
        VideoThumbnailer thumbnailer;
        QList<double> finishes;
        // The main thread waits in its event loop, as the application's does: polling it would take a core from
        // the grabs.
        QEventLoop loop;
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        for (const QUrl &source : sources)
            thumbnailer.makeThumbnail(
                source, [&finishes, &clock, &loop, count = sources.size()](std::optional<QImage>) {
                    finishes.append(double(clock.nsecsElapsed()) / 1e6);
                    if (finishes.size() == count)
                        loop.quit();
                });
        loop.exec();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        ours = ownMedian(finishes);
        // The anchor in the same minute, on the same files at the same parallelism.
        anchor = ownMedian(thumbnailerFinishes(sources));
    }
    state.counters["still_median_24_ms"] = ours;
    state.counters["ffmpegthumbnailer_median_24_ms"] = anchor;
    state.counters["ratio"] = anchor > 0 ? ours / anchor : 0;
    state.counters["peak_grabs"] = FFmpegTools::peakGrabs();
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_Thumbnails24)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// What starting a program costs this process apart from the program's own work (`own_cpu_ms_per_start`, next to
// the program's `child_cpu_ms`): /bin/true through the runner the grabs use, four threads at a time as they run.
void BM_ProgramStart(benchmark::State &state)
{
    rusage selfBefore {};
    rusage childrenBefore {};
    getrusage(RUSAGE_SELF, &selfBefore);
    getrusage(RUSAGE_CHILDREN, &childrenBefore);
    int started = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([] {
                for (int i = 0; i < 25; ++i)
                    VideoProbe::run(QStringLiteral("/bin/true"), {}, 5);
            });
        for (std::thread &thread : threads)
            thread.join();
        started += 100;
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9 / 100);
    }
    rusage selfAfter {};
    rusage childrenAfter {};
    getrusage(RUSAGE_SELF, &selfAfter);
    getrusage(RUSAGE_CHILDREN, &childrenAfter);
    const auto ms = [](const timeval &time) { return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3; };
    state.counters["own_cpu_ms_per_start"]
        = (ms(selfAfter.ru_utime) + ms(selfAfter.ru_stime) - ms(selfBefore.ru_utime) - ms(selfBefore.ru_stime))
        / started;
    state.counters["child_cpu_ms"] = (ms(childrenAfter.ru_utime) + ms(childrenAfter.ru_stime)
                                         - ms(childrenBefore.ru_utime) - ms(childrenBefore.ru_stime))
        / started;
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_ProgramStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    clipFolder() = home.path();
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    WebPageScheme::registerScheme();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
