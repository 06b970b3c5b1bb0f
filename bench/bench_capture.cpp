// Crop capture: Ctrl+Shift+X in an inspector showing a 12- or 50-megapixel image, to the end of the editor's first
// paint (the freeze of the visible part at zoom 2 and the editor's scaled copy included; budgets 150 and 400 ms);
// and one drag frame of the selection over a frozen side-by-side comparison 12000 pixels wide (budget 16 ms): the
// mouse move plus a synchronous repaint.
//   build/bench/bench_capture
#include "BenchHome.h"
#include "BenchPictures.h"
#include "Capture/CaptureEditorView.h"
#include "Capture/CaptureFreeze.h"
#include "Inspect/ImageInspectWindow.h"
#include "Inspect/InspectImageSource.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace {

// Nothing here looks at what the window hands on.
ImageInspectWindow::Actions ignoredInspectActions()
{
    return ImageInspectWindow::Actions([](const MediaInfo &) {}, [](const MediaInfo &) {}, [](const QUrl &) {},
                                       DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {}));
}

} // namespace

namespace {

// Answers every load at once with the one picture.
class PictureSource : public InspectImageSource {
public:
    explicit PictureSource(QImage image)
        : m_image(std::move(image))
    {
    }
    void loadImage(const QUrl &, ImageCompletion completion) override { completion(m_image); }
    void loadFullResolutionImage(const QUrl &, ImageCompletion completion) override { completion(m_image); }
    void loadFileSize(const QUrl &, std::function<void(std::optional<qint64>)> completion) override
    {
        completion(std::nullopt);
    }
    void loadTechnicalMetadata(const QUrl &, std::function<void(ImageTechnicalMetadata)>) override {}

private:
    QImage m_image;
};

void pressCaptureKey(QWidget *target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("X"));
    QApplication::sendEvent(target, &press);
}

void BM_CaptureKeyToFirstPaint(benchmark::State &state)
{
    const QSize size = state.range(0) == 12 ? QSize(4000, 3000) : QSize(8660, 5774);
    ImageInspectWindow window(std::make_unique<PictureSource>(BenchPictures::photo(size)), ignoredInspectActions());
    const MediaInfo info(QUrl::fromLocalFile(QStringLiteral("/bench/photo.jpg")), true, MediaInfo::Kind::image);
    window.show({info}, {std::nullopt}, 0, std::nullopt);
    window.resize(1554, 1012);
    QCoreApplication::processEvents();
    window.primaryViewport()->apply({2, {0.4, 0.6}}, true);
    QList<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        pressCaptureKey(window.primaryViewport());
        CaptureEditorView *editor = window.captureEditor();
        if (!editor) {
            state.SkipWithError("no editor opened");
            break;
        }
        editor->repaint();
        times.append(timer.nsecsElapsed() / 1e6);
        state.PauseTiming();
        window.endCapture();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.isEmpty() ? 0 : times[times.size() / 2];
    state.counters["peak_rss_MiB"] = BenchPictures::peakMemoryMiB();
}
BENCHMARK(BM_CaptureKeyToFirstPaint)
    ->ArgName("megapixels")
    ->Arg(12)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

void BM_DragFrameOverWideComparison(benchmark::State &state)
{
    CapturePane left;
    left.image = BenchPictures::photo(QSize(6000, 4000));
    left.paneSize = QSizeF(760, 988);
    CapturePane right = left;
    const std::optional<QImage> frozen = CaptureFreeze::sideBySide(left, right);
    if (!frozen) {
        state.SkipWithError("no comparison");
        return;
    }
    QWidget host;
    host.resize(1538, 988);
    auto *editor = new CaptureEditorView(*frozen, QRectF(8, 12, 1522, 964), &host);
    editor->setGeometry(host.rect());
    host.show();
    editor->repaint(); // the scaled copy is made once, on the first paint
    const QPointF centre = editor->selection().center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, editor->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(editor, &press);
    QList<double> frames;
    int step = 0;
    for (auto _ : state) {
        const QPointF p = centre + QPointF((step % 40) - 20, (step % 30) - 15);
        ++step;
        QElapsedTimer timer;
        timer.start();
        QMouseEvent move(QEvent::MouseMove, p, editor->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor, &move);
        editor->repaint();
        frames.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(frames.begin(), frames.end());
    state.counters["frozen_width"] = frozen->width();
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["p95_ms"] = frames[std::min<qsizetype>(frames.size() - 1, qsizetype(frames.size() * 0.95))];
}
BENCHMARK(BM_DragFrameOverWideComparison)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(120);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
