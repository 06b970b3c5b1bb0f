#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <thread>

// A TCP server on 127.0.0.1 that only this user's processes get through. A thread of its own takes every connection
// as it arrives and asks the kernel who owns the other end: another user's is reset at once and never reaches the
// owner; this user's is handed over as a descriptor. So what another user sends costs whoever serves nothing, and a
// connection of this user waits at most behind the few microseconds each refusal takes. Make one, set nothing else,
// call listen(); the destructor stops the thread (promptly: it only waits for the current check) and closes the
// listening socket. Any thread.
class LoopbackListener {
public:
    // Runs on the listener's thread with a connected, non-blocking socket that now belongs to the callee.
    using Accepted = std::function<void(int descriptor)>;

    explicit LoopbackListener(Accepted accepted);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener &) = delete;
    LoopbackListener &operator=(const LoopbackListener &) = delete;

    // Listens on a free port of 127.0.0.1 and starts taking connections. False when the socket cannot be made.
    bool listen();
    quint16 port() const { return m_port; }
    // Connections of other users reset so far.
    quint64 refused() const { return m_refused.load(); }

private:
    void run();

    Accepted m_accepted;
    int m_listening = -1;
    int m_wake = -1;
    quint16 m_port = 0;
    std::atomic<quint64> m_refused {0};
    std::thread m_thread;
};
