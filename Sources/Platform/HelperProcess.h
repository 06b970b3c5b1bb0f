#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Starts one of the program's helper processes (tobrel-still, tobrel-ocr, tobrel-picture, tobrel-colour): the
// helper's standard input and output are one end of a socket pair, the program keeps the other; its address space
// can be limited before it is sent anything. Every helper is killed by the kernel when the program ends, however it
// ends (a parent-death signal). The helpers' message formats are their own (HelperStream.h reads and writes them
// whole). Any thread.
namespace HelperProcess {

struct Started {
    qint64 pid = 0;
    // The program's end of the socket pair (close-on-exec); the caller closes it.
    int socket = -1;
};

struct Failure {
    QString reason;
};

// Starts `program` with `arguments`, with at most `addressSpaceBytes` of address space when one is given (ignored in
// an AddressSanitizer build, whose shadow memory alone reserves terabytes; such builds run only under test). A
// helper whose limit cannot be set is killed: unlimited, a hostile input could take the machine's memory.
std::optional<Started> start(const QString &program, const QStringList &arguments = {},
    std::optional<qint64> addressSpaceBytes = std::nullopt, Failure *failure = nullptr);

// Kills the helper and reaps it (it dies at once: SIGKILL cannot be held off).
void kill(qint64 pid);

// Ends helpers that are doing no job and closes the program's ends of their sockets. A sanitized build lets each end
// by itself at the end of its input (10 s at most, then it is killed), so that the leak check it runs on its way out
// does run (Platform/LeakCheck.h): a killed helper is never checked. Elsewhere they are killed at once.
void endIdle(const std::vector<Started> &helpers);

} // namespace HelperProcess
