// The inspector's image tools on a 12-megapixel photo: a quick save (render, PNG, write; budget 2 s), a JPEG export
// (0.3 s), compression to the 70 % estimate as JPEG (3 s) and as HEIC (reported); text recognition of a
// 1920 × 1080 page with a warm recognizer (4 s); and a filmstrip configure of 200 tiles (16 ms).
//   build/bench/bench_image_tools
#include "BenchHome.h"
#include "BenchPictures.h"
#include "Inspect/ImageCompression.h"
#include "Inspect/ImageExporter.h"
#include "Inspect/ImageFilmstripView.h"
#include "Inspect/TextRecognizer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>

namespace {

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
    recognize(); // warm: the tesseract instance is made on first use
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
