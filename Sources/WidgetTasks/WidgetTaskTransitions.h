#pragma once

#include "Widgets/WidgetTaskRecord.h"
#include "WidgetTasks/WidgetTaskProtocol.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// The rules by which a run's reports and ends change its record, as pure functions over a record value. Each
// answers whether the record changed; the task manager saves and announces only then.
class WidgetTaskTransitions {
public:
    enum class LaunchAction { none, resumePolling, resubmit, markInterrupted };

    // Runs of the same work with no backend id, or unchanged for longer than this, may be reset by a new start.
    static constexpr qint64 staleSeconds = 900;

    // A phase report: phase, progress and error text (none clears it), stamped `now`. A cancelled record takes no
    // phase but cancelled. A run that fails, is interrupted or expires from an active phase keeps that phase as
    // `failedPhase`; any other report clears it.
    static bool applyPhase(WidgetTaskRecord &record, WidgetTaskPhase phase, qint64 progress,
                           const std::optional<QString> &error, const QDateTime &now);
    // The queue place; none clears it. Leaves the phase and the date alone.
    static bool applyQueue(WidgetTaskRecord &record, const std::optional<WidgetQueueInfo> &queue);
    // The service finished the task: the run is downloading at 100 and keeps the result's address (when it has
    // one), so a failed fetch is recorded on the download step and a retry fetches it again. A cancelled record
    // stays as it is.
    static bool applyResultReady(WidgetTaskRecord &record, const std::optional<QUrl> &address, const QDateTime &now);
    // A delivered result: completed at 100 with the output and the remote address it came from (none for a
    // local result). A cancelled record stays as it is.
    static bool applyFinish(WidgetTaskRecord &record, const QString &outputPath, const std::optional<QUrl> &remoteURL,
                            const QDateTime &now);

    // An active duplicate that a new start resets: no backend id yet, or no phase change for over 900 s.
    static bool isStaleDuplicate(const WidgetTaskRecord &record, const QDateTime &now);
    // Whether a retry fetches the result of the same backend task again rather than starting new work: the
    // service finished it (its result's address is kept, or it stopped while downloading) and the output is gone.
    static bool shouldRefetch(const WidgetTaskRecord &record, bool outputFileExists);
    // Whether a retry sends the run's stored submission again with its key: the service's answer to it was never
    // heard, so it may have made (and charged) the task already.
    static bool shouldResubmit(const WidgetTaskRecord &record);
    // What the launch does with a record left by the previous run of the program.
    static LaunchAction launchAction(const WidgetTaskRecord &record);
};
