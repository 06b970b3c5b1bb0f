// Launch to ready and resident memory after launch. Needs a display: run it inside the private desktop,
//   tools/desktop-session build/bench/bench_launch
// Each iteration starts build/tobrel with a fresh HOME (after a first run that created the folders), waits until
// the launch sequence has decided about the hotkey, and reads the resident set size and the shared libraries
// mapped a second later. The stages: exec to the launch sequence (loading, the toolkit, the single-instance
// check) and the launch sequence to ready, from the log's times.
//
// BM_LaunchTreeAfter30s: the program and every process it started (whatever a launch starts early counts here),
// 30 s after exec: launch_tree_mib_30s sums their resident sets (pages shared between them counted in
// each); launch_tree_pss_mib_30s their proportional shares (each shared page counted once in all); and the program
// alone beside them. The machine's load average (1 min) at the end: load_after.
#include "BenchMeasure.h"
#include "BenchProcess.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

namespace {

using namespace BenchMeasure;

const QString kBinary = QStringLiteral(TOBREL_BINARY_DIR "/tobrel");

bool isReady(const QString &home)
{
    QFile file(home + QStringLiteral("/.local/share/Tobrel/app.log"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray log = file.readAll();
    return log.contains("AppDelegate: Vova is off") || log.contains("AppDelegate: Keyboard monitoring started") ||
           log.contains("AppDelegate: Failed to start keyboard monitoring") ||
           log.contains("AppDelegate: Input Monitoring permission not granted");
}

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QProcessEnvironment environmentFor(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    QDir().mkpath(home + QStringLiteral("/run"));
    QFile::setPermissions(home + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    // Vova on, so that launch ends with the hotkey armed (TOBREL_BENCH_VOVA=0 measures it switched off).
    QDir().mkpath(home + QStringLiteral("/.config/Tobrel"));
    QFile defaults(home + QStringLiteral("/.config/Tobrel/defaults.json"));
    if (defaults.open(QIODevice::WriteOnly))
        defaults.write(qEnvironmentVariable("TOBREL_BENCH_VOVA") == QLatin1String("0")
                           ? "{\"com.tobrel.enabled\": false}"
                           : "{\"com.tobrel.enabled\": true}");
    return env;
}

// The time of the first log line holding `message`, in milliseconds since the epoch; -1 when there is none.
qint64 loggedAt(const QString &home, const QByteArray &message)
{
    QFile file(home + QStringLiteral("/.local/share/Tobrel/app.log"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.contains(message) || !line.startsWith('['))
            continue;
        const QDateTime time = QDateTime::fromString(QString::fromLatin1(line.mid(1, 23)),
                                                     QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        return time.isValid() ? time.toMSecsSinceEpoch() : -1;
    }
    return -1;
}

int mappedLibraries(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    QSet<QByteArray> libraries;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QByteArray path = line.mid(line.indexOf('/'));
        if (line.contains('/') && path.contains(".so"))
            libraries.insert(path);
    }
    return int(libraries.size());
}

struct Launch {
    double seconds = -1;
    qint64 rssKiB = -1;
    int libraries = -1;
    double toSequenceMs = -1;
    double sequenceMs = -1;
};

// Returns seconds to ready, or a negative number when the application did not get there.
double launchOnce(const QString &home, Launch *measured)
{
    QFile::remove(home + QStringLiteral("/.local/share/Tobrel/app.log"));
    QProcess process;
    process.setProcessEnvironment(environmentFor(home));
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
    process.start(kBinary, {});
    if (!process.waitForStarted())
        return -1;
    auto giveUp = [&process] {
        process.kill();
        process.waitForFinished(5000);
        return -1.0;
    };
    while (!isReady(home)) {
        if (clock.elapsed() > 20000 || process.state() != QProcess::Running)
            return giveUp();
        QThread::usleep(500);
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (measured) {
        const qint64 readyAt = startedAt + qint64(seconds * 1000);
        const qint64 sequenceAt = loggedAt(home, "AppDelegate: Application did finish launching");
        measured->toSequenceMs = sequenceAt < 0 ? -1 : double(sequenceAt - startedAt);
        measured->sequenceMs = sequenceAt < 0 ? -1 : double(readyAt - sequenceAt);
        QThread::msleep(1000);
        measured->rssKiB = residentKiB(process.processId());
        measured->libraries = mappedLibraries(process.processId());
    }
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    return seconds;
}

void BM_LaunchToReady(benchmark::State &state)
{
    QTemporaryDir home;
    launchOnce(home.path(), nullptr); // the first run makes the folders
    Launch last;
    double toSequence = 0;
    double sequence = 0;
    int runs = 0;
    for (auto _ : state) {
        const double seconds = launchOnce(home.path(), &last);
        if (seconds < 0) {
            state.SkipWithError("the application did not become ready (is DISPLAY set?)");
            return;
        }
        state.SetIterationTime(seconds);
        toSequence += last.toSequenceMs;
        sequence += last.sequenceMs;
        ++runs;
    }
    state.counters["rss_MiB"] = double(last.rssKiB) / 1024.0;
    state.counters["libraries"] = last.libraries;
    state.counters["exec_to_sequence_ms"] = runs ? toSequence / runs : -1;
    state.counters["sequence_to_ready_ms"] = runs ? sequence / runs : -1;
}
BENCHMARK(BM_LaunchToReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LaunchTreeAfter30s(benchmark::State &state)
{
    QTemporaryDir home;
    launchOnce(home.path(), nullptr); // the first run makes the folders
    QList<double> tree, proportional, program;
    for (auto _ : state) {
        QFile::remove(home.path() + QStringLiteral("/.local/share/Tobrel/app.log"));
        QProcess process;
        process.setProcessEnvironment(environmentFor(home.path()));
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        process.start(kBinary, {});
        if (!process.waitForStarted()) {
            state.SkipWithError("the application did not start");
            return;
        }
        while (clock.elapsed() < 30000 && process.state() == QProcess::Running)
            QThread::msleep(50);
        if (process.state() != QProcess::Running) {
            state.SkipWithError("the application ended before 30 s");
            return;
        }
        const qint64 pid = process.processId();
        tree.append(BenchProcess::treeResidentMiB(pid));
        double shares = std::max(0.0, BenchProcess::proportionalMiB(pid));
        const QHash<qint64, QByteArray> below = BenchProcess::descendants(pid);
        for (auto it = below.constBegin(); it != below.constEnd(); ++it)
            shares += std::max(0.0, BenchProcess::proportionalMiB(it.key()));
        proportional.append(shares);
        program.append(BenchProcess::residentMiB(QString::number(pid)));
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
    }
    state.counters["launch_tree_mib_30s"] = median(tree);
    state.counters["launch_tree_pss_mib_30s"] = median(proportional);
    state.counters["launch_program_mib_30s"] = median(program);
    if (const double load = loadAverage(); load >= 0)
        state.counters["load_after"] = load;
}
BENCHMARK(BM_LaunchTreeAfter30s)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
