// Media loading: the preview decode of a 12-megapixel JPEG, and a 24-item loadMedia batch with the time to its
// first and its last item. Each iteration uses a new loader, so its memory caches are cold (the files themselves
// sit in the system's page cache after the first run). Peak memory is the process's high-water mark of resident
// memory during the iteration, reset before each one.
//   build/bench/bench_media
#include "BenchPictures.h"
#include "Media/ImageLoader.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

QTemporaryDir &fixtureFolder()
{
    static QTemporaryDir folder;
    return folder;
}

// A photograph-like 4000 × 3000 picture (gradients and fine noise) so the decoder has real work to do.
const QString &photoPath()
{
    static const QString path = [] {
        const QImage image = BenchPictures::photo(QSize(4000, 3000));
        const QString file = fixtureFolder().filePath(QStringLiteral("photo-12mp.jpg"));
        QImageWriter writer(file, "jpeg");
        writer.setQuality(90);
        writer.write(image);
        return file;
    }();
    return path;
}

QList<QString> batchPaths()
{
    static const QList<QString> paths = [] {
        QList<QString> list;
        for (int i = 0; i < 24; ++i) {
            const QString copy = fixtureFolder().filePath(QStringLiteral("batch-%1.jpg").arg(i));
            QFile::copy(photoPath(), copy);
            list.append(copy);
        }
        return list;
    }();
    return paths;
}

using BenchPictures::peakMemoryMiB;
using BenchPictures::resetPeakMemory;

void BM_PreviewDecode12MP(benchmark::State &state)
{
    const QUrl url = QUrl::fromLocalFile(photoPath());
    double peak = 0;
    for (auto _ : state) {
        resetPeakMemory();
        ImageLoader loader;
        QEventLoop loop;
        QSize size;
        loader.loadImage(url, [&](std::optional<QImage> image) {
            size = image ? image->size() : QSize();
            loop.quit();
        });
        loop.exec();
        if (size != QSize(800, 600))
            state.SkipWithError("the preview did not decode");
        peak = std::max(peak, peakMemoryMiB());
    }
    state.counters["peak_rss_MiB"] = peak;
}
BENCHMARK(BM_PreviewDecode12MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_LoadMediaBatch24(benchmark::State &state)
{
    QList<DetectedPath> paths;
    for (const QString &path : batchPaths())
        paths.append(DetectedPath(DetectedPath::Kind::localImage, QUrl::fromLocalFile(path)));
    double first = 0, last = 0, peak = 0;
    int rounds = 0;
    for (auto _ : state) {
        resetPeakMemory();
        ImageLoader loader;
        QEventLoop loop;
        QElapsedTimer clock;
        qint64 firstMs = -1;
        int images = 0;
        clock.start();
        loader.loadMedia(
            paths,
            [&](int, std::optional<LoadedMedia> result) {
                if (firstMs < 0)
                    firstMs = clock.elapsed();
                if (result && result->kind() == LoadedMedia::Kind::image)
                    ++images;
            },
            [&] { loop.quit(); });
        loop.exec();
        const qint64 lastMs = clock.elapsed();
        if (images != paths.size())
            state.SkipWithError("an item of the batch did not load");
        first += double(firstMs);
        last += double(lastMs);
        peak = std::max(peak, peakMemoryMiB());
        ++rounds;
    }
    state.counters["first_item_ms"] = rounds ? first / rounds : 0;
    state.counters["last_item_ms"] = rounds ? last / rounds : 0;
    state.counters["peak_rss_MiB"] = peak;
}
BENCHMARK(BM_LoadMediaBatch24)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    photoPath();
    batchPaths();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
