#pragma once

#include "Inspect/ImageInspectSession.h"
#include "Widgets/WidgetManifest.h"
#include "Widgets/WidgetTaskRecord.h"

#include <QList>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

// What happened to the session for one completed widget run: its image result was inserted after the source,
// an item already showing it was selected, or it is text (the session is unchanged; the caller opens windows).
struct InspectResultStep {
    enum class Kind { inserted, selected, text };
    Kind kind;
    int index = -1;
    QUuid recordID;
    QUrl output;
};

// The inspector's rules for widget results, over plain record lists (newest first, as the task manager keeps
// them), so they can be checked without windows or a running service. Main thread, except textResultFiles.
namespace InspectWidgetResults {

// Records that completed since the last call: their ids join `handled` whether or not they will be shown.
QList<WidgetTaskRecord> takeNewCompletions(const QList<WidgetTaskRecord> &records, QSet<QUuid> &handled);

// Brings completions into the session, oldest first, so the newest ends up focused. A completion joins only
// when an item's URL is spelled exactly as the run's source; an output already in the session is selected.
// Selecting leaves compare mode for browse.
QList<InspectResultStep> applyCompletions(ImageInspectSession &session, const QList<WidgetTaskRecord> &completions,
                                          const std::function<bool(const WidgetTaskRecord &, const QUrl &)> &isText);

// The focused item with its widget source (source first) or its newest result in the session (focused first).
std::optional<std::pair<int, int>> widgetComparePair(const ImageInspectSession &session, int focused,
                                                     const QList<WidgetTaskRecord> &records);

// Whether a result is text: by its extension, else by the record's or its command's declared outputs.
bool isPlainTextWidgetResult(const WidgetTaskRecord &record, const QUrl &output, const QList<WidgetManifest> &installed);

// The text files of a result: the file itself, or a folder's visible text files in natural order ("2" before
// "10"). Blocking: reads the folder.
QList<QUrl> textResultFiles(const QUrl &output);

// The failure menu's message: trimmed, cut to 60 characters and "…", or a translated stand-in when empty.
QString failureMessage(const WidgetTaskRecord &record);

// Runs of the session's items that ended in failure (failed, interrupted, expired) and are not yet in `announced`,
// oldest first; every failure seen joins `announced`, shown or not, and leaves it when its run is retried.
QList<WidgetTaskRecord> takeNewFailures(const QList<WidgetTaskRecord> &records, const ImageInspectSession &session,
                                        QSet<QUuid> &announced);
// What the window says when a run of it failed: "<command> · Failed" over the whole reason (or a translated
// stand-in when the run gave none), as a toast's title and detail.
QString failureToast(const WidgetTaskRecord &record);

// The completed record whose output file is this item (newest first), as the task manager finds it.
std::optional<WidgetTaskRecord> completedRecord(const QList<WidgetTaskRecord> &records, const QUrl &item);
// Whether a record's source names the same media as the URL; an unparsable source names none.
bool hasSource(const WidgetTaskRecord &record, const QUrl &url);

} // namespace InspectWidgetResults
