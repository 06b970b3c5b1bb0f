#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>

#include <optional>

// The lengths the program's players measured of local videos. A file whose header claims another length than its
// frames hold (an edited or broken container) plays for what it holds, and once a player has measured that, every
// view of the video's length (the video window's clock and label, History cards, the probe's result and so every
// item made from it) shows the measured length. Kept for the process's life, each under the file's path, size and
// modification time: a file written again is measured again. Thread-safe; `measured` is emitted on the main thread.
class MeasuredVideoLengths : public QObject {
    Q_OBJECT
public:
    static MeasuredVideoLengths &shared();

    // A player's measure of the local file at `path` (seconds, finite and above 0; anything else is ignored).
    void record(const QString &path, double seconds);
    // The measured length of the file as it is now, if a player measured it.
    std::optional<double> length(const QString &path) const;

Q_SIGNALS:
    void measured(const QString &path, double seconds);

private:
    MeasuredVideoLengths() = default;

    struct Measure {
        qint64 size = -1;
        qint64 modified = 0;
        double seconds = 0;
    };
    mutable QMutex m_mutex;
    QHash<QString, Measure> m_lengths;
};
