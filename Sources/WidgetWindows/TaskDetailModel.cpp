#include "WidgetWindows/TaskDetailModel.h"

#include "Core/LanguageService.h"
#include "Platform/StandardPaths.h"
#include "UI/PanelStyle.h"
#include "Widgets/WidgetManifest.h"
#include "WidgetWindows/TaskCenterList.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace TaskDetailModel {

namespace {

QString tr(const char *key)
{
    return LanguageService::tr(key);
}

QString clock(const QDateTime &dateTime)
{
    return QLocale::system().toString(dateTime.toLocalTime().time(), QStringLiteral("HH:mm:ss"));
}

bool isStopped(WidgetTaskPhase phase)
{
    return isFailure(phase) || phase == WidgetTaskPhase::cancelled;
}

const QStringList textExtensions{QStringLiteral("txt"), QStringLiteral("text"), QStringLiteral("md"),
                                 QStringLiteral("markdown")};

} // namespace

QString fill(const QString &format, const QStringList &values)
{
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('%') && i + 1 < format.size()) {
            const QChar kind = format.at(i + 1);
            if (kind == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
            if (kind == QLatin1Char('@') || kind == QLatin1Char('d')) {
                out += next < values.size() ? values.at(next) : QString();
                ++next;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString durationText(double seconds)
{
    if (!(seconds > 0))
        seconds = 0;
    if (seconds < 60)
        return QString::asprintf("%.1f s", seconds);
    const qint64 whole = qint64(seconds);
    return QString::asprintf("%lld min %lld s", whole / 60, whole % 60);
}

namespace {

// The word of a phase; the list's badge and the detail pane word processing and completed differently.
QString phaseWord(WidgetTaskPhase phase, const QString &processing, const QString &completed)
{
    switch (phase) {
    case WidgetTaskPhase::uploading:
        return tr("Uploading");
    case WidgetTaskPhase::submitting:
        return tr("Submitting");
    case WidgetTaskPhase::processing:
        return processing;
    case WidgetTaskPhase::downloading:
        return tr("Downloading");
    case WidgetTaskPhase::completed:
        return completed;
    case WidgetTaskPhase::failed:
        return tr("Failed");
    case WidgetTaskPhase::interrupted:
        return tr("Interrupted");
    case WidgetTaskPhase::cancelled:
        return tr("Cancelled");
    case WidgetTaskPhase::expired:
        return tr("Expired");
    }
    return {};
}

} // namespace

QString stateText(const WidgetTaskRecord &record)
{
    if (const std::optional<QString> queue = record.queueText())
        return *queue;
    if (record.phase == WidgetTaskPhase::processing && record.progress >= 1)
        return QString::number(record.progress) + QLatin1Char('%');
    return phaseWord(record.phase, tr("Processing"), tr("Completed"));
}

QString badgeText(const WidgetTaskRecord &record)
{
    if (const std::optional<QString> queue = record.queueText())
        return *queue;
    return phaseWord(record.phase, tr("Running…"), tr("Done"));
}

QColor stateColor(WidgetTaskPhase phase)
{
    if (isActive(phase))
        return PanelStyle::accent();
    if (isFailure(phase))
        return PanelStyle::failure();
    if (phase == WidgetTaskPhase::cancelled)
        return PanelStyle::textSecondary();
    return PanelStyle::success();
}

int currentStep(WidgetTaskPhase phase)
{
    switch (phase) {
    case WidgetTaskPhase::uploading:
    case WidgetTaskPhase::submitting:
        return 0;
    case WidgetTaskPhase::downloading:
        return 3;
    case WidgetTaskPhase::completed:
        return 4;
    case WidgetTaskPhase::processing:
    case WidgetTaskPhase::failed:
    case WidgetTaskPhase::interrupted:
    case WidgetTaskPhase::cancelled:
    case WidgetTaskPhase::expired:
        break;
    }
    return 2;
}

bool returnsText(const WidgetTaskRecord &record, const QList<WidgetManifest> &installed)
{
    if (record.outputTypes && record.outputTypes->contains(QStringLiteral("text")))
        return true;
    if (record.outputPath && textExtensions.contains(QFileInfo(*record.outputPath).suffix().toLower()))
        return true;
    for (const WidgetManifest &manifest : installed) {
        if (manifest.id != record.widgetID)
            continue;
        for (const WidgetCommand &command : manifest.commands)
            if (command.id == record.commandID)
                return command.outputs.contains(QStringLiteral("text"));
        return false;
    }
    return false;
}

QString reason(const WidgetTaskRecord &record)
{
    const QString message = record.errorMessage.value_or(QString()).trimmed();
    return message.isEmpty() ? tr("The task stopped without reporting a reason.") : message;
}

double elapsedSeconds(const WidgetTaskRecord &record)
{
    return record.createdAt.msecsTo(record.updatedAt) / 1000.0;
}

QString sourceName(const WidgetTaskRecord &record, const QString &fallback)
{
    return TaskCenterList::sourceName(record).value_or(fallback);
}

QString statusLine(const WidgetTaskRecord &record)
{
    const QString shortID = widgetTaskUUIDString(record.id).left(4).toUpper();
    return fill(tr("Task %@  •  %@"), {shortID, stateText(record)});
}

QList<TimelineStep> timeline(const std::optional<WidgetTaskRecord> &record)
{
    QList<TimelineStep> steps(4);
    if (!record) {
        for (int i = 0; i < 4; ++i)
            steps[i].state = i == 0 ? StepState::pending : StepState::inactive;
        return steps;
    }
    // A stopped run is marked at the step it stopped in; one stored without that place, at processing.
    const int current = currentStep(record->failedPhase.value_or(record->phase));
    for (int i = 0; i < 4; ++i) {
        TimelineStep &step = steps[i];
        step.state = i < current ? StepState::done : i == current ? StepState::active : StepState::pending;
        if (i == 0)
            step.time = clock(record->createdAt);
        else if (i == current)
            step.time = tr("Now");
    }
    if (isStopped(record->phase)) {
        TimelineStep &stopped = steps[current];
        stopped.time = clock(record->updatedAt);
        const bool cancelled = record->phase == WidgetTaskPhase::cancelled;
        stopped.state = cancelled ? StepState::inactive : StepState::failed;
        stopped.detail = cancelled ? tr("Cancelled") : reason(*record);
        for (int i = current + 1; i < 4; ++i) {
            steps[i].time = QStringLiteral("—");
            steps[i].detail = tr("Skipped");
            steps[i].state = StepState::pending;
        }
    } else if (record->phase == WidgetTaskPhase::completed) {
        steps[2].detail = fill(tr("Finished in %@"), {durationText(elapsedSeconds(*record))});
        // Results are delivered into Downloads/Tobrel, not beside their source: name the folder they are in.
        steps[3].detail = record->outputPath
            ? fill(tr("Saved in %@"), {StandardPaths::tildeAbbreviated(QFileInfo(*record->outputPath).absolutePath(),
                                                                       QDir::homePath())})
            : tr("Saved next to the source");
        steps[3].time = clock(record->updatedAt);
    }
    return steps;
}

QList<Property> properties(const WidgetTaskRecord &record)
{
    const QColor primary = PanelStyle::textPrimary();
    const QString worker = record.remoteTaskID ? tr("Remote") : QStringLiteral("—");
    QList<Property> rows{
        {tr("Widget"), record.widgetName, primary},
        {tr("Input"), sourceName(record, QStringLiteral("Media")), primary},
        {tr("Worker"), worker, primary},
    };
    if (isActive(record.phase)) {
        rows.append({tr("Progress"), QString::number(record.progress) + QLatin1Char('%'), primary});
        rows.append({tr("Polling"), tr("2 seconds"), primary});
    } else if (record.phase == WidgetTaskPhase::completed) {
        rows.append({tr("Task Duration"), durationText(elapsedSeconds(record)), primary});
        rows.append({tr("Result"),
                     record.outputPath ? QFileInfo(*record.outputPath).fileName() : QStringLiteral("—"), primary});
    } else {
        rows.append({tr("Progress"),
                     fill(tr("Stopped at %d%%"), {QString::number(record.progress)}),
                     primary});
        if (record.phase == WidgetTaskPhase::cancelled)
            rows.append({tr("Error"), tr("Cancelled"), primary});
        else
            rows.append({tr("Error"), reason(record), PanelStyle::failure()});
    }
    return rows;
}

QList<TaskAction> actions(const WidgetTaskRecord &record, bool sourceExists, Output output, bool returnsText,
                          bool hasCopyableURL)
{
    QList<TaskAction> list;
    if (isActive(record.phase)) {
        if (sourceExists)
            list.append(TaskAction::showSource);
        list.append(TaskAction::cancel);
    } else if (record.phase == WidgetTaskPhase::completed && output != Output::missing) {
        if (!returnsText && output == Output::file)
            list.append(TaskAction::inspect);
        if (hasCopyableURL)
            list.append(TaskAction::copyURL);
        list.append({TaskAction::reveal, TaskAction::separator, TaskAction::remove});
    } else {
        list.append({TaskAction::retry, TaskAction::separator, TaskAction::remove});
    }
    return list;
}

} // namespace TaskDetailModel
