// One widget task change in the image inspector: from "WidgetTaskManager.didChange" to the finished render and
// paint of a 200-image session whose focused item has ten active runs (running marks, the filmstrip's run
// lookups for every tile, the menu hooks). Budget: 95th percentile under 8 ms, so polling never stutters zoom
// and pan. The runs are real ones against the test suite's fake backend, held in processing on a clock that
// never moves.
//   build/bench/bench_inspect_widgets
#include "../Tests/Inspect/InspectTaskServices.h"
#include "BenchHome.h"
#include "Inspect/ImageInspectWindow.h"
#include "Inspect/InspectImageSource.h"
#include "Inspect/InspectWidgetServices.h"
#include "Platform/NotificationCenter.h"
#include "WidgetTasks/TaskFixture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>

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

// Every image is at hand at once: the measurement holds no decoding.
class ReadySource : public InspectImageSource {
public:
    explicit ReadySource(QImage image)
        : m_image(std::move(image))
    {
    }
    void loadImage(const QUrl &, ImageCompletion completion) override { completion(m_image); }
    void loadFullResolutionImage(const QUrl &, ImageCompletion completion) override { completion(m_image); }
    void loadFileSize(const QUrl &, std::function<void(std::optional<qint64>)> completion) override
    {
        completion(1000);
    }
    void loadTechnicalMetadata(const QUrl &, std::function<void(ImageTechnicalMetadata)> completion) override
    {
        completion({});
    }

private:
    QImage m_image;
};

void BM_TaskChangeRender(benchmark::State &state)
{
    TaskFixture tasks(QStringLiteral("bench-inspect-widgets"));
    tasks.tasks->setDefaultScript({{0, QJsonObject{{QStringLiteral("status"), QStringLiteral("running")}}}});
    tasks.makeManager();
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QByteArray png = pngBytes(picture);
    QList<MediaInfo> items;
    for (int i = 0; i < 200; ++i)
        items.append(MediaInfo(QUrl::fromLocalFile(tasks.writeInput(QStringLiteral("image-%1.png").arg(i), png)), true,
                               MediaInfo::Kind::image));

    // Ten runs of the focused image, each a different command so none is refused as a duplicate.
    WidgetManifest &widget = tasks.installed.first();
    const WidgetCommand command = widget.commands.first();
    for (int i = 1; i < 10; ++i) {
        WidgetCommand other = command;
        other.id = QStringLiteral("command-%1").arg(i);
        widget.commands.append(other);
    }
    for (const WidgetCommand &c : std::as_const(widget.commands))
        tasks.manager->start(widget, c, items.first(), std::nullopt);
    tasks.runUntil([&] {
        return tasks.manager->activeRecords(items.first().url()).size() == 10 &&
               std::all_of(tasks.manager->records().begin(), tasks.manager->records().end(),
                           [](const WidgetTaskRecord &r) { return r.phase == WidgetTaskPhase::processing; });
    });

    ImageInspectWindow window(std::make_unique<ReadySource>(picture), ignoredInspectActions());
    window.attachWidgetRuns(inspectServices(tasks));
    window.setGeometry(0, 0, 1538, 988);
    window.show(items, QList<std::optional<LoadedMedia>>(items.size()), 0, ImageInspectSession::Mode::browse);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QApplication::processEvents(QEventLoop::AllEvents, 20);

    QList<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // What the manager does after each change of its list.
        Q_EMIT tasks.manager->didChange();
        NotificationCenter::defaultCenter().post(WidgetTaskManager::didChangeNotification, tasks.manager.get());
        window.repaint();
        const double ms = timer.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1000);
        times.append(ms);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p95_ms"] = times[std::min<qsizetype>(times.size() - 1, qsizetype(times.size() * 0.95))];
    state.counters["active_runs"] = double(tasks.manager->activeRecords(items.first().url()).size());
    for (const WidgetTaskRecord &record : tasks.manager->records())
        tasks.manager->cancel(record.id);
}

BENCHMARK(BM_TaskChangeRender)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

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
