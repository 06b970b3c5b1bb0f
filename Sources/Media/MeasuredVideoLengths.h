#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class JsonFileStore;

// The lengths the program's players measured of local videos. A file whose header claims another length than its
// frames hold (an edited or broken container) plays for what it holds, and once a player has measured that, every
// view of the video's length (the video window's clock and label, History cards, the probe's result and so every
// item made from it) shows the measured length. Each is kept under the file's path, size and modification time (a
// file written again is measured again), in a cache file that outlives the process (the newest maxEntries).
// Thread-safe; `measured` is emitted on the main thread.
class MeasuredVideoLengths : public QObject {
    Q_OBJECT
public:
    // The program's lengths, kept in "Tobrel/video-lengths.json" under the cache folder; made at first use.
    static MeasuredVideoLengths &shared();
    explicit MeasuredVideoLengths(const QString &filePath);
    ~MeasuredVideoLengths() override;

    // A player's measure of the local file at `path` (seconds, finite and above 0; anything else is ignored).
    void record(const QString &path, double seconds);
    // The measured length of the file as it is now, if a player measured it.
    std::optional<double> length(const QString &path) const;
    // Waits until what was recorded so far is written.
    void waitUntilSaved();

    static constexpr int maxEntries = 2000;

Q_SIGNALS:
    void measured(const QString &path, double seconds);

private:
    struct Measure {
        qint64 size = -1;
        qint64 modified = 0;
        double seconds = 0;
        quint64 order = 0;
    };
    void load();

    mutable QMutex m_mutex;
    QHash<QString, Measure> m_lengths;
    quint64 m_order = 0;
    quint64 m_revision = 0;
    std::unique_ptr<JsonFileStore> m_file;
};
