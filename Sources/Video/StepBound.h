#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QTimer;

// The bound of one step a video view waits for (a player's start, an ffmpeg run): the step is spent once it has
// gone `quietMs` without progress, counted in the time the machine gave it, or used `workLimit` of work, or once the
// wall guard has passed. Progress is a work count that grows (frames, the processor time of a process) or a call to
// progressed(). The time the step's reference task waited for a processor moves the quiet limit back, up to
// loadAllowance times in all: a busy machine slows a step without spending it, while a step that waits on nothing
// that runs (a stopped process, a pipeline that lost its way) is spent after quietMs. A step may also be seen to
// have failed though nobody said so (failed(), when given, holds at two looks in a row). Main thread; `spent` runs
// there once, after which the bound stands stopped.
class StepBound : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int quietMs = 15000;
        // 0: no limit on the work; else the step is spent once work() reaches it.
        qint64 workLimit = 0;
        int wallGuardMs = 120000;
    };
    // Why a step was spent.
    enum class Reason { quiet, workLimit, wallGuard, failed };

    explicit StepBound(QObject *parent = nullptr);
    ~StepBound() override;

    // Starts (or starts anew) watching a step. `work` returns the step's work so far (-1: cannot be read now),
    // `waited` how long (ms) the reference task has waited for a processor so far (-1: unknown, taken as no wait);
    // either may be empty.
    void start(const Limits &limits, std::function<qint64()> work, std::function<qint64()> waited,
               std::function<void(Reason)> spent, std::function<bool()> failed = {});
    void stop();
    bool isRunning() const;
    // Something the step was waiting for happened: the quiet time starts again.
    void progressed();

    // The processor wait (ms) of this process's main thread so far; -1 when it cannot be read.
    static qint64 mainThreadProcessorWaitMs();

    static constexpr double loadAllowance = 3.0;
    static constexpr int lookIntervalMs = 250;

private:
    void look();

    QTimer *m_timer = nullptr;
    Limits m_limits;
    std::function<qint64()> m_work;
    std::function<qint64()> m_waited;
    std::function<void(Reason)> m_spent;
    std::function<bool()> m_failed;
    int m_failedLooks = 0;
    QElapsedTimer m_wall;
    QElapsedTimer m_quiet;
    qint64 m_lastWork = -1;
    qint64 m_waitAtQuietStart = -1;
};
