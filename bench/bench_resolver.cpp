// Bare-name resolution in a generated home folder of 200,000 files (about 12,000 folders, up to 11 levels deep),
// indexed by plocate. The tree is made once under /tmp/tobrel-bench-resolver and reused by later runs (delete the
// folder to make it again).
//
// Two names: one the quick walk finds (four levels below Documents), one only the index and the deep walk find
// (twelve levels below the home folder, out of the quick walk's reach). For each:
//   cold — the file-name cache is empty (a new one each iteration), so the resolution searches; the file system's
//          own caches are warm after the first iteration, since dropping them would disturb the whole machine;
//   warm — the file-name cache already holds the answer.
// completion_ms is when the resolver's completion ran. first_match_ms is when the first of the resolver's searches
// that found the file ended, measured by running the same searches as the resolver runs them (the quick walk, then
// the two index queries and the deep walk side by side); the per-search counters are when each search ended,
// counted from the start of the resolution (-1: it did not run).
//
// Under load: a set of the fixture's names (the two above, names of files picked across the tree, and two files
// made after the index was built, one in Desktop and one only the deep walk reaches) resolved one at a time with an
// empty cache, first on the machine as it is, then beside `stress-ng --cpu` at twice the processor count.
// bare_name_quiet_ms and bare_name_under_load_ms are the median completion of the names found; bare_names_found is
// how many were found without the extra load, bare_names_missed_under_load how many of those were not found beside
// it. load_avg_1min is the machine's load as the loaded round ends; TOBREL_BENCH_VERBOSE=1 prints each answer.
//
// Sixteen at once: sixteen names no file has, resolved together as a press with sixteen bare names resolves them, so
// that every search runs to its budgets, on the machine as it is. The main thread, where the windows are drawn,
// ticks every 4 ms meanwhile: sixteen_names_main_thread_max_late_ms is how late its latest tick came,
// sixteen_names_main_thread_waited_ms how long it waited for a processor in all (schedstat), sixteen_names_ms when
// the last answer came.
//   build/bench/bench_resolver
#include "Detection/FileNameResolver.h"
#include "Detection/FileNameSearch.h"
#include "Detection/FilenameCache.h"
#include "Detection/LocateSearch.h"
#include "Detection/SearchLimit.h"
#include "Platform/Dispatch.h"

#include <benchmark/benchmark.h>

#include "BenchHome.h"
#include "BenchMeasure.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <tuple>

namespace {

using namespace BenchMeasure;

const QString fixtureRoot = QStringLiteral("/tmp/tobrel-bench-resolver");
const QString quickName = QStringLiteral("quarterly-report-2024.pdf");
const QString deepName = QStringLiteral("ledger-archive-7731.csv");
constexpr int fileCount = 200000;

QString home()
{
    return fixtureRoot + QStringLiteral("/home");
}

QString database()
{
    return fixtureRoot + QStringLiteral("/index.db");
}

void touch(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

// Folders of a user's home: a few wide top levels, then project trees of varying depth; every folder holds some
// files named like real ones (photos, documents, sources), so no name is unique by accident.
void generateTree()
{
    const QString marker = fixtureRoot + QStringLiteral("/ready-200k-v1");
    if (QFileInfo::exists(marker) && QFileInfo::exists(database()))
        return;
    QDir(fixtureRoot).removeRecursively();
    QRandomGenerator random(7731);
    const QStringList tops {QStringLiteral("Desktop"), QStringLiteral("Documents"), QStringLiteral("Downloads"),
        QStringLiteral("Projects"), QStringLiteral("Pictures"), QStringLiteral("archive"), QStringLiteral("notes"),
        QStringLiteral("src")};
    const QStringList stems {QStringLiteral("IMG_"), QStringLiteral("report-"), QStringLiteral("main"),
        QStringLiteral("invoice-"), QStringLiteral("scan "), QStringLiteral("notes_"), QStringLiteral("module"),
        QStringLiteral("draft ")};
    const QStringList extensions {QStringLiteral(".jpg"), QStringLiteral(".png"), QStringLiteral(".pdf"),
        QStringLiteral(".cpp"), QStringLiteral(".md"), QStringLiteral(".txt"), QStringLiteral(".csv"),
        QStringLiteral(".json")};
    QStringList folders;
    for (const QString &top : tops)
        folders.append(home() + QLatin1Char('/') + top);
    for (const QString &folder : std::as_const(folders))
        QDir().mkpath(folder);
    int made = 0;
    while (made < fileCount) {
        // Grow the tree: a new folder below a random one, at most 9 levels below the home folder.
        const QString parent = folders.at(int(random.bounded(folders.size())));
        QString folder = parent;
        if (folders.size() < 12000 && parent.count(QLatin1Char('/')) - home().count(QLatin1Char('/')) < 9) {
            folder = parent + QStringLiteral("/dir%1").arg(folders.size());
            QDir().mkpath(folder);
            folders.append(folder);
        }
        const int files = 4 + int(random.bounded(28));
        for (int i = 0; i < files && made < fileCount; ++i, ++made)
            touch(folder + QLatin1Char('/') + stems.at(int(random.bounded(stems.size())))
                + QString::number(random.bounded(100000)) + extensions.at(int(random.bounded(extensions.size()))));
    }
    QDir().mkpath(home() + QStringLiteral("/Documents/work/2024/q3/reports"));
    touch(home() + QStringLiteral("/Documents/work/2024/q3/reports/") + quickName);
    QString deep = home() + QStringLiteral("/archive/old");
    for (int level = 0; level < 10; ++level)
        deep += QStringLiteral("/level%1").arg(level);
    QDir().mkpath(deep);
    touch(deep + QLatin1Char('/') + deepName);

    QProcess::execute(QStringLiteral("updatedb"),
        {QStringLiteral("-l"), QStringLiteral("0"), QStringLiteral("--prunefs="), QStringLiteral("--prunepaths="),
            QStringLiteral("--prunenames="), QStringLiteral("-U"), home(), QStringLiteral("-o"), database()});
    touch(marker);
}

// Made after the index was built (at each run, once the fixture is ready): only the walks find them.
const QString unindexedQuickName = QStringLiteral("saved-today-desktop-5120.png");
const QString unindexedDeepName = QStringLiteral("saved-today-ledger-6641.csv");

void makeUnindexedFiles()
{
    QDir().mkpath(home() + QStringLiteral("/Desktop"));
    touch(home() + QStringLiteral("/Desktop/") + unindexedQuickName);
    QString deep = home() + QStringLiteral("/archive/old");
    for (int level = 0; level < 10; ++level)
        deep += QStringLiteral("/level%1").arg(level);
    touch(deep + QLatin1Char('/') + unindexedDeepName);
}

// Names of files spread over the tree: every 12,000th file in the order the folders list them, plus the fixed ones.
QStringList fixtureNames()
{
    QStringList names {quickName, deepName, unindexedQuickName, unindexedDeepName};
    QStringList files;
    QList<QString> folders {home()};
    while (!folders.isEmpty()) {
        const QString folder = folders.takeFirst();
        const QFileInfoList entries
            = QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &entry : entries) {
            if (entry.isDir())
                folders.append(entry.filePath());
            else
                files.append(entry.fileName());
        }
    }
    for (qsizetype i = 6000; i < files.size(); i += 12000)
        if (!names.contains(files[i]))
            names.append(files[i]);
    return names;
}

FileNameSearch::Places places()
{
    return {home(), home() + QStringLiteral("/Desktop"), home() + QStringLiteral("/Documents"),
        home() + QStringLiteral("/Downloads"), home(), {}};
}

FileNameResolver::Options options(FilenameCache *cache)
{
    FileNameResolver::Options options;
    const FileNameSearch::Places where = places();
    options.home = where.home;
    options.desktop = where.desktop;
    options.documents = where.documents;
    options.downloads = where.downloads;
    options.currentDirectory = where.currentDirectory;
    options.locateDatabase = database();
    options.cache = cache;
    return options;
}

// Resolves `name` once and returns the milliseconds to the completion and the number of matches.
std::pair<double, int> resolveOnce(FileNameResolver &resolver, const QString &name)
{
    QEventLoop loop;
    QElapsedTimer clock;
    double elapsed = -1;
    int count = 0;
    bool done = false;
    clock.start();
    resolver.resolve(name, 1.5, 24, [&](QList<FileNameResolver::Match> matches) {
        elapsed = double(clock.nsecsElapsed()) / 1e6;
        count = int(matches.size());
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
    return {elapsed, count};
}

// The resolver's searches in its own arrangement, each timed from the start: the quick walk; when it finds
// nothing, the two index queries and the deep walk at once. Returns when the first search that found the file
// ended, and each search's time.
struct StageTimes {
    double firstMatch = -1;
    double quick = -1;
    double exact = -1;
    double fuzzy = -1;
    double deep = -1;
};

StageTimes timeStages(const QString &name)
{
    const FileNameSearch search(places());
    const LocateSearch locate({LocateSearch::defaultProgram(), database(), home(), 0.8});
    StageTimes times;
    QElapsedTimer clock;
    clock.start();
    const auto ms = [&] { return double(clock.nsecsElapsed()) / 1e6; };
    const bool quickFound = !search.quickFilesystemMatches(name, 24).isEmpty();
    times.quick = ms();
    if (quickFound) {
        times.firstMatch = times.quick;
        return times;
    }
    std::atomic<double> firstFound {-1};
    const auto found = [&](double at) {
        double expected = -1;
        firstFound.compare_exchange_strong(expected, at);
    };
    std::atomic_int left {3};
    Dispatch::background([&] {
        const bool hit = !locate.exact(name, 24).isEmpty();
        times.exact = ms();
        if (hit)
            found(times.exact);
        --left;
    });
    Dispatch::background([&] {
        const bool hit = !locate.fuzzy(name, 24).isEmpty();
        times.fuzzy = ms();
        if (hit)
            found(times.fuzzy);
        --left;
    });
    Dispatch::background([&] {
        const bool hit = !search.deepFilesystemSearch(name, 24).isEmpty();
        times.deep = ms();
        if (hit)
            found(times.deep);
        --left;
    });
    while (left > 0)
        QThread::msleep(1);
    times.firstMatch = firstFound;
    return times;
}

void resolveCold(benchmark::State &state, const QString &name)
{
    QTemporaryDir folder;
    double completion = 0;
    int count = 0, rounds = 0;
    for (auto _ : state) {
        FilenameCache cache(folder.filePath(QStringLiteral("cache-%1.json").arg(rounds)));
        FileNameResolver resolver(options(&cache));
        const auto [ms, matches] = resolveOnce(resolver, name);
        completion += ms;
        count = matches;
        ++rounds;
    }
    Dispatch::blockingPool().waitForDone();
    if (count == 0)
        state.SkipWithError("the name was not found");
    StageTimes stages;
    const int stageRounds = 5;
    double first = 0;
    for (int i = 0; i < stageRounds; ++i) {
        stages = timeStages(name);
        first += stages.firstMatch;
    }
    state.counters["completion_ms"] = rounds ? completion / rounds : 0;
    state.counters["first_match_ms"] = first / stageRounds;
    state.counters["quick_walk_ms"] = stages.quick;
    state.counters["index_exact_ms"] = stages.exact;
    state.counters["index_loose_ms"] = stages.fuzzy;
    state.counters["deep_walk_ms"] = stages.deep;
    state.counters["matches"] = count;
}

void resolveWarm(benchmark::State &state, const QString &name)
{
    QTemporaryDir folder;
    FilenameCache cache(folder.filePath(QStringLiteral("cache.json")));
    FileNameResolver resolver(options(&cache));
    resolveOnce(resolver, name); // fills the cache
    double completion = 0;
    int rounds = 0;
    for (auto _ : state) {
        completion += resolveOnce(resolver, name).first;
        ++rounds;
    }
    state.counters["completion_ms"] = rounds ? completion / rounds : 0;
    state.counters["first_match_ms"] = state.counters["completion_ms"];
}

// Each name resolved alone, as a press with one bare name does, with an empty cache; the names found and the
// median completion of those.
std::pair<QSet<QString>, double> resolveEach(const QStringList &names)
{
    QTemporaryDir folder;
    QSet<QString> found;
    QList<double> times;
    int round = 0;
    for (const QString &name : names) {
        FilenameCache cache(folder.filePath(QStringLiteral("cache-%1.json").arg(round++)));
        FileNameResolver resolver(options(&cache));
        const auto [ms, matches] = resolveOnce(resolver, name);
        if (qEnvironmentVariableIsSet("TOBREL_BENCH_VERBOSE"))
            fprintf(stderr, "%s: %d in %.0f ms\n", qPrintable(name), matches, ms);
        if (matches > 0) {
            found.insert(name);
            times.append(ms);
        }
    }
    Dispatch::blockingPool().waitForDone();
    return {found, median(times)};
}

void BM_BareNamesUnderLoad(benchmark::State &state)
{
    const QStringList names = fixtureNames();
    QSet<QString> quietFound, loadedFound;
    double quietMs = -1, loadedMs = -1, load = -1;
    for (auto _ : state) {
        std::tie(quietFound, quietMs) = resolveEach(names);
        QProcess stress;
        stress.start(QStringLiteral("stress-ng"),
            {QStringLiteral("--cpu"), QString::number(2 * QThread::idealThreadCount()), QStringLiteral("--timeout"),
                QStringLiteral("600s"), QStringLiteral("--quiet")});
        if (!stress.waitForStarted(5000)) {
            state.SkipWithError("stress-ng did not start");
            return;
        }
        QThread::sleep(2); // its workers are all running
        std::tie(loadedFound, loadedMs) = resolveEach(names);
        load = loadAverage();
        stress.terminate();
        if (!stress.waitForFinished(5000))
            stress.kill();
        stress.waitForFinished(5000);
    }
    int missed = 0;
    for (const QString &name : std::as_const(quietFound)) {
        if (!loadedFound.contains(name)) {
            ++missed;
            fprintf(stderr, "missed under load: %s\n", qPrintable(name));
        }
    }
    state.counters["bare_names"] = names.size();
    state.counters["bare_names_found"] = quietFound.size();
    state.counters["bare_names_missed_under_load"] = missed;
    state.counters["bare_name_quiet_ms"] = quietMs;
    state.counters["bare_name_under_load_ms"] = loadedMs;
    state.counters["load_avg_1min"] = load;
}

void BM_SixteenNamesAtOnce(benchmark::State &state)
{
    constexpr int names = 16;
    constexpr double tickMs = 4;
    QTemporaryDir folder;
    double late = 0, waited = 0, total = 0;
    int rounds = 0;
    for (auto _ : state) {
        FilenameCache cache(folder.filePath(QStringLiteral("cache-%1.json").arg(rounds)));
        FileNameResolver resolver(options(&cache));
        QEventLoop loop;
        QElapsedTimer clock;
        const auto ms = [&] { return double(clock.nsecsElapsed()) / 1e6; };
        double lastTick = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(int(tickMs));
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const double now = ms();
            late = std::max(late, now - lastTick - tickMs);
            lastTick = now;
        });
        int pending = names;
        const double waitedBefore = WorkTimer::threadWaitSeconds();
        clock.start();
        ticker.start();
        for (int i = 0; i < names; ++i)
            resolver.resolve(QStringLiteral("absent-%1-%2.png").arg(rounds).arg(i), 1.5, 24,
                [&](const QList<FileNameResolver::Match> &) {
                    if (--pending == 0)
                        loop.quit();
                });
        if (pending > 0)
            loop.exec();
        ticker.stop();
        total += ms();
        waited += (WorkTimer::threadWaitSeconds() - waitedBefore) * 1000;
        ++rounds;
        Dispatch::blockingPool().waitForDone();
    }
    state.counters["sixteen_names_ms"] = rounds ? total / rounds : 0;
    state.counters["sixteen_names_main_thread_max_late_ms"] = late;
    state.counters["sixteen_names_main_thread_waited_ms"] = rounds ? waited / rounds : 0;
}

void BM_ResolveQuickNameCold(benchmark::State &state)
{
    resolveCold(state, quickName);
}
void BM_ResolveDeepNameCold(benchmark::State &state)
{
    resolveCold(state, deepName);
}
void BM_ResolveQuickNameWarm(benchmark::State &state)
{
    resolveWarm(state, quickName);
}
void BM_ResolveDeepNameWarm(benchmark::State &state)
{
    resolveWarm(state, deepName);
}

BENCHMARK(BM_ResolveQuickNameCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ResolveDeepNameCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ResolveQuickNameWarm)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(1000);
BENCHMARK(BM_ResolveDeepNameWarm)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(1000);
BENCHMARK(BM_BareNamesUnderLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SixteenNamesAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // The resolver logs; keep its log and settings out of the real user's folders.
    BenchHome benchHome;
    QCoreApplication app(argc, argv);
    QElapsedTimer clock;
    clock.start();
    generateTree();
    makeUnindexedFiles();
    fprintf(stderr, "fixture ready in %.1f s: %s\n", double(clock.elapsed()) / 1000.0, qPrintable(home()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
