// The budgets for hostile input, in one process (peaks are the process's own, so the smaller comes first):
//
// ProseSelection — a selection of 1 MB of prose (full stops, no commas) in a home folder of 1,000 folders: detected,
// then every bare name it yields resolved at once, as the request road does (1.5 s and 24 matches each). Budget:
// every answer within the resolver's 1.5 s, the process under 200 MB at its peak. Counters: detect_ms (detection
// alone), answer_ms (from the first resolve to the last answer), tokens (names resolved), peak_mb.
//
// ImageBombBatch — small files that declare huge images, loaded as one batch by one media loader: four HEICs that
// declare 16384 x 16384 pixels (Tests/Media/fixtures/heic-declares-16384.heic, 386 bytes: a 64 x 64 image whose "ispe"
// says otherwise) and four GIFs of 35 bytes that declare a 16000 x 16000 screen (their previews), then the
// full-resolution loads of the four HEICs. Budget: the process stays under 1.5 GB at its peak. (A huge GIF at full
// resolution is bounded by the decoders' 1 GiB allocation limit, two decodes at a time per loader.) Counters:
// peak_mb, loaded (items that decoded: none should).
//   build/bench/bench_hostile_input
#include "Detection/DetectedPath.h"
#include "Detection/FileNameResolver.h"
#include "Detection/FilenameCache.h"
#include "Detection/PathDetector.h"
#include "Media/ImageLoader.h"

#include <benchmark/benchmark.h>

#include "BenchHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <sys/resource.h>

namespace {

double peakMegabytes()
{
    struct rusage usage { };
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

QString prose()
{
    QString text
        = QStringLiteral("The rain fell on the roofs of the old town. It ran down the lanes. ").repeated(15000);
    text.truncate(1000000);
    return text + QStringLiteral(" Read notes.md before you go.");
}

void makeHome(const QString &home)
{
    for (int i = 0; i < 1000; ++i)
        QDir().mkpath(home + QStringLiteral("/%1/project-%2/assets").arg(i < 500 ? "Documents" : "Desktop").arg(i));
    QFile file(home + QStringLiteral("/Documents/project-7/assets/notes.md"));
    file.open(QIODevice::WriteOnly);
}

void ProseSelection(benchmark::State &state)
{
    const QString home = QDir::homePath();
    makeHome(home);
    FilenameCache cache(home + QStringLiteral("/cache.json"));
    FileNameResolver::Options options;
    options.home = home;
    options.desktop = home + QStringLiteral("/Desktop");
    options.documents = home + QStringLiteral("/Documents");
    options.downloads = home + QStringLiteral("/Downloads");
    options.currentDirectory = home;
    options.cache = &cache;
    FileNameResolver resolver(options);
    const PathDetector detector;
    const QString text = prose();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const QList<DetectedPath> found = detector.detectAll(text);
        const double detectMs = clock.nsecsElapsed() / 1e6;
        clock.restart();
        int pending = 0;
        int tokens = 0;
        for (const DetectedPath &path : found) {
            if (path.kind() != DetectedPath::Kind::unresolvedFilename
                && path.kind() != DetectedPath::Kind::unresolvedRelativePath)
                continue;
            ++pending;
            ++tokens;
            resolver.resolve(
                path.deduplicationKey(), 1.5, 24, [&pending](QList<FileNameResolver::Match>) { --pending; });
        }
        while (pending > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        state.counters["detect_ms"] = detectMs;
        state.counters["answer_ms"] = clock.nsecsElapsed() / 1e6;
        state.counters["tokens"] = tokens;
        state.counters["peak_mb"] = peakMegabytes();
    }
}
BENCHMARK(ProseSelection)->Unit(benchmark::kMillisecond)->Iterations(3);

QByteArray gifDeclaring(int side)
{
    QByteArray bytes("GIF89a");
    for (int value : {side, side}) {
        bytes.append(char(value & 0xFF));
        bytes.append(char(value >> 8));
    }
    return bytes
        + QByteArray::fromHex("800000000000ffffff2c0000000001000100000202440100"
                              "3b");
}

QList<QUrl> bombs()
{
    QList<QUrl> urls;
    const QString folder = QDir::homePath();
    for (int i = 0; i < 4; ++i) {
        const QString heic = folder + QStringLiteral("/bomb-%1.heic").arg(i);
        QFile::copy(QStringLiteral(TOBREL_SOURCE_DIR "/Tests/Media/fixtures/heic-declares-16384.heic"), heic);
        urls.append(QUrl::fromLocalFile(heic));
        QFile gif(folder + QStringLiteral("/bomb-%1.gif").arg(i));
        gif.open(QIODevice::WriteOnly);
        gif.write(gifDeclaring(16000));
        urls.append(QUrl::fromLocalFile(gif.fileName()));
    }
    return urls;
}

void ImageBombBatch(benchmark::State &state)
{
    const QList<QUrl> urls = bombs();
    for (auto _ : state) {
        ImageLoader loader;
        QList<DetectedPath> batch;
        for (const QUrl &url : urls)
            batch.append(DetectedPath(DetectedPath::Kind::localImage, url));
        int loaded = 0;
        bool done = false;
        loader.loadMedia(
            batch, [&loaded](int, std::optional<LoadedMedia> media) { loaded += media ? 1 : 0; },
            [&done] { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        int pending = 0;
        for (const QUrl &url : urls) {
            if (!url.path().endsWith(QLatin1String(".heic")))
                continue;
            ++pending;
            loader.loadFullResolutionImage(url, [&pending, &loaded](std::optional<QImage> image) {
                loaded += image ? 1 : 0;
                --pending;
            });
        }
        while (pending > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        state.counters["loaded"] = loaded;
        state.counters["peak_mb"] = peakMegabytes();
    }
}
BENCHMARK(ImageBombBatch)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
