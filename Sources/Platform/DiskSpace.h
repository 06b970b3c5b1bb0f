#pragma once

#include <QString>

// How much room is left on a disk, for writers whose size the outside decides (downloads, dropped files): they stop
// with a clear failure while the disk still keeps a reserve, instead of filling it. Any thread.
namespace DiskSpace {

// What a download leaves free on its disk at the least.
constexpr qint64 downloadReserve = qint64(1) << 30;

// The bytes an unprivileged user may still write on the file system that holds `path`; -1 when unknown.
qint64 available(const QString &path);

// The room a writer of one file has under a reserve. The disk is asked again whenever the room counted down from
// the last answer would run out, and after every 64 MiB written, so that others' writes are seen too.
class Budget {
public:
    Budget(const QString &folder, qint64 reserve);
    // Counts `bytes` about to be written; false when writing them would leave less than the reserve free.
    bool take(qint64 bytes);
    // Whether `bytes` more would still fit, asking the disk afresh; counts nothing.
    bool fits(qint64 bytes);

private:
    void measure();

    QString m_folder;
    qint64 m_reserve = 0;
    qint64 m_room = 0; // what may still be written; meaningless when m_known is false
    qint64 m_sinceMeasure = 0;
    bool m_known = false;
};

} // namespace DiskSpace
