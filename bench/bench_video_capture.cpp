// Frame capture in the video compare window with two 1080p30 H.264 clips made at set-up: from the capture press,
// while both panes play, to the crop editor shown over the joined exact frames (budget: 600 ms), with the longest
// main-thread stall meanwhile, the fastest and slowest press, and how many presses ran ffmpeg (a pane whose shown
// frame was not the one at the capture time, or a pane's own exact paused frame).
#include "BenchHome.h"

#include "Capture/CaptureEditorView.h"
#include "VideoCompare/VideoComparePane.h"
#include "VideoCompare/VideoCompareWindow.h"
#include "Video/FFmpegTools.h"
#include "VideoCompare/VideoTransport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// Nothing here looks at what the window hands on.
VideoCompareWindow::Actions ignoredActions()
{
    return VideoCompareWindow::Actions([](const QUrl &) {}, [](const MediaInfo &) {});
}

} // namespace

namespace {

MediaInfo clip(const QString &name, const QString &pattern)
{
    const QString file = QDir::tempPath() + QStringLiteral("/tobrel-bench-capture-") + name + QStringLiteral(".mp4");
    if (!QFileInfo::exists(file)) {
        QProcess::execute(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"),
                pattern + QStringLiteral("=size=1920x1080:rate=30:duration=20"), QStringLiteral("-c:v"),
                QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-g"),
                QStringLiteral("60"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), file});
    }
    return MediaInfo(QUrl::fromLocalFile(file), true, MediaInfo::Kind::video);
}

// Turns the event loop until `done` or the deadline, keeping the longest gap between two turns.
bool turnUntil(const std::function<bool()> &done, int timeoutMs, qint64 *longestStallMs = nullptr)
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

void BM_CapturePressToEditor(benchmark::State &state)
{
    const QList<MediaInfo> videos = {clip(QStringLiteral("left"), QStringLiteral("testsrc2")),
        clip(QStringLiteral("right"), QStringLiteral("smptehdbars"))};
    auto window = VideoCompareWindow::create(videos, 0, true, ignoredActions());
    window->show();
    const bool ready = turnUntil(
        [&] {
            const auto &panes = window->viewports();
            return panes.size() == 2 && window->transport()->isPlaying()
                && std::all_of(
                    panes.begin(), panes.end(), [](VideoComparePane *pane) { return pane->hasPaintedFrame(); });
        },
        15000);
    if (!ready) {
        state.SkipWithError("the panes painted no frame within 15 s");
        return;
    }
    qint64 stall = 0;
    double fastest = 0;
    double slowest = 0;
    int withFFmpeg = 0;
    for (auto _ : state) {
        // Let playback run on, so each press catches the panes at another frame.
        turnUntil([] { return false; }, 700);
        QElapsedTimer timer;
        FFmpegTools::resetPeakGrabs();
        timer.start();
        // The press itself runs on the main thread (the pause and the joint seek): a stall of its own.
        window->captureTapped();
        stall = std::max(stall, timer.elapsed());
        const bool shown
            = turnUntil([&] { return window->captureEditor() && window->captureEditor()->isVisible(); }, 10000, &stall);
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        fastest = fastest > 0 ? std::min(fastest, seconds) : seconds;
        slowest = std::max(slowest, seconds);
        withFFmpeg += FFmpegTools::peakGrabs() > 0 ? 1 : 0;
        if (!shown) {
            state.SkipWithError("no editor within 10 s");
            break;
        }
        state.counters["frozen_width"] = window->captureEditor()->frozen().width();
        window->captureEditor()->onCancel();
    }
    state.counters["main_thread_stall_ms"] = double(stall);
    state.counters["fastest_ms"] = fastest * 1000;
    state.counters["slowest_ms"] = slowest * 1000;
    state.counters["presses_with_ffmpeg"] = withFFmpeg;
    window->close();
}

} // namespace

BENCHMARK(BM_CapturePressToEditor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
