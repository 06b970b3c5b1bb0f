#pragma once

#include "Widgets/WidgetTaskRecord.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

struct WidgetManifest;

// What the task center says about one run, without views: badge and status words, the state colour, durations,
// the timeline's four steps, the property rows and which actions the detail pane offers. Texts are translated
// through LanguageService. Main thread.
namespace TaskDetailModel {

enum class TaskAction { showSource, cancel, inspect, copyURL, reveal, separator, retry, remove };
enum class StepState { done, active, pending, inactive, failed };

struct TimelineStep {
    StepState state = StepState::pending;
    QString time;
    std::optional<QString> detail; // none: the step's default detail
};

struct Property {
    QString key; // translated
    QString value;
    QColor color;
};

// A translated format with its "%@" and "%d" places filled in order by `values`, and "%%" written as "%".
QString fill(const QString &format, const QStringList &values);
// "12.3 s" under a minute, else "2 min 5 s" (whole seconds); negative counts as 0. Not translated.
QString durationText(double seconds);
// The detail pane's status word: the queue text, "37%" while processing, else the phase's word.
QString stateText(const WidgetTaskRecord &record);
// The list badge's word: the queue text, else the phase's short word ("Running…", "Done", …).
QString badgeText(const WidgetTaskRecord &record);
// Active phases the accent, failures the failure colour, cancelled the secondary text, completed success.
QColor stateColor(WidgetTaskPhase phase);
// The timeline step the phase stands at; 4 is past the last step.
int currentStep(WidgetTaskPhase phase);
// Whether the run's result is text: its output kinds, its output file's extension, else its installed command.
bool returnsText(const WidgetTaskRecord &record, const QList<WidgetManifest> &installed);
// The error message trimmed, or the sentence saying none was given.
QString reason(const WidgetTaskRecord &record);
// The run's seconds from creation to its last change.
double elapsedSeconds(const WidgetTaskRecord &record);
// The source's file name, or `fallback` when `sourceURL` does not read as a URL.
QString sourceName(const WidgetTaskRecord &record, const QString &fallback);
// "Task 3F2A  •  Processing".
QString statusLine(const WidgetTaskRecord &record);

// The four steps for a run, or for no run (the first pending, the rest inactive). Times in "HH:mm:ss". A failed
// run is marked at the step of its `failedPhase`.
QList<TimelineStep> timeline(const std::optional<WidgetTaskRecord> &record);
// The five property rows a run shows.
QList<Property> properties(const WidgetTaskRecord &record);

// What is at a run's output path: a run with several result items delivers a folder.
enum class Output { missing, file, folder };

// The action buttons a run offers, in display order. A folder is shown in the file manager, never in the inspector.
QList<TaskAction> actions(const WidgetTaskRecord &record, bool sourceExists, Output output, bool returnsText,
                          bool hasCopyableURL);

} // namespace TaskDetailModel
