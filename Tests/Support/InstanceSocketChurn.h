#pragma once

#include <QByteArray>

#include <sys/types.h>

// What the instance socket's memory checks share: a client that churns connections from a child process (so only
// the server's memory is the caller's), and this process's resident memory.
namespace InstanceSocketChurn {

// The largest message the instance socket accepts, announced whole and sent but for its last byte.
QByteArray unfinishedMessage();

// Forks a client that opens `connections` connections to the Unix socket at `path`, at most `heldAtOnce` open (the
// oldest closed for each new one), and writes to each as much of `message` as the kernel takes at once. The child
// exits 0 when every connection was made, 2 when one could not be. Returns its pid, or -1.
pid_t start(const QByteArray &path, const QByteArray &message, int connections, int heldAtOnce);

// This process's resident memory ("VmRSS:") or its peak since resetPeak() ("VmHWM:"), in MiB; -1 when unknown.
double residentMiB(const char *field = "VmRSS:");
void resetPeak();

} // namespace InstanceSocketChurn
