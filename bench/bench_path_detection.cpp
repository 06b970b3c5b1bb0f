// PathDetector::detectAll on 1 MB of mixed text (log lines, prose mentioning files and folders, URLs, CJK prose),
// against the budget of 50 ms. Detection logs a line for every match and every named file that is missing, so the
// 1 MB benchmark also reports how many lines one call logs, and loggerLine measures what one such line costs the
// caller: the detection's own share is the total less lines × that cost. Also a typical short selection and the
// cost of building a detector.

#include "Core/Logger.h"
#include "Detection/PathDetector.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "BenchHome.h"

#include <cstdlib>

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

void detectAllOneMegabyte(benchmark::State &state)
{
    const PathDetector detector;
    const QString text = mixedText(1 << 20);
    state.counters["loggedLines"] = double(linesLoggedBy(detector, text));
    qsizetype found = 0;
    for (auto _ : state) {
        const QList<DetectedPath> paths = detector.detectAll(text);
        found = paths.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["paths"] = double(found);
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(detectAllOneMegabyte)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
