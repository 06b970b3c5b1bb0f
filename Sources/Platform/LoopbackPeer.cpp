#include "Platform/LoopbackPeer.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace LoopbackPeer {
namespace {

// An address as the kernel prints it: the address's 32-bit words in hex, each in the machine's byte order, then
// ":" and the port in hex.
struct Endpoint {
    QHostAddress address;
    quint16 port = 0;
};

std::optional<Endpoint> parseEndpoint(const QByteArray &text)
{
    const qsizetype colon = text.indexOf(':');
    if (colon != 8 && colon != 32)
        return std::nullopt;
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok, 16);
    if (!ok || port > 0xffff)
        return std::nullopt;
    quint8 bytes[16] = {};
    for (qsizetype word = 0; word < colon / 8; ++word) {
        const quint32 value = text.mid(word * 8, 8).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        std::memcpy(bytes + word * 4, &value, 4);
    }
    Endpoint endpoint;
    endpoint.port = quint16(port);
    if (colon == 8) {
        quint32 network = 0;
        std::memcpy(&network, bytes, 4);
        endpoint.address = QHostAddress(qFromBigEndian(network));
    } else {
        endpoint.address = QHostAddress(bytes);
    }
    return endpoint;
}

bool same(const Endpoint &endpoint, const QHostAddress &address, quint16 port)
{
    return endpoint.port == port && endpoint.address.isEqual(address, QHostAddress::ConvertV4MappedToIPv4);
}

QByteArray readTable(const char *path)
{
    // A proc table reports size 0: readAll() reads on to its end.
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

std::optional<unsigned> ownerIn(const QByteArray &table, const QHostAddress &peer, quint16 peerPort,
    const QHostAddress &local, quint16 localPort)
{
    // "sl local rem st tx:rx tr:when retrnsmt uid timeout inode …"
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A socket in TIME_WAIT has no owner left (the kernel lists 0) and may share its ends with a live one.
        if (fields.size() < 8 || fields[3] == "06")
            continue;
        const std::optional<Endpoint> from = parseEndpoint(fields[1]);
        const std::optional<Endpoint> to = parseEndpoint(fields[2]);
        if (!from || !to || !same(*from, peer, peerPort) || !same(*to, local, localPort))
            continue;
        bool ok = false;
        const uint uid = fields[7].toUInt(&ok);
        if (ok)
            return uid;
    }
    return std::nullopt;
}

std::optional<unsigned> owner(const QHostAddress &peer, quint16 peerPort, const QHostAddress &local, quint16 localPort)
{
    // A peer that connected to an IPv4 address may still be an IPv6 socket (a mapped address), listed in tcp6.
    for (const char *path : {"/proc/net/tcp", "/proc/net/tcp6"})
        if (const std::optional<unsigned> uid = ownerIn(readTable(path), peer, peerPort, local, localPort))
            return uid;
    return std::nullopt;
}

} // namespace LoopbackPeer
