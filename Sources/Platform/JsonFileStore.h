#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SerialQueue;

// One JSON file that a store keeps its state in: read once when the store starts, then rewritten whole after each
// change. Writes run one at a time on a serial queue of the store's own, replace the file atomically (QSaveFile)
// and leave it readable by the user only (0600); the folder is made private (0700) when missing. A file the store
// cannot decode is moved aside rather than overwritten, so what it holds survives for the user to recover.
//
// Each snapshot handed to save() carries a revision that the store raises under its own lock when it takes the
// snapshot. Two threads may hand their snapshots over in the opposite order to the one they took them in; the
// queue then skips the older one, so the file never goes back to an older state.
class JsonFileStore {
public:
    using Reporter = std::function<void(const QString &message)>;

    // `reportWriteFailure`, when given, hears of each write that failed (the message holds no path or content).
    JsonFileStore(const QString &filePath, const QString &queueLabel, Reporter reportWriteFailure = {});
    // Waits for the writes already queued.
    ~JsonFileStore();
    JsonFileStore(const JsonFileStore &) = delete;
    JsonFileStore &operator=(const JsonFileStore &) = delete;

    QString filePath() const { return m_filePath; }

    // The whole file; nothing when there is none or it cannot be read.
    std::optional<QByteArray> read() const;

    // Moves the file to "<file>.corrupt" (replacing an older one), or copies it there when it cannot be moved.
    // Returns whether its content is now kept there.
    bool moveAside();

    // Queues a write of encode()'s bytes. `encode` runs on the queue, so it should own its snapshot. A revision
    // not above the last one written, or below one queued since, is skipped.
    void save(quint64 revision, std::function<QByteArray()> encode);

    // Waits until every write queued so far has run.
    void waitUntilIdle();

    // Dates as stores write them: ISO 8601 internet date-time in UTC with whole seconds ("2025-01-31T09:15:02Z").
    static QString dateText(const QDateTime &date);
    // Reads that form, and offsets such as "+02:00"; fractions of a second and any other form give nothing.
    static std::optional<QDateTime> date(const QString &text);

private:
    struct Revisions;

    QString m_filePath;
    Reporter m_reportWriteFailure;
    std::shared_ptr<Revisions> m_revisions;
    std::unique_ptr<SerialQueue> m_queue;
};
