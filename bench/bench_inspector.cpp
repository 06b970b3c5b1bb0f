// The image inspector: show() of a local 12-megapixel JPEG to the first paint of its pixels (with a new loader,
// so nothing is cached; and with the loader's preview passed in, as the request road does), and the frame time
// of a 50-megapixel image in a 1538 × 988 pane while it is zoomed, scrolled, pinched and dragged at zoom 1, 4
// and 20, turned, compared side by side and under the slider. A frame is the gesture plus a synchronous repaint
// of what it changed; each run reports the median and 95th percentile frame and the peak resident memory.
//   build/bench/bench_inspector
#include "BenchHome.h"
#include "BenchPictures.h"
#include "Inspect/ImageInspectWindow.h"
#include "Inspect/ImageRevealView.h"
#include "Inspect/InspectImageViewport.h"
#include "Media/ImageLoader.h"

#include <benchmark/benchmark.h>

#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include <time.h>

namespace {

// Nothing here looks at what the window hands on.
ImageInspectWindow::Actions ignoredInspectActions()
{
    return ImageInspectWindow::Actions([](const MediaInfo &) {}, [](const MediaInfo &) {}, [](const QUrl &) {},
                                       DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {}));
}

} // namespace

namespace {

using BenchPictures::peakMemoryMiB;
using BenchPictures::resetPeakMemory;

QTemporaryDir &fixtureFolder()
{
    static QTemporaryDir folder;
    return folder;
}

const QString &photoPath()
{
    static const QString path = [] {
        const QString file = fixtureFolder().filePath(QStringLiteral("inspect-12mp.jpg"));
        QImageWriter writer(file, "jpeg");
        writer.setQuality(90);
        writer.write(BenchPictures::photo(QSize(4000, 3000)));
        return file;
    }();
    return path;
}

// 8660 × 5774: 50 megapixels.
const QImage &largeImage()
{
    static const QImage image = BenchPictures::photo(QSize(8660, 5774));
    return image;
}

// Waits for the window's first frame with the image's pixels; false after 5 s.
bool waitForFirstFrame(ImageInspectWindow &window, const std::function<void()> &start)
{
    QEventLoop loop;
    bool painted = false;
    QObject::connect(&window, &ImageInspectWindow::imageFramePainted, &loop, [&] {
        painted = true;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    start();
    if (!painted)
        loop.exec();
    return painted;
}

void BM_FirstFrame12MP(benchmark::State &state)
{
    const bool withPreview = state.range(0) == 1;
    const QUrl url = QUrl::fromLocalFile(photoPath());
    const MediaInfo info(url, true, MediaInfo::Kind::image);
    std::optional<LoadedMedia> preview;
    if (withPreview) {
        ImageLoader loader;
        QEventLoop loop;
        loader.loadImage(url, [&](std::optional<QImage> image) {
            if (image)
                preview = LoadedMedia::image(*image, info);
            loop.quit();
        });
        loop.exec();
    }
    // The application keeps one inspector window and shows it again for every request; the loader's caches are
    // emptied before each show, so every image is decoded anew.
    ImageLoader loader;
    ImageInspectWindow window(loader, ignoredInspectActions());
    window.show({info}, {preview}, 0, std::nullopt);
    waitForFirstFrame(window, [] {});
    QList<double> times;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window.closeFromCommand();
        loader.clearCache();
        QCoreApplication::processEvents();
        resetPeakMemory();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const bool painted = waitForFirstFrame(window, [&] { window.show({info}, {preview}, 0, std::nullopt); });
        times.append(timer.nsecsElapsed() / 1e6);
        if (!painted)
            state.SkipWithError("no frame within 5 s");
        state.PauseTiming();
        peak = std::max(peak, peakMemoryMiB());
        // Let the full-resolution decode of this round end before the next one starts.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 400)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.isEmpty() ? 0 : times[times.size() / 2];
    state.counters["peak_rss_MiB"] = peak;
}
BENCHMARK(BM_FirstFrame12MP)->Arg(0)->Arg(1)->ArgName("preview")->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(12);

// The main thread's processor time so far: on a busy machine a turn's wall time holds the waits for a processor.
qint64 threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The longest turn of the main thread's event loop, in wall time and in the thread's own processor time: a zero
// timer notes each turn.
class TurnWatch {
public:
    TurnWatch()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            m_longest = std::max(m_longest, now - m_last);
            m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
            m_last = now;
            m_lastCpu = cpu;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuNs();
        m_longest = 0;
        m_longestCpu = 0;
        m_timer.start();
    }
    double longestMs() const { return m_longest / 1e6; }
    double longestCpuMs() const { return m_longestCpu / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_lastCpu = 0;
    qint64 m_longest = 0;
    qint64 m_longestCpu = 0;
};

// A request of 100 items, as a long selection gives it: a picture and 99 web addresses (state.range(0) 0), or 100
// pictures (1). The longest turn of the main thread from show() until the window has settled, with the show itself
// in that turn: inspector_100_items_longest_turn_ms, and the most processor time the main thread spent in one turn:
// inspector_100_items_longest_turn_cpu_ms (on a busy machine the first holds the waits for a processor).
void BM_HundredItemsLongestTurn(benchmark::State &state)
{
    const bool pictures = state.range(0) == 1;
    QList<MediaInfo> items;
    for (int i = 0; i < 100; ++i) {
        if (i == 0 || pictures) {
            const QString file = fixtureFolder().filePath(QStringLiteral("item-%1.png").arg(i));
            if (!QFileInfo::exists(file))
                BenchPictures::photo(QSize(640, 480)).save(file, "PNG");
            items.append(MediaInfo(QUrl::fromLocalFile(file), true, MediaInfo::Kind::image));
        } else {
            items.append(MediaInfo(QUrl(QStringLiteral("https://example.org/articles/%1/page").arg(i)), false,
                                   MediaInfo::Kind::webPage));
        }
    }
    QList<double> longest, longestCpu;
    for (auto _ : state) {
        ImageLoader loader;
        ImageInspectWindow window(loader, ignoredInspectActions());
        window.show({items.first()}, {std::nullopt}, 0, std::nullopt);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        TurnWatch watch;
        watch.start();
        QTimer::singleShot(0, &window, [&] { window.show(items, QList<std::optional<LoadedMedia>>(items.size()), 0,
                                                            ImageInspectSession::Mode::browse); });
        QEventLoop loop;
        QTimer::singleShot(2500, &loop, &QEventLoop::quit);
        loop.exec();
        longest.append(watch.longestMs());
        longestCpu.append(watch.longestCpuMs());
        state.SetIterationTime(watch.longestMs() / 1000.0);
    }
    const auto median = [](QList<double> values) {
        std::sort(values.begin(), values.end());
        return values.isEmpty() ? 0.0 : values[values.size() / 2];
    };
    state.counters["inspector_100_items_longest_turn_ms"] = median(longest);
    state.counters["inspector_100_items_longest_turn_cpu_ms"] = median(longestCpu);
}
BENCHMARK(BM_HundredItemsLongestTurn)->ArgName("pictures")->Arg(0)->Arg(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(5);

enum class Gesture { wheel, pinch, drag, zoomSteps };
enum class Setup { single, turned, sideBySide, slider };

// The panes of one setup of the frame benchmarks, shown as one window on the platform in use. Only the panes a
// window of that setup has are made (each pane keeps its own smaller levels of the image), so the peak memory is
// that of the inspector in that setup.
struct Stage {
    explicit Stage(Setup setup)
        : setup(setup)
    {
        window.resize(1538, 988);
        if (setup == Setup::sideBySide) {
            left = new InspectImageViewport(&window);
            right = new InspectImageViewport(&window);
            left->setGeometry(0, 0, 768, 988);
            right->setGeometry(770, 0, 768, 988);
            left->onViewportChange = [this](const InspectViewportState &s) { right->apply(s, false); };
            left->setImage(largeImage());
            right->setImage(largeImage());
        } else if (setup == Setup::slider) {
            slider = new ImageRevealView(&window);
            slider->setGeometry(0, 0, 1538, 988);
            slider->setImages(largeImage(), largeImage(), false);
            slider->setFraction(0.5);
        } else {
            single = new InspectImageViewport(&window);
            single->setGeometry(0, 0, 1538, 988);
            single->setImage(largeImage());
        }
        window.show();
        QElapsedTimer wait;
        wait.start();
        // The smaller levels are built in the background; frames are measured once they are there.
        while (wait.elapsed() < 20000 && !levelsReady())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    bool levelsReady() const
    {
        if (slider)
            return slider->viewport()->pyramidLevels() >= 2 && slider->overlayViewport()->pyramidLevels() >= 2;
        if (left)
            return left->pyramidLevels() >= 2 && right->pyramidLevels() >= 2;
        return single->pyramidLevels() >= 2;
    }
    InspectImageViewport *pane() const { return slider ? slider->viewport() : left ? left : single; }
    void repaint()
    {
        if (slider) {
            slider->repaint();
        } else if (left) {
            left->repaint();
            right->repaint();
        } else {
            single->repaint();
        }
    }

    Setup setup;
    QWidget window;
    InspectImageViewport *single = nullptr;
    InspectImageViewport *left = nullptr;
    InspectImageViewport *right = nullptr;
    ImageRevealView *slider = nullptr;
};

// The stage of the setup, made anew (and the previous one released) when the setup changes.
Stage &stage(Setup setup)
{
    static std::unique_ptr<Stage> current;
    if (!current || current->setup != setup) {
        current.reset();
        QCoreApplication::processEvents();
        current = std::make_unique<Stage>(setup);
    }
    return *current;
}

void BM_Frame50MP(benchmark::State &state)
{
    const auto gesture = Gesture(state.range(0));
    const qreal zoom = qreal(state.range(1));
    const auto setup = Setup(state.range(2));
    Stage &s = stage(setup == Setup::turned ? Setup::single : setup);
    InspectImageViewport *pane = s.pane();
    pane->fitToView();
    while (pane->rotationQuarters() != (setup == Setup::turned ? 1 : 0))
        pane->rotate(1);
    pane->apply({zoom, {0.45, 0.55}}, true);
    QCoreApplication::processEvents();

    resetPeakMemory();
    QList<double> frames;
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const qreal direction = (step++ / 20) % 2 ? -1 : 1;
        switch (gesture) {
        case Gesture::wheel:
            // Pans when zoomed; at fit a small vertical scroll zooms about the pointer, so undo it each time.
            {
                // A touchpad's 3 points.
                const QWheelEvent wheel(QPointF(700, 400), QPointF(700, 400), QPoint(0, int(3 * direction)),
                                        QPoint(0, int(36 * direction)), Qt::NoButton, Qt::NoModifier,
                                        Qt::ScrollUpdate, false);
                pane->scroll(wheel, QPointF(700, 400));
            }
            if (zoom <= 1)
                pane->apply({1, {0.5, 0.5}}, true);
            break;
        case Gesture::pinch:
            pane->pinch(0.02 * direction);
            break;
        case Gesture::drag:
            pane->apply({pane->zoom(), pane->normalizedCenter() + QPointF(0.002, 0.001) * direction}, true);
            break;
        case Gesture::zoomSteps:
            direction > 0 ? pane->zoomIn() : pane->zoomOut();
            break;
        }
        s.repaint();
        frames.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(frames.begin(), frames.end());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["p95_ms"] = frames[std::min<qsizetype>(frames.size() - 1, qsizetype(frames.size() * 0.95))];
    state.counters["peak_rss_MiB"] = peakMemoryMiB();
}
BENCHMARK(BM_Frame50MP)
    // The first argument varies fastest: each setup's runs come together, so its panes are made once.
    ->ArgNames({"gesture", "zoom", "setup"})
    ->ArgsProduct({{0, 1, 2, 3}, {1, 4, 20}, {int(Setup::single)}})
    ->ArgsProduct({{0, 2}, {1, 4, 20}, {int(Setup::turned)}})
    ->ArgsProduct({{0, 2}, {1, 4, 20}, {int(Setup::sideBySide)}})
    ->ArgsProduct({{0, 2}, {1, 4, 20}, {int(Setup::slider)}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(120);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    photoPath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
