#include "Platform/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <thread>


namespace Dispatch {

bool isMainThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

static QObject *mainContext()
{
    return QCoreApplication::instance();
}

void main(std::function<void()> work)
{
    QObject *app = mainContext();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void main(QObject *context, std::function<void()> work)
{
    QPointer<QObject> guard(context);
    main([guard, work = std::move(work)] {
        if (guard)
            work();
    });
}

struct DelayedCall::State {
    std::atomic_bool cancelled{false};
    std::atomic_bool done{false};
};

void DelayedCall::cancel()
{
    if (m_state)
        m_state->cancelled = true;
}

bool DelayedCall::isCancelled() const
{
    return m_state && m_state->cancelled;
}

bool DelayedCall::isPending() const
{
    return m_state && !m_state->cancelled && !m_state->done;
}

DelayedCall mainAfter(double seconds, std::function<void()> work)
{
    return mainAfter(seconds, nullptr, std::move(work));
}

DelayedCall mainAfter(double seconds, QObject *context, std::function<void()> work)
{
    DelayedCall call;
    call.m_state = std::make_shared<DelayedCall::State>();
    auto state = call.m_state;
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    const int ms = qMax(0, int(seconds * 1000.0 + 0.5));
    // The timer must live on the main thread; arm it there whatever thread asked.
    main([state, guard, hasContext, ms, work = std::move(work)]() mutable {
        QTimer::singleShot(ms, Qt::PreciseTimer, mainContext(), [state, guard, hasContext, work = std::move(work)] {
            if (state->cancelled || (hasContext && !guard))
                return;
            state->done = true;
            work();
        });
    });
    return call;
}

// Blocking work waits, it does not compute: a request can start sixteen name searches of four parts each, and every
// one must start at once to keep its time limit.
static QThreadPool *newBlockingPool()
{
    auto *pool = new QThreadPool;
    pool->setMaxThreadCount(qMax(64, QThread::idealThreadCount() * 2));
    pool->setExpiryTimeout(30000);
    return pool;
}

QThreadPool &blockingPool()
{
    static QThreadPool *pool = newBlockingPool();
    return *pool;
}

void background(std::function<void()> work)
{
    blockingPool().start(std::move(work));
}

} // namespace Dispatch

struct SerialQueue::Private {
    QString label;
    QMutex mutex;
    QWaitCondition wake;
    QWaitCondition idle;
    std::deque<std::function<void()>> items;
    bool running = false;
    bool stopping = false;
    std::thread worker;

    void run()
    {
        for (;;) {
            std::function<void()> item;
            {
                QMutexLocker lock(&mutex);
                while (items.empty() && !stopping) {
                    running = false;
                    idle.wakeAll();
                    wake.wait(&mutex);
                }
                if (items.empty() && stopping) {
                    running = false;
                    idle.wakeAll();
                    return;
                }
                item = std::move(items.front());
                items.pop_front();
                running = true;
            }
            item();
        }
    }
};

SerialQueue::SerialQueue(const QString &label)
    : d(std::make_unique<Private>())
{
    d->label = label;
    d->worker = std::thread([p = d.get()] {
        QThread::currentThread()->setObjectName(p->label);
        p->run();
    });
}

SerialQueue::~SerialQueue()
{
    {
        QMutexLocker lock(&d->mutex);
        d->stopping = true;
        d->wake.wakeAll();
    }
    d->worker.join();
}

QString SerialQueue::label() const
{
    return d->label;
}

void SerialQueue::async(std::function<void()> work)
{
    QMutexLocker lock(&d->mutex);
    d->items.push_back(std::move(work));
    d->running = true;
    d->wake.wakeOne();
}

void SerialQueue::sync(std::function<void()> work)
{
    QMutex doneMutex;
    QWaitCondition doneCondition;
    bool done = false;
    async([&] {
        work();
        QMutexLocker lock(&doneMutex);
        done = true;
        doneCondition.wakeAll();
    });
    QMutexLocker lock(&doneMutex);
    while (!done)
        doneCondition.wait(&doneMutex);
}

void SerialQueue::waitUntilIdle()
{
    QMutexLocker lock(&d->mutex);
    while (!d->items.empty() || d->running)
        d->idle.wait(&d->mutex);
}
