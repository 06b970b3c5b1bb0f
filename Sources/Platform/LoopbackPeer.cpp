#include "Platform/LoopbackPeer.h"

#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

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

// One end of a connection as the kernel's socket diagnostics take it: an IPv4 address in its first 4 bytes, or an
// IPv6 one in all 16, in network byte order.
struct Address {
    int family = AF_INET;
    quint8 bytes[16] = {};
    quint16 port = 0; // host byte order
};

std::optional<Address> address(const QHostAddress &host, quint16 port)
{
    Address result;
    result.port = port;
    bool ipv4 = false;
    const quint32 value = host.toIPv4Address(&ipv4); // mapped IPv6 addresses too
    if (ipv4) {
        const quint32 network = qToBigEndian(value);
        std::memcpy(result.bytes, &network, 4);
        return result;
    }
    if (host.protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    result.family = AF_INET6;
    const Q_IPV6ADDR bytes = host.toIPv6Address();
    std::memcpy(result.bytes, bytes.c, 16);
    return result;
}

std::optional<Address> address(const sockaddr_storage &storage)
{
    if (storage.ss_family == AF_INET) {
        const auto &in = reinterpret_cast<const sockaddr_in &>(storage);
        Address result;
        result.port = ntohs(in.sin_port);
        std::memcpy(result.bytes, &in.sin_addr, 4);
        return result;
    }
    if (storage.ss_family != AF_INET6)
        return std::nullopt;
    const auto &in6 = reinterpret_cast<const sockaddr_in6 &>(storage);
    Address result;
    result.port = ntohs(in6.sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
        std::memcpy(result.bytes, in6.sin6_addr.s6_addr + 12, 4);
    } else {
        result.family = AF_INET6;
        std::memcpy(result.bytes, &in6.sin6_addr, 16);
    }
    return result;
}

QHostAddress hostAddress(const Address &address)
{
    if (address.family == AF_INET6)
        return QHostAddress(address.bytes);
    quint32 network = 0;
    std::memcpy(&network, address.bytes, 4);
    return QHostAddress(qFromBigEndian(network));
}

struct KernelAnswer {
    enum class Kind { found, absent, unavailable } kind = Kind::unavailable;
    unsigned uid = 0;
};

// Asks the kernel for the one TCP socket whose own end is `from` and whose other end is `to`. The lookup is the
// one the kernel makes for an arriving packet, so a socket with an IPv4-mapped address answers for IPv4.
KernelAnswer askKernel(const Address &from, const Address &to)
{
    KernelAnswer answer;
    if (from.family != to.family)
        return answer;
    // One socket per asking thread, kept for its next question: a listener asks once per connection.
    thread_local struct DiagnosticsSocket {
        int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
        ~DiagnosticsSocket()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } diagnostics;
    const int fd = diagnostics.fd;
    if (fd < 0)
        return answer;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message {};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = quint8(from.family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    message.request.id.idiag_sport = htons(from.port);
    message.request.id.idiag_dport = htons(to.port);
    std::memcpy(message.request.id.idiag_src, from.bytes, 16);
    std::memcpy(message.request.id.idiag_dst, to.bytes, 16);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    alignas(nlmsghdr) char buffer[8192];
    ssize_t received = -1;
    if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel)
        == ssize_t(sizeof message)) {
        do
            received = ::recv(fd, buffer, sizeof buffer, 0);
        while (received < 0 && errno == EINTR);
    }
    if (received <= 0)
        return answer;
    const auto *header = reinterpret_cast<const nlmsghdr *>(buffer);
    int length = int(received);
    for (; NLMSG_OK(header, length); header = NLMSG_NEXT(header, length)) {
        if (header->nlmsg_type == NLMSG_ERROR) {
            const auto *error = static_cast<const nlmsgerr *>(NLMSG_DATA(header));
            if (header->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && error->error == -ENOENT)
                answer.kind = KernelAnswer::Kind::absent;
            return answer;
        }
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            continue;
        const auto *socket = static_cast<const inet_diag_msg *>(NLMSG_DATA(header));
        // A socket in TIME_WAIT has no owner left (the kernel answers 0): its peer has closed.
        if (socket->idiag_state == TCP_TIME_WAIT) {
            answer.kind = KernelAnswer::Kind::absent;
        } else {
            answer.kind = KernelAnswer::Kind::found;
            answer.uid = socket->idiag_uid;
        }
        return answer;
    }
    return answer;
}

// Whether the kernel answers socket queries for TCP at all: without its TCP diagnostics module it answers every
// query "no such socket", which must not read as "the peer has gone". Asked once, of a listening socket of our own.
bool kernelAnswersForTcp()
{
    static std::once_flag once;
    static bool answers = false;
    std::call_once(once, [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        sockaddr_in own {};
        own.sin_family = AF_INET;
        own.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof own;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&own), sizeof own) == 0 && ::listen(fd, 1) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr *>(&own), &length) == 0) {
            Address listening;
            listening.port = ntohs(own.sin_port);
            std::memcpy(listening.bytes, &own.sin_addr, 4);
            answers = askKernel(listening, Address()).kind == KernelAnswer::Kind::found;
        }
        ::close(fd);
    });
    return answers;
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

namespace {

std::optional<unsigned> ownerOfSocket(const Address &peer, const Address &local)
{
    const KernelAnswer answer = askKernel(peer, local);
    if (answer.kind == KernelAnswer::Kind::found)
        return answer.uid;
    if (answer.kind == KernelAnswer::Kind::absent && kernelAnswersForTcp())
        return std::nullopt;
    // A peer that connected to an IPv4 address may still be an IPv6 socket (a mapped address), listed in tcp6.
    for (const char *path : {"/proc/net/tcp", "/proc/net/tcp6"})
        if (const std::optional<unsigned> uid
            = ownerIn(readTable(path), hostAddress(peer), peer.port, hostAddress(local), local.port))
            return uid;
    return std::nullopt;
}

} // namespace

std::optional<unsigned> owner(const QHostAddress &peer, quint16 peerPort, const QHostAddress &local, quint16 localPort)
{
    const std::optional<Address> from = address(peer, peerPort);
    const std::optional<Address> to = address(local, localPort);
    if (!from || !to)
        return std::nullopt;
    return ownerOfSocket(*from, *to);
}

std::optional<unsigned> ownerOf(int descriptor)
{
    sockaddr_storage peer {};
    sockaddr_storage local {};
    socklen_t peerLength = sizeof peer;
    socklen_t localLength = sizeof local;
    if (::getpeername(descriptor, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0
        || ::getsockname(descriptor, reinterpret_cast<sockaddr *>(&local), &localLength) != 0)
        return std::nullopt;
    const std::optional<Address> from = address(peer);
    const std::optional<Address> to = address(local);
    if (!from || !to)
        return std::nullopt;
    return ownerOfSocket(*from, *to);
}

} // namespace LoopbackPeer
