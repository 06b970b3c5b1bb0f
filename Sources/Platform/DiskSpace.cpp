#include "Platform/DiskSpace.h"

#include <QFile>

#include <sys/statvfs.h>

namespace DiskSpace {

namespace {
constexpr qint64 remeasureEvery = qint64(64) << 20;
}

qint64 available(const QString &path)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

Budget::Budget(const QString &folder, qint64 reserve)
    : m_folder(folder)
    , m_reserve(reserve)
{
    measure();
}

void Budget::measure()
{
    const qint64 free = available(m_folder);
    m_known = free >= 0;
    m_room = m_known ? free - m_reserve : 0;
    m_sinceMeasure = 0;
}

bool Budget::take(qint64 bytes)
{
    if (bytes > m_room || m_sinceMeasure + bytes > remeasureEvery)
        measure();
    // A disk that cannot be asked is not a reason to refuse; the write itself still fails when the disk is full.
    if (!m_known)
        return true;
    if (bytes > m_room)
        return false;
    m_room -= bytes;
    m_sinceMeasure += bytes;
    return true;
}

bool Budget::fits(qint64 bytes)
{
    measure();
    return !m_known || bytes <= m_room;
}

} // namespace DiskSpace
