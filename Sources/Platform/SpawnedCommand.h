#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Runs a short external command to its end and collects what it printed. The child is started without copying
// the program's address space (posix_spawn): a fork of a program holding a long selection copies its page tables
// and stalls every other thread of the program while it does, and a file-name search starts dozens of commands.
// The command runs in a process group of its own, with its standard input empty; when its time runs out or
// `stop` says so, the whole group is ended. Any thread; blocks the calling one.
namespace SpawnedCommand {

struct Result {
    bool started = false;
    // Ended by itself (not stopped); then `exitCode` or, if a signal ended it, `signalled`.
    bool finished = false;
    bool signalled = false;
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
    // Why it did not start.
    QString failure;
};

// `environment` holds "NAME=value" entries that replace or add to the program's own environment. `niceness` lowers
// the command's scheduling priority by that much (0: the program's own), so that many commands at once leave the
// program's windows their share of the processors. With `processorTimeoutMs` above 0 the command is also stopped once
// it has used that much processor time (its own and that of the children it has waited for): a limit that means the
// same on a busy machine as on a quiet one, while `timeoutMs` on the wall catches a command that hangs idle.
// `waited`, when given, hears at each look how long (ms) the command has so far waited for a processor.
Result run(const QString &program, const QStringList &arguments, const QStringList &environment, int timeoutMs,
           const std::function<bool()> &stop = {}, int niceness = 0, int processorTimeoutMs = 0,
           const std::function<void(qint64)> &waited = {});

// The processor time a process has used, its own and that of the children it has waited for, in milliseconds;
// -1 when it cannot be read (the process is gone).
qint64 processorTimeMs(qint64 pid);
// How long a process has waited, ready to run, for a processor, in milliseconds; -1 when it cannot be read.
qint64 processorWaitMs(qint64 pid);

} // namespace SpawnedCommand
