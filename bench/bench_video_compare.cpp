// The video compare window with two 1080p30 H.264 clips made at set-up: window creation to both panes' first
// painted frame (the first window of the run is reported apart: GStreamer's plug-ins load then), and the drift
// between the frames the panes paint, read from the frame numbers in their pixels every 100 ms over 30 s of playback
// with a pause, a seek and a new start every 5 s: `start_drift_frames` is the largest drift in the first second after
// any start, `max_drift_frames` the largest at any sample (the frame times the panes report are compared too), with
// the longest main-thread stall and the CPU time used. The clips have key frames at different places (every 48 and
// every 75 frames) and B-frames, so a seek that lands on a key frame instead of the asked time shows as drift. Run it on the user's
// plug-in registry, which the desktop session's temporary home would hide:
// GST_REGISTRY=~/.cache/gstreamer-1.0/registry.x86_64.bin tools/desktop-session build/bench/...
#include "BenchHome.h"

#include "Video/PassthroughVideoOverlay.h"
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

// Nothing here looks at what the window hands on.
VideoCompareWindow::Actions ignoredActions()
{
    return VideoCompareWindow::Actions([](const QUrl &) {}, [](const MediaInfo &) {});
}

} // namespace

namespace {

constexpr double frame = 1.0 / 30;

// Each frame carries its number in two grey squares at the centre (the number mod 50 left of the centre, the
// number / 50 mod 50 right of it, luma 16 + 4 × digit), so the frame a pane paints can be read back from its pixels.
constexpr QSize clipSize(1920, 1080);
constexpr int digitSide = 160;
constexpr int digitStep = 4;
constexpr int digitBase = 50;

QString clip(const QString &name, const QString &source, int seconds, int keyFrameInterval)
{
    const QString file = QDir::tempPath() + QStringLiteral("/tobrel-bench-video-indexed-g%1-").arg(keyFrameInterval)
        + name;
    if (!QFileInfo::exists(file)) {
        const QString digit = QStringLiteral("color=c=black:size=%1x%1:rate=30:duration=%2,format=yuv420p,"
                                             "geq=lum='16+%3*mod(%4\\,%5)':cb=128:cr=128")
                                  .arg(digitSide)
                                  .arg(seconds)
                                  .arg(digitStep);
        const QString graph = QStringLiteral("%1[low];%2[high];[0:v][low]overlay=%3:%4[t];[t][high]overlay=%5:%4")
                                  .arg(digit.arg(QStringLiteral("N")).arg(digitBase),
                                      digit.arg(QStringLiteral("floor(N/%1)").arg(digitBase)).arg(digitBase))
                                  .arg(clipSize.width() / 2 - digitSide)
                                  .arg(clipSize.height() / 2 - digitSide / 2)
                                  .arg(clipSize.width() / 2);
        QProcess::execute(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("%1=size=1920x1080:rate=30:duration=%2").arg(source).arg(seconds),
                QStringLiteral("-filter_complex"), graph, QStringLiteral("-c:v"), QStringLiteral("libx264"),
                QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-crf"), QStringLiteral("16"),
                QStringLiteral("-g"), QString::number(keyFrameInterval), QStringLiteral("-bf"), QStringLiteral("2"),
                QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), file});
    }
    return file;
}

// The number of the frame the pane paints, read from its two grey squares; nothing where they do not read as
// digits (no frame yet).
std::optional<int> paintedFrameNumber(VideoInspectViewport *pane)
{
    const QRectF shown = PassthroughVideoOverlay::targetRect(clipSize, 0, pane->rect(),
        PassthroughVideoOverlay::Gravity::fit);
    const double scale = shown.width() / clipSize.width();
    const auto digitAt = [&](double x) -> std::optional<int> {
        const QPoint point = (shown.topLeft() + QPointF(x, clipSize.height() / 2.0) * scale).toPoint();
        const QImage picture = pane->grab(QRect(point, QSize(1, 1))).toImage();
        // Limited-range luma 16 + 4d shows as grey 255 × 4d / 219, under the inactive pane's 10 % black.
        const double grey = qGray(picture.pixel(0, 0)) / (pane->isDimmed() ? 0.9 : 1.0);
        const double digit = grey * 219.0 / 255.0 / digitStep;
        if (std::abs(digit - std::round(digit)) > 0.3 || digit < -0.3 || digit > digitBase - 0.7)
            return std::nullopt;
        return int(std::lround(digit));
    };
    const std::optional<int> low = digitAt(clipSize.width() / 2.0 - digitSide / 2.0);
    const std::optional<int> high = digitAt(clipSize.width() / 2.0 + digitSide / 2.0);
    if (!low || !high)
        return std::nullopt;
    return *high * digitBase + *low;
}

QList<MediaInfo> items()
{
    return {MediaInfo(QUrl::fromLocalFile(clip(QStringLiteral("a.mp4"), QStringLiteral("testsrc2"), 40, 48)), true,
                MediaInfo::Kind::video),
        MediaInfo(QUrl::fromLocalFile(clip(QStringLiteral("b.mp4"), QStringLiteral("testsrc"), 40, 75)), true,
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
        auto window = VideoCompareWindow::create(videos, 0, true, ignoredActions());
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
        auto window = VideoCompareWindow::create(videos, 0, true, ignoredActions());
        window->show();
        runUntil([&] { return panesPainted(*window) && window->transport()->isPlaying(); }, 10000);
        auto *left = static_cast<VideoInspectViewport *>(window->viewports()[0]);
        auto *right = static_cast<VideoInspectViewport *>(window->viewports()[1]);
        double worst = 0;
        double worstAfterStart = 0;
        double reportedWorst = 0;
        int unread = 0;
        qint64 turn = 0;
        timedApplication()->longestEventNs = 0;
        const double cpuBefore = cpuSeconds();
        QElapsedTimer timer;
        timer.start();
        // Where the user pauses, seeks and starts again: between key frames of both clips.
        const QList<double> seekTargets = {7.3, 13.1, 21.7, 26.4, 3.9};
        int sinceStart = 0;
        for (int sample = 0; sample < 300; ++sample, ++sinceStart) {
            if (sample > 0 && sample % 50 == 0) {
                VideoTransport *transport = window->transport();
                window->playTapped(); // pause
                bool landed = false;
                transport->seek(seekTargets[(sample / 50 - 1) % seekTargets.size()], [&landed] { landed = true; });
                runUntil([&] { return landed; }, 5000, &turn);
                window->playTapped(); // start
                runUntil([&] { return transport->isPlaying(); }, 5000, &turn);
                sinceStart = 0;
            }
            runUntil([] { return false; }, 100, &turn);
            // What the screen shows: the frames the panes paint, read from their pixels in one turn.
            const std::optional<int> leftFrame = paintedFrameNumber(left);
            const std::optional<int> rightFrame = paintedFrameNumber(right);
            if (!leftFrame || !rightFrame) {
                ++unread;
                continue;
            }
            const double drift = std::abs(*leftFrame - *rightFrame);
            worst = std::max(worst, drift);
            if (sinceStart < 10)
                worstAfterStart = std::max(worstAfterStart, drift);
            // The frame times the panes report, which seeks and captures go by.
            if (left->shownFrameTime() && right->shownFrameTime())
                reportedWorst = std::max(
                    reportedWorst, std::abs(*left->shownFrameTime() - *right->shownFrameTime()) / frame);
        }
        const double wall = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(wall);
        state.counters["start_drift_frames"] = worstAfterStart;
        state.counters["max_drift_frames"] = worst;
        state.counters["reported_drift_max_frames"] = reportedWorst;
        state.counters["unread_samples"] = unread;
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
