#pragma once

#include "Widgets/WidgetTaskRecord.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

// The task center's list side without views: which runs a pill and a search show, the pills' counts and where the
// selection lands after a refresh. Pills: 0 all, 1 running (active phases), 2 done (completed), 3 failed (failed,
// interrupted, expired); a cancelled run shows only under "All", and any other index shows every run.
namespace TaskCenterList {

QList<WidgetTaskRecord> visibleRecords(const QList<WidgetTaskRecord> &records, int pill, const QString &query);
// All, running, done, failed, over every record (neither pill nor search counts).
std::array<qsizetype, 4> pillCounts(const QList<WidgetTaskRecord> &records);
// The row of the previously selected run, else row 0, else none.
std::optional<qsizetype> selectedRow(const QList<WidgetTaskRecord> &visible, const std::optional<QUuid> &previous);
// Whether the query (already trimmed; empty matches all) occurs in the run's widget name, command name or source
// file name, ignoring case and following the locale.
bool matches(const WidgetTaskRecord &record, const QString &query);
// The source's file name, or nothing when `sourceURL` does not read as a URL.
std::optional<QString> sourceName(const WidgetTaskRecord &record);

} // namespace TaskCenterList
