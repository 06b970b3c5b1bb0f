#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

// A few warm processes of one helper program (HelperProcess), each doing one job at a time within bounds the
// kernel keeps: its address space, set when it starts, and its processor time for the job (RLIMIT_CPU set to what
// it has used so far plus the job's share before each job; past it the kernel kills it). A wall allowance, kept by
// the job's own reads and writes, guards a helper that waits instead of working. A helper that dies, passes a bound
// or breaks off is reaped, and the next job starts another. What a job sends and reads is the caller's; the pool
// knows nothing of it. Thread-safe; run() blocks: call it off the main thread.
class BoundedHelperPool {
public:
    using Clock = std::chrono::steady_clock;

    struct Bounds {
        // The address space a helper may map; 0 for none (an AddressSanitizer build ignores it: HelperProcess).
        qint64 addressSpaceBytes = 0;
        // Processor time one job may take, the helper's own start-up included when the job starts it. The kernel
        // counts whole seconds of the process's time, so a job gets between this less one second and this.
        int processorMilliseconds = 3000;
        // Wall time one job may take, waiting for a free helper included: only a guard, set well above the
        // processor share so that a busy machine slows a job without ending it.
        int wallMilliseconds = 20000;
        // Jobs at once (one helper each); later ones wait their turn within their wall allowance.
        int processes = 2;
        // Helpers kept warm between jobs; any more are ended when their job is done.
        int keptIdle = 1;
        // The exit status with which a helper says it ran out of the address space it was allowed (a bound of
        // ours, like the processor's); -1 when the helper has none.
        int outOfMemoryStatus = -1;
    };

    // How one job differs from the pool's bounds: a job the user waits for (the picture on screen) goes before
    // every other waiting job and may take one helper more than `processes`, so it never waits behind a queue of
    // others; its processor and wall allowances may be its own.
    struct Job {
        bool urgent = false;
        int processorMilliseconds = 0; // 0: the pool's
        int wallMilliseconds = 0;      // 0: the pool's
    };

    enum class Outcome {
        done,      // the exchange finished
        failed,    // the helper broke off, crashed, was killed from outside or sent what the exchange did not take: it
                   // was ended
        overBound, // the helper passed its processor time, its memory (outOfMemoryStatus) or the wall allowance:
                   // it was ended
        noHelper,  // no helper could be started, or none came free within the wall allowance, or the program is
                   // ending (endAll())
    };

    // `program` is asked for the helper's path each time one starts (tests replace it).
    BoundedHelperPool(std::function<QString()> program, Bounds bounds);
    // Ends every helper, idle or not.
    ~BoundedHelperPool();
    BoundedHelperPool(const BoundedHelperPool &) = delete;
    BoundedHelperPool &operator=(const BoundedHelperPool &) = delete;

    // Runs one job on a helper of its own: `exchange` sends the request on `socket` and reads the whole answer
    // before `deadline` (with send() and receive() below), and says whether the answer was whole and well-formed.
    Outcome run(const std::function<bool(int socket, Clock::time_point deadline)> &exchange);
    Outcome run(const std::function<bool(int socket, Clock::time_point deadline)> &exchange, const Job &job);

    // Whole messages on a helper's socket before a deadline; false when the helper ends the stream, an error
    // occurs or the deadline passes. Never raises SIGPIPE.
    static bool send(int socket, const void *data, size_t size, Clock::time_point deadline);
    static bool receive(int socket, void *data, size_t size, Clock::time_point deadline);

    // Ends the idle helpers (their resource use is then counted among the caller's reaped children: benchmarks).
    void stopIdle();
    // Ends the helpers, idle and working (a job then breaks off at once and its run() returns noHelper), and takes no
    // job after (run() returns noHelper).
    void end();
    // The program's end: end() for every pool of the process.
    static void endAll();
    // Helpers started so far, jobs given to them so far (each one exchange); the process ids of the idle ones (tests).
    int starts() const;
    int jobs() const;
    QList<qint64> idleProcessIds() const;
    // Why the last helper could not be started or bounded (for the caller's log); empty when none failed.
    QString lastStartFailure() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
