#include "Platform/CheckedWrite.h"

#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

namespace CheckedWrite {

bool write(const QString &path, const QByteArray &data, int mode)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    QFileDevice::Permissions permissions;
    if (mode & 0400) permissions |= QFileDevice::ReadOwner;
    if (mode & 0200) permissions |= QFileDevice::WriteOwner;
    if (mode & 0040) permissions |= QFileDevice::ReadGroup;
    if (mode & 0004) permissions |= QFileDevice::ReadOther;
    file.setPermissions(permissions);
    return file.commit();
}

} // namespace CheckedWrite
