#pragma once

#include <QByteArray>
#include <QFile>
#include <QDir>
#include <QHash>
#include <QProcess>
#include <QString>
#include <QThread>

#include <algorithm>

#include <unistd.h>

// What the benchmarks read of and set up in their own process.
namespace BenchProcess {

// The resident set of a process ("self" or a pid) in MiB; -1 when it cannot be read.
inline double residentMiB(const QString &pid = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// The peak resident set of a process ("self" or a pid) in MiB (since it started, or since 5 was written to its
// clear_refs); -1 when it cannot be read.
inline double peakResidentMiB(const QString &pid = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// A process's proportional share of the memory it maps (Pss, shared pages divided among their users) in MiB; -1
// when it cannot be read.
inline double proportionalMiB(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : rollup.readAll().split('\n'))
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// The processes below `root` (children, their children, …), each with its command name.
inline QHash<qint64, QByteArray> descendants(qint64 root)
{
    QHash<qint64, qint64> parents;
    QHash<qint64, QByteArray> names;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name may hold spaces and parentheses, so read from the last ')'.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        names.insert(pid, line.mid(open + 1, close - open - 1));
        parents.insert(pid, line.mid(close + 2).split(' ').value(1).toLongLong());
    }
    QHash<qint64, QByteArray> found;
    for (auto it = parents.constBegin(); it != parents.constEnd(); ++it) {
        qint64 at = it.value();
        for (int depth = 0; depth < 16 && at > 1 && at != root; ++depth)
            at = parents.value(at);
        if (at == root)
            found.insert(it.key(), names.value(it.key()));
    }
    return found;
}

// The web engine's processes below `root` (zygotes, GPU and renderer processes): their proportional share in MiB
// all together (0 when there are none).
inline double webProcessesMiB(qint64 root)
{
    double total = 0;
    const QHash<qint64, QByteArray> below = descendants(root);
    for (auto it = below.constBegin(); it != below.constEnd(); ++it)
        if (it.value().startsWith("QtWebEngine"))
            total += std::max(0.0, proportionalMiB(it.key()));
    return total;
}

// The resident set of `root` and every process below it, in MiB.
inline double treeResidentMiB(qint64 root)
{
    double total = std::max(0.0, residentMiB(QString::number(root)));
    const QHash<qint64, QByteArray> below = descendants(root);
    for (auto it = below.constBegin(); it != below.constEnd(); ++it)
        total += std::max(0.0, residentMiB(QString::number(it.key())));
    return total;
}

// `stress-ng --cpu` with `workers` workers (twice the processor count unless given), for as long as it lives: the
// busy machine a measure is taken beside.
class Stress {
public:
    bool start(int workers = 2 * QThread::idealThreadCount())
    {
        m_process.start(QStringLiteral("stress-ng"),
                        {QStringLiteral("--cpu"), QString::number(workers), QStringLiteral("--timeout"),
                         QStringLiteral("900s"), QStringLiteral("--quiet")});
        if (!m_process.waitForStarted(5000))
            return false;
        QThread::sleep(2); // its workers are all running
        return true;
    }
    ~Stress()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
};

} // namespace BenchProcess
