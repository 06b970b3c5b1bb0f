#include "Platform/CheckedWrite.h"

#include "Platform/SafeFile.h"

namespace CheckedWrite {

bool write(const QString &path, const QByteArray &data, int mode)
{
    // QSaveFile wrote a small body only at commit, where a full disk went unseen; SafeFile checks every step.
    return bool(SafeFile::write(path, data, mode));
}

} // namespace CheckedWrite
