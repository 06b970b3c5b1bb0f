#pragma once

#include <QList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// How long a program's main thread held up its answers, read from outside: a _NET_WM_PING kept in flight to one of
// its windows (Qt answers it on the main thread), beside a probe of the display server itself, whose own busy spans
// are taken out of each ping's wait (while it copies a large property no program can answer anything).
namespace BenchMainThread {

using Clock = std::chrono::steady_clock;

using Span = std::pair<Clock::time_point, Clock::time_point>;

inline double spanMs(const Span &span)
{
    return std::chrono::duration<double, std::milli>(span.second - span.first).count();
}

// A thread of its own, stopped and joined by stop() or at destruction; the spans it kept are read after stop().
class SpanRecorder {
public:
    virtual ~SpanRecorder() = default;
    void stop()
    {
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
        }
    }
    QList<Span> spans() const { return m_spans; }
    double longestMs() const
    {
        double longest = 0;
        for (const Span &span : m_spans)
            longest = std::max(longest, spanMs(span));
        return longest;
    }

protected:
    std::atomic_bool m_stop = false;
    QList<Span> m_spans;
    std::thread m_thread;
};

// On an X connection of its own, asks the display server for a round trip about every millisecond and keeps the
// spans in which it took longer than a few milliseconds to answer.
class DisplayServerProbe : public SpanRecorder {
public:
    DisplayServerProbe()
    {
        m_thread = std::thread([this] {
            Display *display = XOpenDisplay(nullptr);
            if (!display)
                return;
            while (!m_stop) {
                const Clock::time_point sent = Clock::now();
                XSync(display, False);
                const Clock::time_point answered = Clock::now();
                if (answered - sent > std::chrono::milliseconds(4))
                    m_spans.append({sent, answered});
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            XCloseDisplay(display);
        });
    }
    ~DisplayServerProbe() override { stop(); }
};

// How long a ping waited for reasons of the program's own: its wait without the spans in which the display server
// answered nobody.
inline double ownWaitMs(const Span &wait, const QList<Span> &serverBusy)
{
    double busyMs = 0;
    for (const Span &busy : serverBusy) {
        const Clock::time_point from = std::max(wait.first, busy.first);
        const Clock::time_point to = std::min(wait.second, busy.second);
        if (to > from)
            busyMs += spanMs({from, to});
    }
    return std::max(0.0, spanMs(wait) - busyMs);
}

// On a thread and an X connection of its own (this benchmark's main thread is busy serving the selection), keeps
// one _NET_WM_PING at a time in flight to a window of the program and keeps each one's wait for its answer.
class Pinger : public SpanRecorder {
public:
    explicit Pinger(unsigned long window)
    {
        m_thread = std::thread([this, window] { run(window); });
    }
    ~Pinger() override { stop(); }

private:
    void run(unsigned long window)
    {
        Display *display = XOpenDisplay(nullptr);
        if (!display)
            return;
        const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
        const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
        // Answers come back to the root window.
        XSelectInput(display, DefaultRootWindow(display), StructureNotifyMask | SubstructureNotifyMask);
        long sequence = 0;
        while (!m_stop) {
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = long(ping);
            event.xclient.data.l[1] = ++sequence;
            event.xclient.data.l[2] = long(window);
            XSendEvent(display, window, False, NoEventMask, &event);
            XFlush(display);
            const Clock::time_point sent = Clock::now();
            bool answered = false;
            while (!answered && !m_stop) {
                while (!answered && XPending(display) > 0) {
                    XNextEvent(display, &event);
                    answered = event.type == ClientMessage && event.xclient.message_type == protocols &&
                               Atom(event.xclient.data.l[0]) == ping && event.xclient.data.l[1] == sequence;
                }
                if (!answered) {
                    pollfd fd {ConnectionNumber(display), POLLIN, 0};
                    ::poll(&fd, 1, 2);
                }
            }
            // A ping still unanswered at the stop counts for as long as it waited.
            m_spans.append({sent, Clock::now()});
        }
        XCloseDisplay(display);
    }
};

// The longest time the program's own main thread held a ping up while both ran.
inline double longestOwnWaitMs(const Pinger &pinger, const DisplayServerProbe &server)
{
    double longest = 0;
    for (const Span &wait : pinger.spans())
        longest = std::max(longest, ownWaitMs(wait, server.spans()));
    return longest;
}

} // namespace BenchMainThread
