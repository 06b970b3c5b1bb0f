#pragma once

#include "Inspect/ImageInspectWindow.h"
#include "Inspect/InspectWidgetServices.h"
#include "Platform/Dispatch.h"
#include "WidgetWindows/WidgetInputPanel.h"
#include "WidgetWindows/WidgetMaskEditorPanel.h"
#include "WidgetWindows/WidgetTextResultWindow.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUuid>

// One text window's identity: the run and the standardized path of the file it shows.
struct WidgetTextResultKey {
    QUuid taskID;
    QString outputPath;
    friend bool operator==(const WidgetTextResultKey &, const WidgetTextResultKey &) = default;
};

inline size_t qHash(const WidgetTextResultKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.taskID, key.outputPath);
}

// The run list arranged for the lookups a render makes for every filmstrip tile: built on first use after each
// change of the list, so a render reads hashes instead of parsing every record's source once per tile. Keys follow
// the task manager's rule of same media: a file's cleaned path, any other URL's full text.
struct InspectTaskIndex {
    QHash<QString, QList<WidgetTaskRecord>> active; // by source, newest first
    QHash<QString, WidgetTaskRecord> latest; // by source
    QHash<QString, WidgetTaskRecord> completed; // by the cleaned path of the output file

    static InspectTaskIndex make(const QList<WidgetTaskRecord> &records);
    static std::optional<QString> key(const QUrl &url);
    QList<WidgetTaskRecord> activeRecords(const QUrl &url) const;
    std::optional<WidgetTaskRecord> latestRecord(const QUrl &url) const;
    std::optional<WidgetTaskRecord> completedRecord(const QUrl &url) const;
};

// The inspector's widget-run state, made when the widget services are attached. Main thread, except the queue.
struct ImageInspectWindow::WidgetRunState {
    explicit WidgetRunState(InspectWidgetServices services)
        : services(std::move(services))
    {
    }
    ~WidgetRunState()
    {
        delete inputPanel.data();
        for (const QPointer<WidgetTextResultWindow> &window : std::as_const(textWindows))
            delete window.data();
    }

    InspectWidgetServices services;
    // Completed runs already taken into account; only grows.
    QSet<QUuid> handled;
    // Failed runs already announced (or failed before this window existed).
    QSet<QUuid> announcedFailures;
    QPointer<WidgetInputPanel> inputPanel;
    QHash<WidgetTextResultKey, QPointer<WidgetTextResultWindow>> textWindows;
    QList<WidgetTextResultKey> textOrder;
    // Renewed whenever every text window is dismissed: a folder listing under an older value opens nothing.
    QUuid textGeneration = QUuid::createUuid();
    SerialQueue textQueue{QStringLiteral("Tobrel.WidgetTextResults")};
    bool raisingText = false;
    // Dropped whenever the run list changes.
    std::optional<InspectTaskIndex> index;
    const InspectTaskIndex &tasks();
};
