#pragma once

#include "Support/TestEnvironment.h"
#include "Widgets/WidgetTaskRecord.h"
#include "WidgetWindows/TaskCenterServices.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QUuid>

// Runs in every phase and a task center over a fake task service, for the task center's tests.
namespace TaskCenterFixtures {

inline QDateTime at(int seconds)
{
    return QDateTime::fromSecsSinceEpoch(1'790'000'000 + seconds, Qt::UTC);
}

inline QString image(const QString &name, const QColor &color = Qt::darkCyan, const QSize &size = {64, 48})
{
    const QString path = QDir(TestEnvironment::makeFolder(QStringLiteral("task-center"))).filePath(name);
    if (!QFile::exists(path)) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(color);
        picture.save(path);
    }
    return path;
}

inline WidgetTaskRecord run(WidgetTaskPhase phase, const QString &command, const QString &source,
                            const QString &widget = QStringLiteral("Photo Tools"))
{
    WidgetTaskRecord record;
    record.id = QUuid::createUuid();
    record.widgetID = QStringLiteral("photo-tools");
    record.widgetName = widget;
    record.commandID = command.toLower();
    record.commandName = command;
    record.sourceURL = source;
    record.createdAt = at(0);
    record.updatedAt = at(12);
    record.phase = phase;
    return record;
}

// A service that keeps its records in memory and notes every call; fresh-URL requests wait in `pendingFetches`.
struct FakeTasks {
    QList<WidgetTaskRecord> records;
    QList<QPair<QString, QUuid>> calls;
    QList<QUrl> opened;
    QList<QUrl> inspected;
    QStringList revealed;
    bool revealShows = true; // whether a file manager showed what was revealed
    QStringList fetched;
    QList<std::function<void(std::optional<QUrl>)>> pendingFetches;
    QString backendHost = QStringLiteral("api.tobrel.example");
    std::function<void()> changed;

    void change()
    {
        if (changed)
            changed();
    }

    TaskCenterServices services()
    {
        TaskCenterServices s;
        s.records = [this] { return records; };
        s.activeCount = [this] {
            return int(std::count_if(records.begin(), records.end(),
                                     [](const WidgetTaskRecord &r) { return isActive(r.phase); }));
        };
        s.cancel = [this](const QUuid &id) { calls.append({QStringLiteral("cancel"), id}); };
        s.retry = [this](const QUuid &id) { calls.append({QStringLiteral("retry"), id}); };
        s.remove = [this](const QUuid &id) { calls.append({QStringLiteral("remove"), id}); };
        s.clear = [this] {
            calls.append({QStringLiteral("clear"), QUuid()});
            records.removeIf([](const WidgetTaskRecord &r) { return !isActive(r.phase); });
            change();
        };
        s.fetchResultURL = [this](const QString &id, std::function<void(std::optional<QUrl>)> completion) {
            fetched.append(id);
            pendingFetches.append(std::move(completion));
        };
        s.openInInspect = [this](const QUrl &url) { inspected.append(url); };
        s.reveal = [this](const QString &path, std::function<void(bool)> done) {
            revealed.append(path);
            done(revealShows);
        };
        s.open = [this](const QUrl &url) { opened.append(url); };
        s.installedWidgets = [] { return QList<WidgetManifest>(); };
        s.backendHost = [this] { return backendHost; };
        s.observe = [this](QObject *, std::function<void()> handler) { changed = std::move(handler); };
        return s;
    }
};

} // namespace TaskCenterFixtures
