#pragma once

#include "History/HistoryRecord.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class JsonFileStore;

// The preview history: every request that resolved to locations, newest first, at most 200 records kept by
// recording. Held in memory on the main thread and mirrored to "Tobrel/history.json" (0600) under the application
// support folder, written after every change on the queue "Tobrel.HistoryManager.io". A file that cannot be read
// back is moved aside (".corrupt") and logged, and the history starts empty, so nothing the user had is lost to
// the next save. Every change posts "HistoryManager.didChange" (object: the manager) on the default notification
// centre. The process's store is shared(); all calls come from the main thread.
class HistoryManager : public QObject {
    Q_OBJECT
public:
    static inline const QString didChange = QStringLiteral("HistoryManager.didChange");
    static constexpr qsizetype maxRecords = 200;

    static HistoryManager &shared();
    static QString defaultFilePath(); // creates the folder; empty when it cannot be used

    // A store kept in `filePath`, loaded now.
    explicit HistoryManager(const QString &filePath, QObject *parent = nullptr);
    ~HistoryManager() override;

    const QList<HistoryRecord> &records() const { return m_records; }
    QString filePath() const;

    // Adds one record of the paths that carry a URL (the selected text is not kept); nothing when none does.
    void record(const QString &selectedText, const QList<DetectedPath> &detectedPaths);
    // Removes every item whose value is `value`, and the records left without items.
    void remove(const QString &value);
    void clear();

    // Waits until every save queued so far is on disk.
    void waitUntilSaved();

    static QByteArray encode(const QList<HistoryRecord> &records);
    static std::optional<QList<HistoryRecord>> decode(const QByteArray &data);

private:
    void load();
    void save();
    void changed();

    QList<HistoryRecord> m_records;
    quint64 m_revision = 0;
    std::unique_ptr<JsonFileStore> m_file;
};
