#pragma once

#include "Widgets/WidgetTaskRecord.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class JsonFileStore;

// The file of widget runs, "Tobrel/widget-tasks.json" under the application support folder: a pretty-printed
// JSON array of records, newest first. The task manager reads it once when it is created and hands it a copy of
// its list after every change; writes run in order on the serial queue "Tobrel.WidgetTasks.io" and replace the
// file atomically, readable by the user only. A file that does not decode is moved aside (".corrupt") when it is
// read, so the next save cannot overwrite the runs in it. Made and used on the main thread.
class WidgetTaskStore {
public:
    static constexpr qsizetype maximumRecords = 200;

    static QString defaultFilePath(); // creates the folder; empty when it cannot be used
    explicit WidgetTaskStore(const QString &filePath);
    ~WidgetTaskStore();

    QString filePath() const;

    // The stored list; empty when there is no file or it does not decode (then it is moved aside).
    QList<WidgetTaskRecord> load();
    // Writes the list in the background. Failures are logged; the next save writes again.
    void save(const QList<WidgetTaskRecord> &records);
    // Waits until every save handed over so far is on disk.
    void waitUntilIdle();
    // Runs `work` on the store's queue once every save handed over so far has been written (or has failed).
    void afterSaves(std::function<void()> work);

    // Brings a newest-first list down to `limit` records by dropping the oldest runs that are no longer active.
    // A running task is never dropped, so the list stays longer while more than `limit` runs are active.
    static void applyCap(QList<WidgetTaskRecord> &records, qsizetype limit = maximumRecords);

    static QByteArray encode(const QList<WidgetTaskRecord> &records);
    static std::optional<QList<WidgetTaskRecord>> decode(const QByteArray &data);

private:
    std::unique_ptr<JsonFileStore> m_file;
    quint64 m_revision = 0;
};
