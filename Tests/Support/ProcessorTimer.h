#pragma once

#include <QtGlobal>

#include <time.h>

// The processor time the calling thread has used since the timer was made, in milliseconds. A test bounding how
// long some work takes (that a long input does not make it slow beyond reason) bounds this rather than the wall
// clock: it stays the same when the machine is busy with other work, so the bound never fails by load alone. Read it
// on the thread that made it, and only for work that runs on that thread.
class ProcessorTimer {
public:
    ProcessorTimer()
        : m_start(now())
    {
    }

    qint64 elapsed() const { return (now() - m_start) / 1000000; }

private:
    static qint64 now()
    {
        timespec time {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
    }

    qint64 m_start;
};
