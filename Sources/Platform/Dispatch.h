#pragma once

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QThreadPool;

// Where work runs: the main thread (through its event loop), a pool for blocking work, or a serial queue.
// Callable from any thread. Work posted with a context object is dropped when the context is gone by the
// time it would run.
namespace Dispatch {

bool isMainThread();

// Runs work on the main thread at the next turn of its event loop.
void main(std::function<void()> work);
void main(QObject *context, std::function<void()> work);

// A delayed call on the main thread that can be cancelled before it runs.
class DelayedCall {
public:
    DelayedCall() = default;
    void cancel();
    bool isCancelled() const;
    bool isPending() const;

private:
    friend DelayedCall mainAfter(double, QObject *, std::function<void()>);
    struct State;
    std::shared_ptr<State> m_state;
};

DelayedCall mainAfter(double seconds, std::function<void()> work);
DelayedCall mainAfter(double seconds, QObject *context, std::function<void()> work);

// Runs blocking work (outside programs, folder walks, network waits) on a pool of its own with at least
// 64 threads, so slow work never starves the short tasks of Qt's global pool.
void background(std::function<void()> work);
QThreadPool &blockingPool();

} // namespace Dispatch

// A queue that runs its work items one after another, in the order they were added, on a worker of its own.
// Destroying it waits for the work already queued.
class SerialQueue {
public:
    explicit SerialQueue(const QString &label);
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    QString label() const;
    void async(std::function<void()> work);
    // Runs work on the queue and waits for it. Never call from the queue's own work.
    void sync(std::function<void()> work);
    // Waits until every item queued so far has run.
    void waitUntilIdle();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
