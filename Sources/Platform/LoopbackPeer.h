#pragma once

#include <QByteArray>
#include <QHostAddress>

#include <optional>

// Who is at the other end of a loopback TCP connection. The kernel lists every TCP socket with its owner in
// /proc/net/tcp and /proc/net/tcp6; the peer's socket is the one whose local end is our connection's remote end and
// whose remote end is our local end. Call from any thread.
namespace LoopbackPeer {

// The user id owning the peer's socket of the connection from `peer` to `local`; nothing when the kernel lists no
// such socket (the peer has already closed it, or it is not on this machine).
std::optional<unsigned> owner(const QHostAddress &peer, quint16 peerPort, const QHostAddress &local, quint16 localPort);

// The same search in the text of a /proc/net/tcp or /proc/net/tcp6 table.
std::optional<unsigned> ownerIn(const QByteArray &table, const QHostAddress &peer, quint16 peerPort,
    const QHostAddress &local, quint16 localPort);

} // namespace LoopbackPeer
