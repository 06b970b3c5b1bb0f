#include "InstanceSocketChurn.h"

#include <QDataStream>
#include <QFile>

#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace InstanceSocketChurn {

QByteArray unfinishedMessage()
{
    constexpr quint32 largest = 256 * 1024;
    QByteArray message = "TOBREL1";
    {
        QDataStream stream(&message, QIODevice::Append);
        stream << largest;
    }
    return message + QByteArray(largest - 1, 'x');
}

pid_t start(const QByteArray &path, const QByteArray &message, int connections, int heldAtOnce)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (heldAtOnce <= 0 || size_t(path.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // Allocated before the fork: the child uses system calls only (the parent has threads).
    std::vector<int> open(size_t(heldAtOnce), -1);
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    ::alarm(120);
    for (int i = 0; i < connections; ++i) {
        int &slot = open[size_t(i % heldAtOnce)];
        if (slot >= 0)
            ::close(slot);
        slot = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (slot < 0 || ::connect(slot, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(2);
        ::fcntl(slot, F_SETFL, O_NONBLOCK);
        for (qsizetype sent = 0; sent < message.size();) {
            const ssize_t n = ::write(slot, message.constData() + sent, size_t(message.size() - sent));
            if (n <= 0)
                break;
            sent += n;
        }
    }
    ::_exit(0);
}

double residentMiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace InstanceSocketChurn
