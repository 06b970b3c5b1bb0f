#include "Platform/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A client socket made by hand: an IPv4 one, or an IPv6 one reaching the IPv4 server through a mapped address
// (the kernel lists that one in tcp6).
int connectTo(quint16 port, bool mappedIPv6)
{
    if (!mappedIPv6) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 ? fd : -1;
    }
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    int off = 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 address {};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &address.sin6_addr);
    return ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 ? fd : -1;
}

} // namespace

TEST(LoopbackPeerTest, FindsTheOwnerOfTheClientEndOfALoopbackConnection)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    for (const bool mapped : {false, true}) {
        SCOPED_TRACE(mapped ? "IPv6 client through a mapped address" : "IPv4 client");
        const int fd = connectTo(server.serverPort(), mapped);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(server.waitForNewConnection(3000));
        std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
        ASSERT_TRUE(accepted);
        EXPECT_EQ(LoopbackPeer::owner(accepted->peerAddress(), accepted->peerPort(), accepted->localAddress(),
                      accepted->localPort()),
            std::optional<unsigned>(::geteuid()));
        EXPECT_EQ(LoopbackPeer::ownerOf(int(accepted->socketDescriptor())), std::optional<unsigned>(::geteuid()));
        // Our own end of the connection is not the peer's: swapped ends or another port find nothing.
        EXPECT_EQ(LoopbackPeer::owner(accepted->peerAddress(), quint16(accepted->peerPort() + 1),
                      accepted->localAddress(), accepted->localPort()),
            std::nullopt);
        ::close(fd);
    }
}

TEST(LoopbackPeerTest, ReadsTheKernelsTableFormat)
{
    // Two lines as /proc/net/tcp prints them: the server's end owned by 1000, the client's by 65534; a TIME_WAIT
    // line with the client's ends comes first and lists no owner.
    const QByteArray table
        = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
          "   0: 0100007F:D431 0100007F:1F90 06 00000000:00000000 03:00001770 00000000     0        0 0 3 0\n"
          "   1: 0100007F:1F90 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000        0 51 1 0\n"
          "   2: 0100007F:D431 0100007F:1F90 01 00000000:00000000 00:00000000 00000000 65534        0 52 1 0\n";
    const QHostAddress loopback(QHostAddress::LocalHost);
    EXPECT_EQ(LoopbackPeer::ownerIn(table, loopback, 0xD431, loopback, 0x1F90), std::optional<unsigned>(65534));
    EXPECT_EQ(LoopbackPeer::ownerIn(table, loopback, 0x1F90, loopback, 0xD431), std::optional<unsigned>(1000));
    EXPECT_EQ(LoopbackPeer::ownerIn(table, QHostAddress(QStringLiteral("127.0.0.2")), 0xD431, loopback, 0x1F90),
        std::nullopt);
    EXPECT_EQ(LoopbackPeer::ownerIn("garbage\n\n   0: 0100007F\n", loopback, 0xD431, loopback, 0x1F90), std::nullopt);
}
