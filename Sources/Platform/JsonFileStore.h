#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SerialQueue;

// One JSON file that a store keeps its state in: read once when the store starts, then rewritten whole after each
// change. Writes run one at a time on a serial queue of the store's own, go through SafeFile (every byte checked,
// flushed, then renamed: a failed write, a full disk among them, keeps the old file) and leave it readable by the
// user only (0600); the folder is made private (0700) when missing. A file the store cannot read or decode (a
// link, a FIFO, a device, one above maxFileSize, bad JSON) is moved aside rather than overwritten, so what it holds
// survives for the user to recover. Each problem handled is reported once, naming the file but not its content.
//
// Each snapshot handed to save() carries a revision that the store raises under its own lock when it takes the
// snapshot. Two threads may hand their snapshots over in the opposite order to the one they took them in; the
// queue then skips the older one, so the file never goes back to an older state.
class JsonFileStore {
public:
    using Reporter = std::function<void(const QString &message)>;

    // Stores hold a few hundred records; a file far above that is not one of ours and is not read into memory.
    static constexpr qint64 maxFileSize = 64 * 1024 * 1024;

    // `report` hears of each problem handled: a failed write, a file moved aside (the message names the file,
    // never its folder or content). Without one, the process-wide reporter hears of them.
    JsonFileStore(const QString &filePath, const QString &queueLabel, Reporter report = {});
    // Waits for the writes already queued.
    ~JsonFileStore();
    JsonFileStore(const JsonFileStore &) = delete;
    JsonFileStore &operator=(const JsonFileStore &) = delete;

    QString filePath() const { return m_filePath; }

    // Where stores without a reporter of their own report (the log, once one runs); the system log until set.
    static void setDefaultReporter(Reporter report);

    // The whole file; nothing when there is none. What is not a regular file of at most maxFileSize bytes, or
    // cannot be read, is moved aside and reported, and gives nothing too.
    std::optional<QByteArray> read();

    // Moves the file to "<file>.corrupt", earlier ones to "<file>.corrupt.1" and on (SafeFile::moveAside), and
    // reports it with `why` ("did not decode"). Returns whether what stood there is now kept aside.
    bool moveAside(const QString &why);

    // Queues a write of encode()'s bytes. `encode` runs on the queue, so it should own its snapshot. A revision
    // not above the last one written, or below one queued since, is skipped.
    void save(quint64 revision, std::function<QByteArray()> encode);

    // Waits until every write queued so far has run.
    void waitUntilIdle();
    // Runs `work` on the store's queue once every write queued so far has run (at once without a file).
    void afterWrites(std::function<void()> work);

    // The stored form of a list: one JSON array of what `write` makes of each record (a function or a member).
    template<typename Record, typename Write>
    static QByteArray encodeList(const QList<Record> &records, Write write,
                                 QJsonDocument::JsonFormat format = QJsonDocument::Indented)
    {
        QJsonArray array;
        for (const Record &record : records)
            array.append(std::invoke(write, record));
        return QJsonDocument(array).toJson(format);
    }

    // A stored list: one JSON array whose every element `read` turns into a record (an optional of it). Nothing when
    // the data is not such an array or any element does not read, so a store never starts from part of its list.
    template<typename Record, typename Read>
    static std::optional<QList<Record>> decodeList(const QByteArray &data, Read read)
    {
        QJsonParseError error {};
        const QJsonDocument document = QJsonDocument::fromJson(data, &error);
        if (error.error != QJsonParseError::NoError || !document.isArray())
            return std::nullopt;
        QList<Record> records;
        for (const QJsonValue &element : document.array()) {
            std::optional<Record> record = read(element);
            if (!record)
                return std::nullopt;
            records.append(std::move(*record));
        }
        return records;
    }

    // Dates as stores write them: ISO 8601 internet date-time in UTC with whole seconds ("2025-01-31T09:15:02Z").
    static QString dateText(const QDateTime &date);
    // Reads that form, and offsets such as "+02:00"; fractions of a second and any other form give nothing.
    static std::optional<QDateTime> date(const QString &text);

private:
    struct Revisions;

    void report(const QString &message) const;

    QString m_filePath;
    Reporter m_report;
    std::shared_ptr<Revisions> m_revisions;
    std::unique_ptr<SerialQueue> m_queue;
};
