// The inspector's image tools on a 12-megapixel photo: a quick save (render, PNG, write; budget 2 s), a JPEG export
// (0.3 s), compression to the 70 % estimate as JPEG (3 s) and as HEIC (reported), HEIC at its target beside
// heif-enc encoding the same picture at the quality the search kept (at most 1.5 × its time); text recognition of a
// 1920 × 1080 page with a warm recognizer (4 s); and a filmstrip configure of 200 tiles (16 ms).
//   build/bench/bench_image_tools
#include "BenchHome.h"
#include "BenchMeasure.h"
#include "BenchPictures.h"
#include "Inspect/ImageCompression.h"
#include "Inspect/ImageExporter.h"
#include "Inspect/ImageFilmstripView.h"
#include "Inspect/TextRecognizer.h"
#include "Media/VideoProbe.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <sys/resource.h>

namespace {

using namespace BenchMeasure;

const QImage &photo()
{
    static const QImage image = BenchPictures::photo(QSize(4000, 3000));
    return image;
}

void BM_QuickSave(benchmark::State &state)
{
    const QuickSaveSource source {QuickSaveSource::Kind::single, photo(), 1};
    for (auto _ : state) {
        const auto path = InspectOutputFiles::reserveQuickSavePath();
        const auto picture = source.render();
        const auto data = ImageExporter::encodedData(*picture, ImageExportFormat::png, 0.9);
        benchmark::DoNotOptimize(ImageExporter::write(*data, *path));
        QFile::remove(*path);
    }
}
BENCHMARK(BM_QuickSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ExportJPEG(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageExporter::encodedData(photo(), ImageExportFormat::jpeg, 0.9));
}
BENCHMARK(BM_ExportJPEG)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Compress70(benchmark::State &state)
{
    const auto format = ImageExportFormat(state.range(0));
    // The 70 % estimate of a photo saved as JPEG at 0.9.
    const qint64 source = ImageExporter::encodedData(photo(), ImageExportFormat::jpeg, 0.9)->size();
    const qint64 target = CompressionSizeEstimate::byteCount(source, 0.7);
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = ImageCompression::compressedData(photo(), format, 0.7, target, true)->size();
    state.counters["bytes"] = double(bytes);
    state.counters["target"] = double(target);
}
BENCHMARK(BM_Compress70)
    ->Arg(int(ImageExportFormat::jpeg))
    ->Arg(int(ImageExportFormat::heic))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

double cpuMs(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    const auto ms = [](const timeval &time) { return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The 12-megapixel photo to the 70 % estimate as HEIC (`heic_target_ms`, with its CPU time), then heif-enc on the
// same pixels (a PNG file) at the quality the search kept (`heif_enc_same_quality_ms`), in the same minute.
void BM_HeicTarget(benchmark::State &state)
{
    const qint64 source = ImageExporter::encodedData(photo(), ImageExportFormat::jpeg, 0.9)->size();
    const qint64 target = CompressionSizeEstimate::byteCount(source, 0.7);
    const QString input = QDir::home().filePath(QStringLiteral("heic-anchor.png"));
    photo().save(input, "png", 90);
    const QString output = QDir::home().filePath(QStringLiteral("heic-anchor.heic"));
    double ours = 0;
    double oursCpu = 0;
    double anchor = 0;
    double anchorCpu = 0;
    qint64 bytes = 0;
    qint64 anchorBytes = 0;
    int quality = -1;
    for (auto _ : state) {
        CompressionControl control;
        const double cpuBefore = cpuMs(RUSAGE_SELF);
        QElapsedTimer clock;
        clock.start();
        const auto data = ImageCompression::compressedData(photo(), ImageExportFormat::heic, 0.7, target, true, &control);
        ours = double(clock.nsecsElapsed()) / 1e6;
        oursCpu = cpuMs(RUSAGE_SELF) - cpuBefore;
        bytes = data ? data->size() : 0;
        quality = control.keptPercent;

        const double childBefore = cpuMs(RUSAGE_CHILDREN);
        clock.restart();
        VideoProbe::run(QStringLiteral("heif-enc"),
                        {QStringLiteral("-q"), QString::number(quality), QStringLiteral("-o"), output, input}, 300);
        anchor = double(clock.nsecsElapsed()) / 1e6;
        anchorCpu = cpuMs(RUSAGE_CHILDREN) - childBefore;
        anchorBytes = QFileInfo(output).size();
        state.SetIterationTime(ours / 1e3);
    }
    state.counters["heic_target_ms"] = ours;
    state.counters["heic_target_cpu_ms"] = oursCpu;
    state.counters["heif_enc_same_quality_ms"] = anchor;
    state.counters["heif_enc_cpu_ms"] = anchorCpu;
    state.counters["ratio"] = anchor > 0 ? ours / anchor : 0;
    state.counters["quality"] = quality;
    state.counters["bytes"] = double(bytes);
    state.counters["heif_enc_bytes"] = double(anchorBytes);
    state.counters["target"] = double(target);
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_HeicTarget)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_RecognizeTextPage(benchmark::State &state)
{
    QImage page(1920, 1080, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(28);
        painter.setFont(font);
        for (int line = 0; line < 24; ++line)
            painter.drawText(60, 60 + line * 42,
                             QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog 截图工具 %1").arg(line));
    }
    auto recognize = [&] {
        bool done = false;
        QObject owner;
        TextRecognizer::shared().recognize(page, &owner, [&](const TextRecognizer::Result &) { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    };
    recognize(); // warm: the helper and its tesseract are made on first use
    for (auto _ : state)
        recognize();
}
BENCHMARK(BM_RecognizeTextPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_FilmstripConfigure200(benchmark::State &state)
{
    ImageFilmstripView strip;
    strip.resize(1200, 90);
    QList<MediaInfo> items;
    QList<std::optional<QImage>> images;
    const QImage thumbnail = BenchPictures::photo(QSize(240, 160));
    for (int i = 0; i < 200; ++i) {
        items << MediaInfo(QUrl::fromLocalFile(QStringLiteral("/bench/%1.jpg").arg(i)), true, MediaInfo::Kind::image);
        images << thumbnail;
    }
    strip.configure(items, images, 0, std::nullopt, {});
    int selected = 0;
    for (auto _ : state)
        strip.configure(items, images, (selected += 7) % 200, std::nullopt, {});
}
BENCHMARK(BM_FilmstripConfigure200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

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
