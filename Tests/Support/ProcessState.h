#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Whether the process `pid` is gone or only a zombie (or dying) waiting to be reaped.
inline bool processHasEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state follows the name, which may itself hold parentheses.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z" || line.mid(close + 2, 1) == "X";
}
