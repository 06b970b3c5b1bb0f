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
//
// StreamPlayerFetch — the WebM stream server of a 2 s clip; the player's playlist request (connect, ask, read to the
// end) ten times on a quiet machine, then ten times while another user (uid 65534; needs root) floods the port: eight
// clients reconnecting as soon as they are turned away, 10,000 connections in all, while holding 19,200 loopback
// sockets of their own. Budget: the median under the flood within twice the quiet one. Then the same with a burst
// flood, four processes keeping 64 attempts each in flight (the accept queue never empties), for comparison.
// Counters: stream_player_fetch_ms_quiet, stream_player_fetch_ms_under_foreign_flood (medians), flood_ratio,
// stream_player_fetch_ms_under_burst_flood, burst_ratio, foreign_connections (made during both floods).
//
// InstanceSocketChurn — the single-instance socket while one client (a child process) opens 3,000 connections, 400
// held at once, each announcing 256 KiB and sending all but its last byte. Budget: 64 MiB. Counters:
// instance_socket_churn_peak_mib (the peak resident growth while it lasts), instance_socket_held_after_mib (two
// seconds after the client closed everything).
//
// SvgShapes — the SVG files that once took the program down or held it (Tests/Support/HostilePictures.h): a chain
// of 99,990 <use> each naming the next, 50,000 each naming the one before, one element with 500,000 attributes, a
// 42 MB style sheet and a 60 MB id. Each is opened as a tile is (the preview decode, then the whole at that size),
// as a markdown page's picture (DocumentFolder) and as the picture a user opened (at full size, the long budget),
// then its helper is ended, so that its processor time and peak memory are counted among this process's reaped
// children. Budget: no shape takes more than 3 s of processor time as a tile and a page's picture (this process's and
// its helpers' together), no more than 12 s as an opened picture (its budget: 11 s of the helper's time), and no more
// than 512 MiB (this process's growth plus the helper's peak), and this process lives through all of them.
// Counters: svg_worst_processor_s (tiles and pages), svg_opened_worst_processor_s, svg_worst_peak_mib,
// svg_program_alive, svg_drawn (shapes that drew: none should), and per shape svg_<shape>_processor_s.
//
// HonestBesideHostile — one loader given the previews of 20 hostile SVGs (each past its bound), then an honest SVG
// and an honest JPEG, and the honest SVG's full picture as the inspector asks for the item on screen. Budget: the
// honest SVG within 3 s, the JPEG's preview within 1 s, whatever the hostile queue holds. Counters:
// honest_svg_beside_hostile_ms, honest_jpeg_beside_hostile_ms.
//
// HelpersEndWithTheProgram — a child program (this benchmark run again) drawing two hostile SVGs, each in a helper,
// is ended with SIGTERM. Budget: no helper alive 100 ms after the program is gone. Counter:
// helpers_alive_after_exit_ms (from the program's end until its last helper is gone).
//
// PictureRoundTrip — what the helper costs an ordinary picture: a 1200 × 800 SVG of a few hundred shapes drawn in
// the warm helper (svg_helper_ms) and here (svg_in_process_ms), the first drawing of a fresh helper
// (svg_cold_helper_ms), and a PNG of the same size decoded here, where raster pictures stay (png_in_process_ms).
// Medians of 20.
//   build/bench/bench_hostile_input
#include "Detection/DetectedPath.h"
#include "Detection/FileNameResolver.h"
#include "Detection/FilenameCache.h"
#include "Detection/PathDetector.h"
#include "Media/ImageDecoder.h"
#include "Media/ImageLoader.h"
#include "Media/PictureHelper.h"
#include "Media/SvgDrawing.h"
#include "Media/VideoProbe.h"
#include "Platform/BoundedHelperPool.h"
#include "Platform/SingleInstance.h"
#include "Support/ForeignUserFlood.h"
#include "Support/HostilePictures.h"
#include "Support/ProcessState.h"
#include "Support/InstanceSocketChurn.h"
#include "Video/WebMStreamingFallback.h"
#include "Web/DocumentFolder.h"

#include <benchmark/benchmark.h>

#include "BenchHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTcpSocket>

#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>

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

// Runs the event loop until `done` holds or `ms` have passed.
bool spinUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// One playlist request as the player makes it; its time in ms, or nothing when it was not answered.
std::optional<double> fetchPlaylist(const QUrl &url)
{
    QElapsedTimer clock;
    clock.start();
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(url.port()));
    if (!socket.waitForConnected(5000))
        return std::nullopt;
    socket.write("GET " + url.path().toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    answer += socket.readAll();
    if (!answer.startsWith("HTTP/1.1 200"))
        return std::nullopt;
    return clock.nsecsElapsed() / 1e6;
}

double medianFetch(const QUrl &url, int &unanswered)
{
    std::vector<double> times;
    for (int i = 0; i < 10; ++i) {
        if (const std::optional<double> ms = fetchPlaylist(url))
            times.push_back(*ms);
        else
            ++unanswered;
    }
    if (times.empty())
        return -1;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void StreamPlayerFetch(benchmark::State &state)
{
    const QString clip = QDir::homePath() + QStringLiteral("/stream-clip.mp4");
    QProcess::execute(*VideoProbe::ffmpegPath(), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=320x240:rate=25"),
        QStringLiteral("-t"), QStringLiteral("2"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), clip});
    for (auto _ : state) {
        WebMStreamingFallback fallback(clip, *VideoProbe::ffmpegPath());
        std::optional<std::optional<QUrl>> ready;
        fallback.start([&ready](std::optional<QUrl> url) { ready = url; });
        if (!spinUntil([&] { return ready.has_value(); }, 20000) || !*ready) {
            state.SkipWithError("the stream did not become ready");
            return;
        }
        const QUrl url = **ready;
        int unanswered = 0;
        const double quiet = medianFetch(url, unanswered);
        state.counters["stream_player_fetch_ms_quiet"] = quiet;
        if (!ForeignUserFlood::possible()) {
            state.counters["stream_player_fetch_ms_under_foreign_flood"] = -1; // needs root
            fallback.stop();
            continue;
        }
        int foreign = 0;
        const auto underFlood = [&](int processes, int inFlight, int heldPairs) {
            ForeignUserFlood::Options options;
            options.port = quint16(url.port());
            options.processes = processes;
            options.inFlight = inFlight;
            options.heldPairs = heldPairs;
            options.connectionsEach = 10000 / processes;
            ForeignUserFlood flood(options);
            flood.waitUntilFlooding(30000);
            const double median = medianFetch(url, unanswered);
            foreign += flood.finish(60000).connections;
            return median;
        };
        const double flooded = underFlood(8, 1, 1200);
        const double burst = underFlood(4, 64, 1000);
        state.counters["stream_player_fetch_ms_under_foreign_flood"] = flooded;
        state.counters["flood_ratio"] = quiet > 0 && flooded > 0 ? flooded / quiet : -1;
        state.counters["stream_player_fetch_ms_under_burst_flood"] = burst;
        state.counters["burst_ratio"] = quiet > 0 && burst > 0 ? burst / quiet : -1;
        state.counters["foreign_connections"] = foreign;
        state.counters["unanswered"] = unanswered;
        fallback.stop();
    }
}
BENCHMARK(StreamPlayerFetch)->Unit(benchmark::kMillisecond)->Iterations(1);

void InstanceSocketChurn(benchmark::State &state)
{
    SingleInstance instance;
    if (instance.claimOrForward({}) != SingleInstance::Role::Running || !instance.listen()) {
        state.SkipWithError("the instance socket could not be made");
        return;
    }
    const QByteArray message = InstanceSocketChurn::unfinishedMessage();
    for (auto _ : state) {
        spinUntil([] { return false; }, 200);
        const double baseline = InstanceSocketChurn::residentMiB();
        InstanceSocketChurn::resetPeak();
        const pid_t child
            = InstanceSocketChurn::start(QFile::encodeName(SingleInstance::socketPath()), message, 3000, 400);
        int status = -1;
        spinUntil([&] { return child > 0 && ::waitpid(child, &status, WNOHANG) == child; }, 120000);
        state.counters["instance_socket_churn_peak_mib"] = InstanceSocketChurn::residentMiB("VmHWM:") - baseline;
        spinUntil([] { return false; }, 2000);
        state.counters["instance_socket_held_after_mib"] = InstanceSocketChurn::residentMiB() - baseline;
    }
}
BENCHMARK(InstanceSocketChurn)->Unit(benchmark::kMillisecond)->Iterations(1);

// Processor seconds of this process and of its reaped children, and the children's largest resident size in MiB.
struct Usage {
    double selfSeconds = 0;
    double childrenSeconds = 0;
    double childrenPeakMiB = 0;
};

Usage usageNow()
{
    const auto seconds = [](const rusage &usage) {
        return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    rusage self {};
    rusage children {};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return {seconds(self), seconds(children), double(children.ru_maxrss) / 1024.0};
}

void SvgShapes(benchmark::State &state)
{
    const struct {
        const char *name;
        std::function<QByteArray()> make;
    } shapes[] = {
        {"long_chain", [] { return HostilePictures::useChainForward(99990); }},
        {"chain_50000", [] { return HostilePictures::useChainBackward(50000); }},
        {"attributes", [] { return HostilePictures::manyAttributes(500000); }},
        {"style_42mb", [] { return HostilePictures::longStyle(42 << 20); }},
        {"id_60mb", [] { return HostilePictures::longId(60 << 20); }},
    };
    const QString folder = QDir::home().filePath(QStringLiteral("hostile-pictures"));
    QDir().mkpath(folder);
    const std::shared_ptr<DocumentFolder> documents = DocumentFolder::forDocument(folder + QStringLiteral("/page.md"));
    // The files are made first: making them is the benchmark's work, not the program's.
    for (const auto &shape : shapes) {
        QFile file(folder + QLatin1Char('/') + QString::fromLatin1(shape.name) + QStringLiteral(".svg"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(shape.make());
    }
    for (auto _ : state) {
        double worstSeconds = 0;
        double worstPeak = 0;
        int drawn = 0;
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        // The peak resident size counts from here ("5" resets it).
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        const double residentBefore = InstanceSocketChurn::residentMiB("VmRSS:");
        double worstOpened = 0;
        for (const auto &shape : shapes) {
            const QString name = QString::fromLatin1(shape.name) + QStringLiteral(".svg");
            const ImageDecoder::Source source = ImageDecoder::Source::file(folder + QLatin1Char('/') + name);
            const auto measured = [&](const std::function<void()> &work) {
                PictureHelper::pool().stopIdle();
                const Usage before = usageNow();
                work();
                PictureHelper::pool().stopIdle();
                const Usage after = usageNow();
                worstPeak = std::max(worstPeak, after.childrenPeakMiB);
                return after.selfSeconds - before.selfSeconds + after.childrenSeconds - before.childrenSeconds;
            };
            const double seconds = measured([&] {
                drawn += ImageDecoder::decodeSingle(source, ImageLoader::previewMaxPixel) ? 1 : 0;
                drawn += ImageDecoder::decodeWhole(source, ImageLoader::previewMaxPixel) ? 1 : 0;
                drawn += documents->picture(name).ok() ? 1 : 0;
            });
            const double opened = measured([&] {
                drawn += ImageDecoder::decodeSingle(source, std::nullopt) ? 1 : 0;
                drawn += ImageDecoder::decodeWhole(source) ? 1 : 0;
            });
            state.counters[std::string("svg_") + shape.name + "_processor_s"] = seconds;
            state.counters[std::string("svg_") + shape.name + "_opened_processor_s"] = opened;
            worstSeconds = std::max(worstSeconds, seconds);
            worstOpened = std::max(worstOpened, opened);
        }
        state.counters["svg_opened_worst_processor_s"] = worstOpened;
        const double selfGrowth = InstanceSocketChurn::residentMiB("VmHWM:") - residentBefore;
        state.counters["svg_worst_processor_s"] = worstSeconds;
        state.counters["svg_worst_peak_mib"] = worstPeak + std::max(0.0, selfGrowth);
        state.counters["svg_program_alive"] = 1;
        state.counters["svg_drawn"] = drawn;
        state.counters["svg_helper_peak_mib"] = worstPeak;
        state.counters["svg_program_growth_mib"] = selfGrowth;
    }
    for (const auto &shape : shapes)
        QFile::remove(folder + QLatin1Char('/') + QString::fromLatin1(shape.name) + QStringLiteral(".svg"));
}
BENCHMARK(SvgShapes)->Unit(benchmark::kMillisecond)->Iterations(1);

// An ordinary drawing: a few hundred shapes on a 1200 x 800 canvas.
QByteArray ordinarySvg()
{
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1200\" height=\"800\">"
                     "<rect width=\"1200\" height=\"800\" fill=\"#f4f4f0\"/>";
    for (int i = 0; i < 300; ++i)
        svg += "<circle cx=\"" + QByteArray::number((i * 37) % 1200) + "\" cy=\"" + QByteArray::number((i * 53) % 800)
            + "\" r=\"" + QByteArray::number(10 + i % 40) + "\" fill=\"#" + QByteArray::number(0x204060 + i * 997, 16).right(6)
            + "\" fill-opacity=\"0.6\"/>";
    return svg + "</svg>";
}

double medianMs(const std::function<void()> &work, int runs = 20)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void PictureRoundTrip(benchmark::State &state)
{
    const QByteArray svg = ordinarySvg();
    const QString svgPath = QDir::home().filePath(QStringLiteral("ordinary.svg"));
    const QString pngPath = QDir::home().filePath(QStringLiteral("ordinary.png"));
    {
        QFile file(svgPath);
        file.open(QIODevice::WriteOnly);
        file.write(svg);
    }
    const QImage drawn = SvgDrawing::draw(svg).image;
    drawn.save(pngPath, "PNG");
    for (auto _ : state) {
        const double cold = medianMs(
            [&] {
                PictureHelper::pool().stopIdle();
                ImageDecoder::decodeWhole(ImageDecoder::Source::file(svgPath));
            },
            5);
        state.counters["svg_cold_helper_ms"] = cold;
        state.counters["svg_helper_ms"] = medianMs([&] { ImageDecoder::decodeWhole(ImageDecoder::Source::file(svgPath)); });
        state.counters["svg_in_process_ms"] = medianMs([&] { SvgDrawing::draw(svg); });
        state.counters["png_in_process_ms"] = medianMs([&] { ImageDecoder::decodeWhole(ImageDecoder::Source::file(pngPath)); });
    }
}
BENCHMARK(PictureRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(1);

void HonestBesideHostile(benchmark::State &state)
{
    const QString folder = QDir::home().filePath(QStringLiteral("beside-hostile"));
    QDir().mkpath(folder);
    QList<QUrl> hostile;
    const QByteArray attributes = HostilePictures::manyAttributes(200000);
    for (int i = 0; i < 20; ++i) {
        QFile file(folder + QStringLiteral("/hostile-%1.svg").arg(i));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(attributes + "<!--" + QByteArray::number(i) + "-->");
        hostile.append(QUrl::fromLocalFile(file.fileName()));
    }
    const QUrl honestSvg = QUrl::fromLocalFile(folder + QStringLiteral("/diagram.svg"));
    {
        QFile file(honestSvg.toLocalFile());
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(ordinarySvg());
    }
    const QUrl honestJpeg = QUrl::fromLocalFile(folder + QStringLiteral("/photo.jpg"));
    {
        QImage photo(3000, 2000, QImage::Format_RGB32);
        photo.fill(QColor(90, 140, 200));
        photo.save(honestJpeg.toLocalFile(), "JPEG", 85);
    }
    for (auto _ : state) {
        PictureHelper::pool().stopIdle();
        ImageLoader loader;
        QElapsedTimer clock;
        clock.start();
        double svgMs = -1;
        double jpegMs = -1;
        int hostileLeft = hostile.size();
        for (const QUrl &url : hostile)
            loader.loadImage(url, [&hostileLeft](std::optional<QImage>) { --hostileLeft; });
        loader.loadImage(honestSvg, [](std::optional<QImage>) {});
        loader.loadImage(honestJpeg, [&](std::optional<QImage> image) {
            jpegMs = image ? clock.nsecsElapsed() / 1e6 : 1e9;
        });
        loader.loadFullResolutionImage(honestSvg, [&](std::optional<QImage> image) {
            svgMs = image ? clock.nsecsElapsed() / 1e6 : 1e9;
        });
        spinUntil([&] { return svgMs >= 0 && jpegMs >= 0; }, 120000);
        state.counters["honest_svg_beside_hostile_ms"] = svgMs;
        state.counters["honest_jpeg_beside_hostile_ms"] = jpegMs;
        // The hostile queue is left to run out: the next benchmark counts its own helpers' time.
        spinUntil([&] { return hostileLeft == 0; }, 600000);
        PictureHelper::pool().stopIdle();
    }
}
BENCHMARK(HonestBesideHostile)->Unit(benchmark::kMillisecond)->Iterations(1);

// The program the benchmark below ends: draws a hostile SVG in one helper with another kept warm, says the helpers'
// process ids on its standard output, and waits for its end.
int programWithHelpers()
{
    PictureHelper::drawSvg(ordinarySvg(), 64); // leaves its helper warm
    // Two drawings that run long: the one on screen and a tile, each in a helper of its own.
    std::thread([] { PictureHelper::drawSvg(HostilePictures::manyAttributes(500000), 512, PictureHelper::Purpose::opened); })
        .detach();
    std::thread([] { PictureHelper::drawSvg(HostilePictures::manyAttributes(400000), 512); }).detach();
    // The helpers, children of some thread of this process.
    QList<qint64> helpers;
    for (int tries = 0; tries < 5000 && helpers.size() < 2; ++tries) {
        helpers.clear();
        QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(tasks.filePath(task) + QStringLiteral("/children"));
            if (children.open(QIODevice::ReadOnly))
                for (const QByteArray &pid : children.readAll().split(' '))
                    if (pid.trimmed().toLongLong() > 0)
                        helpers.append(pid.trimmed().toLongLong());
        }
        if (helpers.size() < 2)
            QThread::msleep(1);
    }
    QByteArray line;
    for (qint64 pid : helpers)
        line += QByteArray::number(pid) + ' ';
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
    for (;;)
        ::pause();
}

void HelpersEndWithTheProgram(benchmark::State &state)
{
    for (auto _ : state) {
        QProcess program;
        program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--program-with-helpers")});
        program.waitForReadyRead(60000);
        QList<qint64> helpers;
        for (const QByteArray &pid : program.readLine().trimmed().split(' '))
            if (pid.toLongLong() > 0)
                helpers.append(pid.toLongLong());
        ::kill(pid_t(program.processId()), SIGTERM);
        program.waitForFinished(10000);
        QElapsedTimer clock;
        clock.start();
        const auto alive = [&] {
            return std::any_of(helpers.begin(), helpers.end(), [](qint64 pid) { return !processHasEnded(pid); });
        };
        while (alive() && clock.elapsed() < 10000)
            QThread::usleep(200);
        state.counters["helpers_alive_after_exit_ms"] = clock.nsecsElapsed() / 1e6;
        state.counters["helpers_watched"] = helpers.size();
    }
}
BENCHMARK(HelpersEndWithTheProgram)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--program-with-helpers") == 0)
        return programWithHelpers();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
