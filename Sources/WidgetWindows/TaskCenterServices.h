#pragma once

#include "Widgets/WidgetManifest.h"
#include "Widgets/WidgetTaskRecord.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class QObject;

// Everything the task center asks of the rest of the program: the task manager's records and operations, a
// fresh result address from the task client, and the desktop and controller openers. `live()` wires the real
// services (the controller fills in `openInInspect`); tests build their own. Main thread.
struct TaskCenterServices {
    std::function<QList<WidgetTaskRecord>()> records;
    std::function<int()> activeCount;
    std::function<void(const QUuid &)> cancel;
    std::function<void(const QUuid &)> retry;
    std::function<void(const QUuid &)> remove;
    // Removes every run that is not active; downloaded files stay.
    std::function<void()> clear;
    // A fresh address of a remote task's result; the completion may run on any thread, with nothing on failure.
    std::function<void(const QString &taskID, std::function<void(std::optional<QUrl>)> completion)> fetchResultURL;
    // Shows a run's source or output in the image inspector (or the video window, by kind).
    std::function<void(const QUrl &)> openInInspect;
    // Selects the file in the file manager, then says whether anything showed it.
    std::function<void(const QString &path, std::function<void(bool shown)> done)> reveal;
    // Opens the file with the desktop's default application.
    std::function<void(const QUrl &)> open;
    std::function<QList<WidgetManifest>()> installedWidgets;
    // The host name of the service backend's base address.
    std::function<QString()> backendHost;
    // Calls `changed` after every change of the records, for as long as `context` lives.
    std::function<void(QObject *context, std::function<void()> changed)> observe;

    static TaskCenterServices live();
};
