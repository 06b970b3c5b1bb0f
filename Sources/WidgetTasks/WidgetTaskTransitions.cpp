#include "WidgetTasks/WidgetTaskTransitions.h"

bool WidgetTaskTransitions::applyPhase(WidgetTaskRecord &record, WidgetTaskPhase phase, qint64 progress,
                                       const std::optional<QString> &error, const QDateTime &now)
{
    if (record.phase == WidgetTaskPhase::cancelled && phase != WidgetTaskPhase::cancelled)
        return false;
    // A run that stops keeps where it stopped; a failure reported again (a retry that failed before it reported
    // a phase) keeps the first one.
    if (isFailure(phase)) {
        if (isActive(record.phase))
            record.failedPhase = record.phase;
    } else {
        record.failedPhase.reset();
    }
    record.phase = phase;
    record.progress = progress;
    record.errorMessage = error;
    record.updatedAt = now;
    return true;
}

bool WidgetTaskTransitions::applyQueue(WidgetTaskRecord &record, const std::optional<WidgetQueueInfo> &queue)
{
    const std::optional<qint64> position = queue ? std::optional<qint64>(queue->position) : std::nullopt;
    const std::optional<qint64> wait = queue ? queue->estimatedWaitSeconds : std::nullopt;
    if (record.queuePosition == position && record.estimatedWaitSeconds == wait)
        return false;
    record.queuePosition = position;
    record.estimatedWaitSeconds = wait;
    return true;
}

bool WidgetTaskTransitions::applyResultReady(WidgetTaskRecord &record, const std::optional<QUrl> &address,
                                             const QDateTime &now)
{
    if (record.phase == WidgetTaskPhase::cancelled)
        return false;
    if (address)
        record.outputURLString = address->toString(QUrl::FullyEncoded);
    return applyPhase(record, WidgetTaskPhase::downloading, 100, std::nullopt, now);
}

bool WidgetTaskTransitions::applyFinish(WidgetTaskRecord &record, const QString &outputPath,
                                        const std::optional<QUrl> &remoteURL, const QDateTime &now)
{
    if (record.phase == WidgetTaskPhase::cancelled)
        return false;
    record.phase = WidgetTaskPhase::completed;
    record.failedPhase.reset();
    record.progress = 100;
    record.outputPath = outputPath;
    record.outputURLString =
        remoteURL ? std::optional<QString>(remoteURL->toString(QUrl::FullyEncoded)) : std::nullopt;
    record.updatedAt = now;
    return true;
}

bool WidgetTaskTransitions::isStaleDuplicate(const WidgetTaskRecord &record, const QDateTime &now)
{
    return !record.remoteTaskID || record.updatedAt.secsTo(now) > staleSeconds;
}

bool WidgetTaskTransitions::shouldRefetch(const WidgetTaskRecord &record, bool outputFileExists)
{
    const bool refetchable = record.phase == WidgetTaskPhase::failed || record.phase == WidgetTaskPhase::completed;
    const bool finishedByService =
        record.outputURLString || record.failedPhase == std::optional(WidgetTaskPhase::downloading);
    return refetchable && finishedByService && !(record.outputPath && outputFileExists) && record.remoteTaskID;
}

WidgetTaskTransitions::LaunchAction WidgetTaskTransitions::launchAction(const WidgetTaskRecord &record)
{
    if (!isActive(record.phase))
        return LaunchAction::none;
    if (record.remoteTaskID)
        return LaunchAction::resumePolling;
    return record.submissionKey && record.submission ? LaunchAction::resubmit : LaunchAction::markInterrupted;
}

bool WidgetTaskTransitions::shouldResubmit(const WidgetTaskRecord &record)
{
    return (record.phase == WidgetTaskPhase::failed || record.phase == WidgetTaskPhase::interrupted)
        && !record.remoteTaskID && record.submissionKey && record.submission;
}
