#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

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

} // namespace BenchProcess
