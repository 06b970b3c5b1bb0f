// The video compare window with two 1080p30 H.264 clips made at set-up: window creation to both panes' first
// painted frame (the first window of the run is reported apart: GStreamer's plug-ins load then), and the drift
// between the frames the panes show, sampled every 100 ms over 30 s of playback, with the longest main-thread
// stall and the CPU time used. Run it on the user's plug-in registry, which the desktop session's temporary home
// would hide: GST_REGISTRY=~/.cache/gstreamer-1.0/registry.x86_64.bin tools/desktop-session build/bench/...
#include "BenchHome.h"

#include "VideoCompare/VideoCompareWindow.h"
#include "VideoCompare/VideoInspectViewport.h"
#include "VideoCompare/VideoTransport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double frame = 1.0 / 30;

QString clip(const QString &name, const QString &source, int seconds)
{
    const QString file = QDir::tempPath() + QStringLiteral("/tobrel-bench-video-") + name;
    if (!QFileInfo::exists(file)) {
        QProcess::execute(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("%1=size=1920x1080:rate=30:duration=%2").arg(source).arg(seconds),
                QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), file});
    }
    return file;
}

QList<MediaInfo> items()
{
    return {MediaInfo(QUrl::fromLocalFile(clip(QStringLiteral("a.mp4"), QStringLiteral("testsrc2"), 40)), true,
                MediaInfo::Kind::video),
        MediaInfo(QUrl::fromLocalFile(clip(QStringLiteral("b.mp4"), QStringLiteral("testsrc"), 40)), true,
            MediaInfo::Kind::video)};
}

// The application, timing every event the event loop hands out (not the ones sent from inside a handler): the
// longest one is how long the main thread could not answer anything, the stall.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        longestEventNs = std::max(longestEventNs, timer.nsecsElapsed());
        --m_depth;
        return handled;
    }

    qint64 longestEventNs = 0;

private:
    int m_depth = 0;
};

TimedApplication *timedApplication()
{
    return static_cast<TimedApplication *>(QCoreApplication::instance());
}

// Runs the event loop until `done` or the deadline; the longest gap between two returns of the loop is the longest
// turn (several events, up to 5 ms of them, and the last one's own length).
bool runUntil(const std::function<bool()> &done, int timeoutMs, qint64 *longestStallMs = nullptr)
{
    QElapsedTimer total;
    total.start();
    QElapsedTimer turn;
    turn.start();
    while (!done() && total.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (longestStallMs)
            *longestStallMs = std::max(*longestStallMs, turn.restart());
    }
    return done();
}

bool panesPainted(const VideoCompareWindow &window)
{
    const auto &panes = window.viewports();
    return panes.size() == 2
        && std::all_of(panes.begin(), panes.end(), [](VideoComparePane *pane) { return pane->hasPaintedFrame(); });
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

void BM_CreationToBothFirstFrames(benchmark::State &state)
{
    const QList<MediaInfo> videos = items();
    double first = -1;
    double later = 0;
    int laterCount = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto window = VideoCompareWindow::create(videos, 0, true);
        window->show();
        const bool painted = runUntil([&] { return panesPainted(*window); }, 10000);
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (first < 0) {
            first = seconds;
        } else {
            later += seconds;
            ++laterCount;
        }
        state.SetIterationTime(seconds);
        if (!painted)
            state.SkipWithError("the panes painted no frame within 10 s");
        window->close();
        runUntil([] { return false; }, 200);
    }
    // The time column averages every window, the first included; the budget is for the windows after it.
    state.counters["first_window_ms"] = first * 1000;
    if (laterCount > 0)
        state.counters["later_windows_ms"] = later / laterCount * 1000;
}

void BM_LockstepDrift(benchmark::State &state)
{
    const QList<MediaInfo> videos = items();
    for (auto _ : state) {
        auto window = VideoCompareWindow::create(videos, 0, true);
        window->show();
        runUntil([&] { return panesPainted(*window) && window->transport()->isPlaying(); }, 10000);
        auto *left = static_cast<VideoInspectViewport *>(window->viewports()[0]);
        auto *right = static_cast<VideoInspectViewport *>(window->viewports()[1]);
        double worst = 0;
        double worstAfterStart = 0;
        qint64 turn = 0;
        timedApplication()->longestEventNs = 0;
        const double cpuBefore = cpuSeconds();
        QElapsedTimer timer;
        timer.start();
        for (int sample = 0; sample < 300; ++sample) {
            runUntil([] { return false; }, 100, &turn);
            if (!left->shownFrameTime() || !right->shownFrameTime())
                continue;
            const double drift = std::abs(*left->shownFrameTime() - *right->shownFrameTime()) / frame;
            worst = std::max(worst, drift);
            if (sample < 10)
                worstAfterStart = std::max(worstAfterStart, drift);
        }
        const double wall = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(wall);
        state.counters["drift_after_start_frames"] = worstAfterStart;
        state.counters["drift_max_frames"] = worst;
        state.counters["main_thread_stall_ms"] = timedApplication()->longestEventNs / 1e6;
        state.counters["main_thread_turn_ms"] = double(turn);
        state.counters["cpu_percent"] = (cpuSeconds() - cpuBefore) / wall * 100;
        window->close();
    }
}

} // namespace

BENCHMARK(BM_CreationToBothFirstFrames)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_LockstepDrift)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char **argv)
{
    // GStreamer keeps its plug-in registry under the cache folder: in the temporary home it would be rebuilt on
    // every run (seconds of plug-in scanning in the first window), which a user pays once per install, not per
    // window. Keep the registry where it already is.
    if (!qEnvironmentVariableIsSet("GST_REGISTRY")) {
        const QString cache = qEnvironmentVariable("XDG_CACHE_HOME", QDir::homePath() + QStringLiteral("/.cache"));
        const QByteArray registry = QFile::encodeName(cache + QStringLiteral("/gstreamer-1.0/registry.")
            + QSysInfo::currentCpuArchitecture() + QStringLiteral(".bin"));
        setenv("GST_REGISTRY", registry.constData(), 1);
    }
    BenchHome home;
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
