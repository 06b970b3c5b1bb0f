// PathDetector::detectAll on 1 MB of mixed text (log lines, prose mentioning files and folders, URLs, CJK prose),
// against the budget of 50 ms. detectOneMebibyte sets it beside linkify-it (node, the npm development dependency)
// finding the links of the same text in the same run: detect_1mib_ms against linkify_it_1mib_ms (linkify-it finds
// URLs only; detection finds files, folders and names too). Detection logs the first matches and then a summary, so
// the benchmark also reports how many lines one call logs. detectTwelveMegabytes reports the memory one detection of
// a 12 MB selection adds at its peak. selectionTwelveMegabytes hands a 12 MB selection to the request road of the
// whole controller and reports the longest time the main thread did not answer until the road had shown its
// result: selection_12mb_main_thread_max_block_ms, and how long its detection took there (detect_12mb_in_program_ms,
// from the log's times) beside the same detection alone (detect_12mb_standalone_ms). detectMissingLines sets a
// listing of missing paths beside prose of the same length. Also a typical short selection and the cost of building a
// detector. The road's windows need a display or the offscreen platform:
//   tools/desktop-session build/bench/bench_path_detection

#include "App/AppDelegate.h"
#include "App/RequestRoad.h"
#include "App/WindowAdapters.h"
#include "BenchProcess.h"
#include "Core/Logger.h"
#include "Core/Preferences.h"
#include "Detection/PathDetector.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "BenchHome.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

QString home()
{
    return QDir::homePath();
}

void writeFixture(const QString &relative)
{
    const QString path = home() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("x");
}

QString mixedText(qsizetype size)
{
    writeFixture(QStringLiteral("Pictures/Screenshots/shot 12.png"));
    writeFixture(QStringLiteral("docs/readme.md"));
    writeFixture(QStringLiteral("图片/截图 3.png"));
    const QString h = home();
    const QStringList lines = {
        QStringLiteral("2024-05-01 12:00:03.123 INFO [worker-3] loaded /var/cache/app/thumbs/thumb_%1.png in 12 ms"),
        QStringLiteral("2024-05-01 12:00:04.551 ERROR [io] cannot open /home/builder/src/project/module_%1/main.cpp: "
                       "No such file or directory (errno=2)"),
        QStringLiteral("2024-05-01 12:00:05.002 DEBUG GET /api/v1/items?page=%1&size=50 -> 200 (4.2 kB, 31 ms)"),
        QStringLiteral("Please check the screenshot at ~/Pictures/Screenshots/shot 12.png and the notes in "
                       "docs/readme.md, then compare it with photo_%1.jpg before the review."),
        QStringLiteral("See https://example.com/images/cat-%1.jpg?w=800&fm=webp and www.example.org/docs/page-%1 for "
                       "the details, or the clip at https://cdn.example.net/v/%1.mp4."),
        QStringLiteral("The quick brown fox jumps over the lazy dog while the team reviews the quarterly report, "
                       "section %1, and nobody mentions any file at all."),
        QStringLiteral("请查看 ~/图片/截图 3.png，谢谢。会议纪要在共享文件夹里，第 %1 页有更新。"),
        QStringLiteral("Build finished: $HOME/build/out/app-%1.tar.gz (12.4 MB), report in $HOME/build/report-%1.pdf"),
        QStringLiteral("    at com.example.service.Handler.process(Handler.java:%1) in ./src/main/java/Handler.java"),
        QStringLiteral("Emoji 🎉 in chat: look at meme_%1.gif 😂 and ~/Downloads/invoice-%1.pdf 👀 thanks!"),
    };
    QRandomGenerator random(20240501);
    QString text;
    text.reserve(size + 512);
    while (text.size() < size) {
        const QString &line = lines.at(int(random.bounded(lines.size())));
        text += QString(line).replace(QStringLiteral("$HOME"), h).arg(random.bounded(100000));
        text += QLatin1Char('\n');
    }
    text.truncate(size);
    return text;
}

qsizetype lineCount(const QString &path)
{
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return log.readAll().count('\n');
}

// The lines one call of detectAll() adds to the log, counted once, across a rotation to app.log.1.
qsizetype linesLoggedBy(const PathDetector &detector, const QString &text)
{
    static const qsizetype lines = [&] {
        const QString log = Logger::shared().logFilePath();
        Logger::shared().flush();
        const qsizetype before = lineCount(log);
        detector.detectAll(text);
        Logger::shared().flush();
        const qsizetype after = lineCount(log);
        return after >= before ? after - before : after + lineCount(log + QStringLiteral(".1")) - before;
    }();
    return lines;
}

// linkify-it's median time over the same text, in node; -1 when node or the package is missing.
double linkifyItMilliseconds(const QString &text, double *links)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("text.txt")));
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    file.write(text.toUtf8());
    file.close();
    QProcess node;
    node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    node.start(QStringLiteral("node"), {QStringLiteral(TOBREL_SOURCE_DIR "/bench/scripts/linkify-it-match.js"),
                                        file.fileName(), QStringLiteral("20")});
    if (!node.waitForFinished(120000) || node.exitCode() != 0)
        return -1;
    const QJsonObject answer = QJsonDocument::fromJson(node.readAllStandardOutput()).object();
    *links = answer.value(QStringLiteral("links")).toDouble(-1);
    return answer.value(QStringLiteral("median_ms")).toDouble(-1);
}

void detectOneMebibyte(benchmark::State &state)
{
    const PathDetector detector;
    const QString text = mixedText(1 << 20);
    state.counters["loggedLines"] = double(linesLoggedBy(detector, text));
    qsizetype found = 0;
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const QList<DetectedPath> paths = detector.detectAll(text);
        times.push_back(clock.nsecsElapsed() / 1e6);
        found = paths.size();
        benchmark::DoNotOptimize(found);
    }
    std::sort(times.begin(), times.end());
    double links = -1;
    state.counters["detect_1mib_ms"] = times[times.size() / 2];
    state.counters["linkify_it_1mib_ms"] = linkifyItMilliseconds(text, &links);
    state.counters["paths"] = double(found);
    state.counters["linkify_it_links"] = links;
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(detectOneMebibyte)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Lines of "/home/u9/dirN/fileN.png", none of which exists: a listing from another machine.
QString missingLines(qsizetype size)
{
    QString text;
    text.reserve(size + 64);
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral("/home/u9/dir%1/file%2.png\n").arg(i % 97).arg(i);
    text.truncate(size);
    return text;
}

// Prose without file names or addresses, in lines of about 80 characters.
QString proseText(qsizetype size)
{
    const QStringList words = QStringLiteral(
        "the quick brown fox jumps over lazy dog while team reviews quarterly report and nobody mentions any file "
        "at all because meeting ran long again before lunch so everyone agreed to continue tomorrow morning")
                                  .split(u' ');
    QRandomGenerator random(20240502);
    QString text;
    text.reserve(size + 128);
    qsizetype lineLength = 0;
    while (text.size() < size) {
        const QString &word = words.at(int(random.bounded(words.size())));
        text += word;
        lineLength += word.size() + 1;
        if (lineLength > 80) {
            text += QStringLiteral(".\n");
            lineLength = 0;
        } else {
            text += u' ';
        }
    }
    text.truncate(size);
    return text;
}

struct Measured {
    double medianMs = 0;
    double peakAddedMiB = 0;
};

Measured measureDetection(const PathDetector &detector, const QString &text, int runs)
{
    std::vector<double> times;
    Measured measured;
    for (int run = 0; run < runs; ++run) {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        const double before = BenchProcess::residentMiB();
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(detector.detectAll(text));
        times.push_back(clock.nsecsElapsed() / 1e6);
        measured.peakAddedMiB = std::max(measured.peakAddedMiB, BenchProcess::peakResidentMiB() - before);
    }
    std::sort(times.begin(), times.end());
    measured.medianMs = times[times.size() / 2];
    return measured;
}

// A listing of 1 MiB of missing paths, one per line, beside the same number of characters of prose in the same
// run: a listing once took a minute and gigabytes (its lines were glued together and searched again).
void detectMissingLines(benchmark::State &state)
{
    const PathDetector detector;
    const QString lines = missingLines(1 << 20);
    const QString prose = proseText(1 << 20);
    // The process's first detection also pays what it does once (the log file opened, the pattern engine's stack):
    // one of each, unmeasured, so that neither figure carries it.
    detector.detectAll(lines);
    detector.detectAll(prose);
    Measured listing;
    Measured sentences;
    for (auto _ : state) {
        listing = measureDetection(detector, lines, 15);
        sentences = measureDetection(detector, prose, 15);
    }
    state.counters["detect_missing_lines_1mib_ms"] = listing.medianMs;
    state.counters["detect_missing_lines_1mib_peak_mib"] = listing.peakAddedMiB;
    state.counters["detect_prose_1mib_ms"] = sentences.medianMs;
    state.counters["detect_prose_1mib_peak_mib"] = sentences.peakAddedMiB;
    state.counters["missing_lines_to_prose"] = sentences.medianMs > 0 ? listing.medianMs / sentences.medianMs : -1;
}
BENCHMARK(detectMissingLines)->Unit(benchmark::kMillisecond)->Iterations(1);

// The detection the request road makes of a 12 MB selection, alone: with the road's limits (the first 100 located
// items and 16 names, counting the names past those up to 1000), on the calling thread.
void detectTwelveMegabytesStandalone(benchmark::State &state)
{
    const PathDetector detector;
    const QString text = mixedText(12 << 20);
    const PathDetector::Limits limits{RequestRoad::maxRoutedItems, RequestRoad::maxSearchedNames,
                                      RequestRoad::maxCountedNames};
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(detector.detect(text, limits));
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    state.counters["detect_12mb_standalone_ms"] = times[times.size() / 2];
}
BENCHMARK(detectTwelveMegabytesStandalone)->Unit(benchmark::kMillisecond)->Iterations(5);

// The peak resident memory one detection of a 12 MB text adds (the text itself made before).
void detectTwelveMegabytes(benchmark::State &state)
{
    const PathDetector detector;
    const QString text = mixedText(12 << 20);
    double added = 0;
    for (auto _ : state) {
        // Writing 5 to clear_refs resets the peak to the present resident set.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        const double before = BenchProcess::residentMiB();
        benchmark::DoNotOptimize(detector.detectAll(text));
        added = std::max(added, BenchProcess::peakResidentMiB() - before);
    }
    state.counters["detect_12mb_peak_added_mib"] = added;
}
BENCHMARK(detectTwelveMegabytes)->Unit(benchmark::kMillisecond)->Iterations(3);

// The time between the detector's first and last log lines written after `offset` of the log, in ms; -1 when
// they are not there. The log's times are in milliseconds.
double loggedDetectionMs(qint64 offset)
{
    QFile log(Logger::shared().logFilePath());
    if (!log.open(QIODevice::ReadOnly) || !log.seek(offset))
        return -1;
    const QString added = QString::fromUtf8(log.readAll());
    const auto timeOf = [&added](const QString &text) -> qint64 {
        const qsizetype at = added.indexOf(text);
        if (at < 0)
            return -1;
        const qsizetype lineStart = added.lastIndexOf(QLatin1Char('\n'), at) + 1;
        const QDateTime time =
            QDateTime::fromString(added.mid(lineStart + 1, 23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        return time.isValid() ? time.toMSecsSinceEpoch() : -1;
    };
    const qint64 start = timeOf(QStringLiteral("PathDetector: scanning text="));
    const qint64 end = timeOf(QStringLiteral("PathDetector: detected "));
    return start > 0 && end >= start ? double(end - start) : -1;
}

// A 12 MB selection through the whole controller, warmed up as the program warms itself up: the longest stretch in
// which the main thread did not run a 1 ms timer, from the request until the road has shown what it found and two
// more seconds have passed.
void selectionTwelveMegabytes(benchmark::State &state)
{
    Preferences::shared().setPeekEnabled(true);
    AppDelegate delegate(WindowAdapters::factory());
    delegate.applicationDidFinishLaunching();
    // As the program does once its media windows are there.
    delegate.warmUpForFirstPress();
    const QString text = mixedText(12 << 20);
    const auto spin = [](int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    };
    spin(1500);
    double worst = 0;
    double total = 0;
    double detection = -1;
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        double longest = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        ticker.start(1);
        sinceTick.start();
        QElapsedTimer clock;
        clock.start();
        Logger::shared().flush();
        const qint64 logStart = QFileInfo(Logger::shared().logFilePath()).size();
        delegate.road().activatePreview(text);
        while (delegate.road().isLoadingImage() && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        total += clock.nsecsElapsed() / 1e6;
        Logger::shared().flush();
        detection = std::max(detection, loggedDetectionMs(logStart));
        spin(2000);
        ticker.stop();
        worst = std::max(worst, longest);
        delegate.road().invalidateActiveRequest();
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible())
                window->close();
        spin(500);
    }
    state.counters["selection_12mb_main_thread_max_block_ms"] = worst;
    state.counters["selection_12mb_to_shown_ms"] = total / double(state.iterations());
    state.counters["detect_12mb_in_program_ms"] = detection;
}
BENCHMARK(selectionTwelveMegabytes)->Unit(benchmark::kMillisecond)->Iterations(2);

void detectAllSelection(benchmark::State &state)
{
    const PathDetector detector;
    const QString text = QStringLiteral("see ~/Pictures/Screenshots/shot 12.png and https://example.com/a.jpg, thanks");
    for (auto _ : state)
        benchmark::DoNotOptimize(detector.detectAll(text));
}
BENCHMARK(detectAllSelection)->Unit(benchmark::kMicrosecond);

void loggerLine(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        const QString path = QStringLiteral("/var/cache/app/thumbs/thumb_%1.png").arg(++i);
        Logger::info(QStringLiteral("PathDetector: file does not exist at '") + Logger::redact(path) +
                     QStringLiteral("'"));
    }
    Logger::shared().flush();
}
BENCHMARK(loggerLine)->Unit(benchmark::kMicrosecond);

void buildDetector(benchmark::State &state)
{
    for (auto _ : state) {
        PathDetector detector;
        benchmark::DoNotOptimize(detector);
    }
}
BENCHMARK(buildDetector)->Unit(benchmark::kMicrosecond);

} // namespace

// A temporary home for the fixture files and the log, so the benchmark touches nothing of the user's.
int main(int argc, char **argv)
{
    BenchHome benchHome;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
