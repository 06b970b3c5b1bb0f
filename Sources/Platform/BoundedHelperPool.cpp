#include "Platform/BoundedHelperPool.h"

#include "Platform/HelperProcess.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = BoundedHelperPool::Clock;

struct Helper {
    pid_t pid = -1;
    int socket = -1;
};

// The processor time a process has used so far, in seconds; nothing when it cannot be read.
std::optional<double> processorSeconds(pid_t pid)
{
    clockid_t clock;
    if (::clock_getcpuclockid(pid, &clock) != 0)
        return std::nullopt;
    timespec used {};
    if (::clock_gettime(clock, &used) != 0)
        return std::nullopt;
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

// Lets the helper use `milliseconds` more of the processor, then the kernel ends it (SIGXCPU, which the helpers leave
// at its default: the process ends). RLIMIT_CPU counts whole seconds of the process's time, so the job gets at least
// the share less one second and never more than the share. Only the soft limit moves: raising the hard one again
// for the next job would take a privilege the program does not have.
bool limitProcessor(pid_t pid, int milliseconds)
{
    const std::optional<double> used = processorSeconds(pid);
    if (!used)
        return false;
    rlimit limit {};
    if (::prlimit(pid, RLIMIT_CPU, nullptr, &limit) != 0)
        return false;
    limit.rlim_cur = std::max<rlim_t>(rlim_t(std::floor(*used + milliseconds / 1000.0)), 1);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max)
        return false;
    return ::prlimit(pid, RLIMIT_CPU, &limit, nullptr) == 0;
}

int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<qint64>(left, 0, 1000));
}

bool waitFor(int socket, short events, Clock::time_point deadline)
{
    for (;;) {
        const int left = millisecondsLeft(deadline);
        if (left <= 0)
            return false;
        pollfd wait {socket, events, 0};
        const int ready = ::poll(&wait, 1, left);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// Ends idle helpers, each as HelperProcess::endIdle ends one (in a sanitized build, by itself, checked).
void endIdle(const std::vector<Helper> &helpers)
{
    std::vector<HelperProcess::Started> ended;
    for (const Helper &helper : helpers)
        ended.push_back({helper.pid, helper.socket});
    HelperProcess::endIdle(ended);
}

// Every pool of the process, for endAll(), and whether the end has come (a pool made after it starts ended). The
// program and its media module each hold a copy of this file: the one list is the program's, found by name (the
// program exports its symbols), so a pool the module's copy makes joins it too. Never destroyed: a pool may go while
// the process exits.
struct PoolList {
    std::mutex mutex;
    std::vector<void *> pools;
    bool ended = false;
};

} // namespace

extern "C" __attribute__((visibility("default"))) void *tobrelHelperPoolList()
{
    static auto *list = new PoolList;
    return list;
}

namespace {

PoolList &poolList()
{
    static PoolList *list = [] {
        using Getter = void *(*)();
        const auto shared = reinterpret_cast<Getter>(::dlsym(RTLD_DEFAULT, "tobrelHelperPoolList"));
        return static_cast<PoolList *>(shared ? shared() : tobrelHelperPoolList());
    }();
    return *list;
}

} // namespace

struct BoundedHelperPool::Private {
    std::function<QString()> program;
    Bounds bounds;

    mutable std::mutex mutex;
    std::condition_variable freed;
    std::vector<Helper> idle;
    // The helpers doing a job now: listed from before the job is sent until before the job's thread reaps it, so a
    // pid here is never one the system has given to another process.
    std::vector<pid_t> working;
    bool ended = false;
    int busy = 0;
    int urgentWaiting = 0;
    int starts = 0;
    int jobs = 0;
    QString lastFailure;

    std::optional<Helper> startHelper();
    void release(Helper helper, bool keep);
    void end();

};

BoundedHelperPool::BoundedHelperPool(std::function<QString()> program, Bounds bounds)
    : d(std::make_unique<Private>())
{
    d->program = std::move(program);
    d->bounds = bounds;
    PoolList &list = poolList();
    std::lock_guard lock(list.mutex);
    list.pools.push_back(d.get());
    d->ended = list.ended;
}

BoundedHelperPool::~BoundedHelperPool()
{
    {
        PoolList &list = poolList();
        std::lock_guard lock(list.mutex);
        std::erase(list.pools, d.get());
    }
    stopIdle();
}

void BoundedHelperPool::end()
{
    d->end();
}

void BoundedHelperPool::endAll()
{
    PoolList &list = poolList();
    std::lock_guard lock(list.mutex);
    list.ended = true;
    for (void *pool : list.pools)
        static_cast<Private *>(pool)->end();
}

void BoundedHelperPool::Private::end()
{
    std::vector<Helper> ended;
    {
        std::lock_guard lock(mutex);
        this->ended = true;
        // The job's own thread sees its helper break off at once, reaps it and returns.
        for (const pid_t pid : working)
            ::kill(pid, SIGKILL);
        ended.swap(idle);
    }
    freed.notify_all();
    endIdle(ended);
}

std::optional<Helper> BoundedHelperPool::Private::startHelper()
{
    HelperProcess::Failure failure;
    const std::optional<qint64> addressSpace
        = bounds.addressSpaceBytes > 0 ? std::optional<qint64>(bounds.addressSpaceBytes) : std::nullopt;
    const std::optional<HelperProcess::Started> started = HelperProcess::start(program(), {}, addressSpace, &failure);
    if (!started) {
        std::lock_guard lock(mutex);
        lastFailure = failure.reason;
        return std::nullopt;
    }
    // A helper ended at its bound or by a hostile input leaves no core file: it would be as large as its memory.
    const rlimit noCore {0, 0};
    ::prlimit(pid_t(started->pid), RLIMIT_CORE, &noCore, nullptr);
    std::lock_guard lock(mutex);
    ++starts;
    return Helper {pid_t(started->pid), started->socket};
}

// Ends the helper (idle: its job is done or was never sent), or keeps it warm for the next job when `keep` and there
// is room.
void BoundedHelperPool::Private::release(Helper helper, bool keep)
{
    {
        std::lock_guard lock(mutex);
        --busy;
        if (keep && !ended && int(idle.size()) < bounds.keptIdle) {
            idle.push_back(helper);
            helper = {};
        }
    }
    // All waiters look: an urgent one may be waiting behind others that may not start.
    freed.notify_all();
    if (helper.pid > 0)
        endIdle({helper});
}

BoundedHelperPool::Outcome BoundedHelperPool::run(
    const std::function<bool(int socket, Clock::time_point deadline)> &exchange)
{
    return run(exchange, Job {});
}

BoundedHelperPool::Outcome BoundedHelperPool::run(
    const std::function<bool(int socket, Clock::time_point deadline)> &exchange, const Job &job)
{
    const int wall = job.wallMilliseconds > 0 ? job.wallMilliseconds : d->bounds.wallMilliseconds;
    const int processor = job.processorMilliseconds > 0 ? job.processorMilliseconds : d->bounds.processorMilliseconds;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(wall);
    std::optional<Helper> helper;
    {
        std::unique_lock lock(d->mutex);
        const int processes = std::max(1, d->bounds.processes);
        // An urgent job takes the helper kept for it; the others wait while one waits. Nothing starts once the
        // program is ending.
        const auto mayStart = [&] {
            return d->ended
                || (job.urgent ? d->busy < processes + 1 : d->busy < processes && d->urgentWaiting == 0);
        };
        if (job.urgent)
            ++d->urgentWaiting;
        const bool started = d->freed.wait_until(lock, deadline, mayStart);
        if (job.urgent) {
            --d->urgentWaiting;
            d->freed.notify_all();
        }
        if (!started) {
            d->freed.notify_all();
            return Outcome::noHelper;
        }
        if (d->ended) {
            d->lastFailure = QStringLiteral("the program is ending");
            return Outcome::noHelper;
        }
        ++d->busy;
        if (!d->idle.empty()) {
            helper = d->idle.back();
            d->idle.pop_back();
        }
    }
    // A warm helper that died while it waited (ended from outside) is replaced, not blamed on this job.
    if (helper && ::waitpid(helper->pid, nullptr, WNOHANG) == helper->pid) {
        ::close(helper->socket);
        helper.reset();
    }
    if (!helper)
        helper = d->startHelper();
    if (!helper) {
        std::lock_guard lock(d->mutex);
        --d->busy;
        d->freed.notify_all();
        return Outcome::noHelper;
    }
    if (!limitProcessor(helper->pid, processor)) {
        {
            std::lock_guard lock(d->mutex);
            d->lastFailure = QStringLiteral("the helper's processor time could not be limited");
        }
        d->release(*helper, false);
        return Outcome::noHelper;
    }
    bool ended = false;
    {
        std::lock_guard lock(d->mutex);
        ended = d->ended;
        if (!ended) {
            d->working.push_back(helper->pid);
            ++d->jobs;
        }
    }
    if (ended) {
        d->release(*helper, false);
        return Outcome::noHelper;
    }
    const bool exchanged = exchange(helper->socket, deadline);
    {
        std::lock_guard lock(d->mutex);
        std::erase(d->working, helper->pid);
    }
    if (exchanged) {
        d->release(*helper, true);
        return Outcome::done;
    }
    // Why the helper broke off: the kernel ends it at its processor bound (SIGXCPU), the helper itself at its memory
    // bound (outOfMemoryStatus). It is given a moment to be reapable.
    Outcome outcome = Clock::now() >= deadline ? Outcome::overBound : Outcome::failed;
    ::shutdown(helper->socket, SHUT_RDWR);
    int status = 0;
    pid_t reaped = 0;
    for (int tries = 0; tries < 20 && reaped == 0; ++tries) {
        reaped = ::waitpid(helper->pid, &status, WNOHANG);
        if (reaped == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (reaped == helper->pid) {
        // Only our bounds count as the job's: a helper killed from outside (SIGKILL: the out-of-memory killer, a
        // user) or crashed did not show that the job is too large, and the caller may try it again.
        if ((WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
            || (WIFEXITED(status) && d->bounds.outOfMemoryStatus >= 0
                && WEXITSTATUS(status) == d->bounds.outOfMemoryStatus))
            outcome = Outcome::overBound;
    } else if (reaped == 0) {
        // Still at work on the job it broke off: it would not end by itself.
        HelperProcess::kill(helper->pid);
    }
    helper->pid = -1;
    ::close(helper->socket);
    helper->socket = -1;
    d->release(*helper, false);
    // A job broken off by the program's end says so: neither its input nor its helper was at fault.
    std::lock_guard lock(d->mutex);
    if (d->ended) {
        d->lastFailure = QStringLiteral("the program is ending");
        return Outcome::noHelper;
    }
    return outcome;
}

bool BoundedHelperPool::send(int socket, const void *data, size_t size, Clock::time_point deadline)
{
    const auto *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::send(socket, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            bytes += n;
            size -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(socket, POLLOUT, deadline))
            return false;
    }
    return true;
}

bool BoundedHelperPool::receive(int socket, void *data, size_t size, Clock::time_point deadline)
{
    auto *bytes = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t n = ::recv(socket, bytes, size, MSG_DONTWAIT);
        if (n > 0) {
            bytes += n;
            size -= size_t(n);
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(socket, POLLIN, deadline))
            return false;
    }
    return true;
}

void BoundedHelperPool::stopIdle()
{
    std::vector<Helper> ended;
    {
        std::lock_guard lock(d->mutex);
        ended.swap(d->idle);
    }
    endIdle(ended);
}

int BoundedHelperPool::starts() const
{
    std::lock_guard lock(d->mutex);
    return d->starts;
}

int BoundedHelperPool::jobs() const
{
    std::lock_guard lock(d->mutex);
    return d->jobs;
}

QList<qint64> BoundedHelperPool::idleProcessIds() const
{
    std::lock_guard lock(d->mutex);
    QList<qint64> ids;
    for (const Helper &helper : d->idle)
        ids.append(helper.pid);
    return ids;
}

QString BoundedHelperPool::lastStartFailure() const
{
    std::lock_guard lock(d->mutex);
    return d->lastFailure;
}
