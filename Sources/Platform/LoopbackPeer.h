#pragma once

#include <QByteArray>
#include <QHostAddress>

#include <optional>

// Who is at the other end of a loopback TCP connection. The peer's socket is the one whose local end is our
// connection's remote end and whose remote end is our local end; the kernel is asked for that one socket (a socket
// diagnostics query over netlink, a hash lookup whatever the number of sockets on the machine). Only a kernel without
// that query makes it search its whole tables in /proc/net/tcp and /proc/net/tcp6. Call from any thread.
namespace LoopbackPeer {

// The user id owning the peer's socket of the connection from `peer` to `local`; nothing when the kernel knows no
// such live socket (the peer has already closed it, or it is not on this machine).
std::optional<unsigned> owner(const QHostAddress &peer, quint16 peerPort, const QHostAddress &local, quint16 localPort);

// The same for the connected TCP socket `descriptor`: the owner of its other end.
std::optional<unsigned> ownerOf(int descriptor);

// The same search in the text of a /proc/net/tcp or /proc/net/tcp6 table.
std::optional<unsigned> ownerIn(const QByteArray &table, const QHostAddress &peer, quint16 peerPort,
    const QHostAddress &local, quint16 localPort);

} // namespace LoopbackPeer
