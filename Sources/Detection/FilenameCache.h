#pragma once

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class JsonFileStore;

// Remembers across launches which file a bare file-name token resolved to last, so a repeated name is answered
// at once. Keys are the tokens exactly as given (case counts). At most 500 entries: a store or a successful
// lookup makes an entry the newest, and the entry used longest ago goes first. An entry whose file has gone is
// forgotten at its next lookup. The entries live in "Tobrel/filename-cache.json" (0600) under the application
// support folder, rewritten after every change on the queue "Tobrel.FilenameCache.io"; a file that does not parse
// is moved aside (".corrupt") and the cache starts empty. Safe to use from any thread.
class FilenameCache {
public:
    static constexpr int maxEntries = 500;

    struct Entry {
        QString path; // a plain file-system path, not a file:// address
        QDateTime timestamp; // when stored or last found valid
    };

    // The process's cache, loaded from the default file on first use.
    static FilenameCache &shared();
    static QString defaultFilePath(); // creates the folder; empty when it cannot be used

    // A cache kept in `filePath`, loaded now on the calling thread.
    explicit FilenameCache(const QString &filePath);
    ~FilenameCache();
    FilenameCache(const FilenameCache &) = delete;
    FilenameCache &operator=(const FilenameCache &) = delete;

    // The remembered file for `token` when it still exists and is not a folder; a stale entry is dropped.
    std::optional<QUrl> lookup(const QString &token);
    // Remembers `url` (a file URL) for `token`, replacing any earlier answer.
    void store(const QString &token, const QUrl &url);

    QHash<QString, Entry> entries() const;
    QString filePath() const;
    // Waits until every save queued so far is on disk.
    void waitUntilSaved();

    static QByteArray encode(const QHash<QString, Entry> &entries);
    static std::optional<QHash<QString, Entry>> decode(const QByteArray &data);

private:
    struct Slot {
        Entry entry;
        quint64 use = 0; // breaks ties between equal timestamps: the later use is the newer one
    };

    void load();
    void evictIfNeeded(); // under m_mutex
    void saveLocked(); // under m_mutex: takes the snapshot and queues it

    mutable QMutex m_mutex;
    QHash<QString, Slot> m_slots;
    quint64 m_uses = 0;
    quint64 m_revision = 0;
    std::unique_ptr<JsonFileStore> m_file;
};
