// The mask painter's Use mask over a 4000 × 3000 source: rendering the strokes at full size, PNG encoding and the
// atomic write, all on the background pool, timed from the press to onUse on the main thread (budget: 1.5 s).
// The main thread keeps turning its event loop meanwhile; the longest gap between its timer ticks is reported.
//   build/bench/bench_mask_export
#include "BenchHome.h"

#include "WidgetWindows/WidgetMaskCanvas.h"
#include "WidgetWindows/WidgetMaskEditorPanel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>

#include <cmath>

namespace {

QList<WidgetMaskCanvas::Stroke> scribbles()
{
    QList<WidgetMaskCanvas::Stroke> strokes;
    for (int s = 0; s < 12; ++s) {
        WidgetMaskCanvas::Stroke stroke;
        stroke.widthFraction = 0.01 + 0.005 * s;
        stroke.erases = s % 5 == 4;
        for (int i = 0; i <= 200; ++i) {
            const double t = i / 200.0;
            stroke.points.append(QPointF(0.1 + 0.8 * t, 0.5 + 0.35 * std::sin(t * 6.28 * (1 + s % 3) + s)));
        }
        strokes.append(stroke);
    }
    return strokes;
}

void BM_UseMaskOn12Megapixels(benchmark::State &state)
{
    QImage source(4000, 3000, QImage::Format_RGB32);
    source.fill(Qt::darkGray);
    qint64 longestGap = 0;
    for (auto _ : state) {
        WidgetMaskEditorPanel panel(source);
        panel.resize(1210, 760);
        panel.fitDesignRoot();
        // Strokes as the painter records them, replayed through its canvas's press and drag.
        WidgetMaskCanvas *canvas = panel.canvas();
        const QRectF r = canvas->imageRect();
        for (const WidgetMaskCanvas::Stroke &stroke : scribbles()) {
            (stroke.erases ? panel.eraseTapped() : panel.brushTapped());
            auto at = [&](QPointF p) { return QPointF(r.left() + p.x() * r.width(), r.bottom() - p.y() * r.height()); };
            QMouseEvent press(QEvent::MouseButtonPress, at(stroke.points[0]), at(stroke.points[0]), Qt::LeftButton,
                              Qt::LeftButton, {});
            QApplication::sendEvent(canvas, &press);
            for (const QPointF &p : stroke.points) {
                QMouseEvent move(QEvent::MouseMove, at(p), at(p), Qt::NoButton, Qt::LeftButton, {});
                QApplication::sendEvent(canvas, &move);
            }
        }
        QEventLoop loop;
        bool done = false;
        panel.onUse = [&](const QUrl &) {
            done = true;
            loop.quit();
        };
        QElapsedTimer gap;
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, gap.restart());
        });
        QElapsedTimer clock;
        clock.start();
        gap.start();
        tick.start();
        panel.useTapped();
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        if (!done)
            loop.exec();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (!done)
            state.SkipWithError("the mask was not written");
    }
    state.counters["longest_main_thread_gap_ms"] = double(longestGap);
}

// The two halves of the export on their own: the full-size render and the PNG encoding.
void BM_RenderMask12Megapixels(benchmark::State &state)
{
    const QList<WidgetMaskCanvas::Stroke> strokes = scribbles();
    for (auto _ : state)
        benchmark::DoNotOptimize(WidgetMaskCanvas::renderMask(strokes, 4000, 3000, Qt::white));
}

void BM_EncodeMask12Megapixels(benchmark::State &state)
{
    const QImage mask = *WidgetMaskCanvas::renderMask(scribbles(), 4000, 3000, Qt::white);
    for (auto _ : state)
        benchmark::DoNotOptimize(WidgetMaskCanvas::encodePNG(mask));
}

} // namespace

BENCHMARK(BM_RenderMask12Megapixels)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EncodeMask12Megapixels)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UseMaskOn12Megapixels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    BenchHome home;
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
