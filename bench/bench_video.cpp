// Video playback: the first frame of a 10 s 720p WebM by streaming (ffmpeg live HLS into QMediaPlayer) and by the
// page player (cold: the first page starts WebEngine; warm: the engine already runs), 24 video stills requested at
// once with the peak number of frame grabs, what starting one program costs us, and resident memory after
// streaming. Budgets: streaming first frame under 1.5 s, median still under 300 ms, and streaming loads no web
// engine. Needs a display:
//   tools/desktop-session build/bench/bench_video
#include "BenchHome.h"
#include "Media/VideoProbe.h"
#include "Video/FFmpegTools.h"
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
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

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

// The machine's load while a benchmark ran (the one-minute load average).
double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    file.open(QIODevice::ReadOnly);
    return file.readAll().split(' ').first().toDouble();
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

void BM_Thumbnails24(benchmark::State &state)
{
    QList<QUrl> sources;
    for (int i = 0; i < 24; ++i) {
        const QString copy = clipFolder() + QStringLiteral("/still-%1.webm").arg(i);
        QFile::copy(clip720p(), copy);
        sources.append(QUrl::fromLocalFile(copy));
    }
    double median = 0;
    for (auto _ : state) {
        FFmpegTools::resetPeakGrabs();
        VideoThumbnailer thumbnailer;
        QList<double> durations;
        // The main thread waits in its event loop, as the application's does: polling it would take a core from
        // the grabs.
        QEventLoop loop;
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        for (const QUrl &source : sources)
            thumbnailer.makeThumbnail(
                source, [&durations, &clock, &loop, count = sources.size()](std::optional<QImage>) {
                    durations.append(double(clock.nsecsElapsed()) / 1e6);
                    if (durations.size() == count)
                        loop.quit();
                });
        loop.exec();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        std::sort(durations.begin(), durations.end());
        // Each still's own time: its finish minus the finish of the one before it in the same slot of four.
        QList<double> own;
        for (int i = 0; i < durations.size(); ++i)
            own.append(i < 4 ? durations[i] : durations[i] - durations[i - 4]);
        std::sort(own.begin(), own.end());
        median = own.isEmpty() ? 0 : own[own.size() / 2];
    }
    state.counters["median_still_ms"] = median;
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
