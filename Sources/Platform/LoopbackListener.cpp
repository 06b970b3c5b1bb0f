#include "Platform/LoopbackListener.h"

#include "Platform/LoopbackPeer.h"

#include <cerrno>

#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

LoopbackListener::LoopbackListener(Accepted accepted)
    : m_accepted(std::move(accepted))
{
}

LoopbackListener::~LoopbackListener()
{
    if (m_thread.joinable()) {
        const quint64 one = 1;
        (void)!::write(m_wake, &one, sizeof one);
        m_thread.join();
    }
    if (m_wake >= 0)
        ::close(m_wake);
    if (m_listening >= 0)
        ::close(m_listening);
}

bool LoopbackListener::listen()
{
    if (m_listening >= 0)
        return true;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The longest queue the kernel allows: a flood fills it slower than this thread empties it, and a full queue
    // would drop the owner's connection attempt, which the client repeats only a second later.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        return false;
    }
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) {
        ::close(fd);
        return false;
    }
    m_listening = fd;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
    return true;
}

void LoopbackListener::run()
{
    ::pthread_setname_np(::pthread_self(), "tobrel-loopback");
    const unsigned self = ::geteuid();
    constexpr int batchSize = 256;
    for (;;) {
        pollfd watched[2] = {{m_listening, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0 && errno != EINTR)
            return;
        if (watched[1].revents)
            return;
        for (;;) {
            // Everything waiting is taken first and judged next; this user's connections are handed over at once
            // and another user's reset only after them, so the owner's never wait for those resets (on loopback a
            // reset runs the peer's side too, on this thread).
            int batch[batchSize];
            int taken = 0;
            bool outOfDescriptors = false;
            while (taken < batchSize) {
                const int connection = ::accept4(m_listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (connection < 0) {
                    outOfDescriptors = errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM;
                    break;
                }
                batch[taken++] = connection;
            }
            int strangers = 0;
            for (int i = 0; i < taken; ++i) {
                // A peer the kernel no longer knows has closed already; serving it costs nothing.
                const std::optional<unsigned> owner = LoopbackPeer::ownerOf(batch[i]);
                if (owner && *owner != self)
                    batch[strangers++] = batch[i];
                else
                    m_accepted(batch[i]);
            }
            for (int i = 0; i < strangers; ++i) {
                // A reset, not a close: nothing lingers on this side for another user's connection.
                const linger reset {1, 0};
                ::setsockopt(batch[i], SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                ::close(batch[i]);
            }
            m_refused += quint64(strangers);
            if (outOfDescriptors) {
                // The queue stays as it is until some descriptors are closed: try again shortly rather than spin
                // on a socket that stays readable.
                pollfd wake {m_wake, POLLIN, 0};
                if (::poll(&wake, 1, 20) > 0)
                    return;
            }
            if (taken < batchSize)
                break;
        }
    }
}
