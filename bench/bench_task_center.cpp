// The task center's refresh of a full list (200 runs, the most the task manager keeps) with its layout, up to the
// frame it paints; the budget is 50 ms.
#include "BenchHome.h"

#include "Widgets/WidgetTaskRecord.h"
#include "WidgetWindows/TaskCenterServices.h"
#include "WidgetWindows/WidgetTaskCenterWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QUrl>

#include <benchmark/benchmark.h>

namespace {

QList<WidgetTaskRecord> fullList()
{
    const WidgetTaskPhase phases[] = {WidgetTaskPhase::processing, WidgetTaskPhase::completed,
                                      WidgetTaskPhase::failed, WidgetTaskPhase::cancelled,
                                      WidgetTaskPhase::completed};
    QList<WidgetTaskRecord> records;
    const QDateTime start = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 200; ++i) {
        WidgetTaskRecord record;
        record.id = QUuid::createUuid();
        record.widgetID = QStringLiteral("studio");
        record.widgetName = QStringLiteral("Image Studio");
        record.commandID = QStringLiteral("upscale");
        record.commandName = i % 2 ? QStringLiteral("Upscale 4x") : QStringLiteral("Remove Background");
        record.sourceURL = QUrl::fromLocalFile(QStringLiteral("/home/user/Pictures/photo-%1.jpg").arg(i)).toString();
        record.createdAt = start.addSecs(-60 * i);
        record.updatedAt = record.createdAt.addSecs(12);
        record.phase = phases[i % 5];
        record.progress = 37;
        if (record.phase == WidgetTaskPhase::completed)
            record.outputPath = QStringLiteral("/home/user/Downloads/Tobrel/photo-%1.Upscale 4x.png").arg(i);
        records.append(record);
    }
    return records;
}

void BM_TaskCenterRefreshOfAFullList(benchmark::State &state)
{
    QList<WidgetTaskRecord> records = fullList();
    TaskCenterServices services;
    services.records = [&records] { return records; };
    services.activeCount = [] { return 40; };
    WidgetTaskCenterWindow window(services);
    window.resize(WidgetTaskCenterWindow::designSize);
    window.refresh();
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Every refresh rebuilds the list from new values, as a change of the records does.
        std::rotate(records.begin(), records.begin() + 1, records.end());
        QElapsedTimer timer;
        timer.start();
        window.refresh();
        window.render(&frame);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["rows"] = double(window.visibleRecords().size());
}

} // namespace

BENCHMARK(BM_TaskCenterRefreshOfAFullList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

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
