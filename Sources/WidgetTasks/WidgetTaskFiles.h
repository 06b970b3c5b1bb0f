#pragma once

#include "WidgetTasks/WidgetTaskProtocol.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QFile;

// Every file the task service makes goes through here: the result folder in Downloads, names from server data
// cleaned before they touch a path, whole files written atomically (SafeFile), downloads written to a partial file and
// then moved to a free name without ever replacing a file, and user files opened for reading only when they are
// regular files (RegularFile).
namespace WidgetTaskFiles {

// Downloads/Tobrel, created when missing.
WidgetTaskResult<QString> resultFolder(const QString &downloads);
// A server task id as a folder name: [A-Za-z0-9._-], no leading dot, at most 64 characters; empty otherwise.
QString safeFolderName(const QString &taskID);
// An extension from a suggested name or a type: [A-Za-z0-9]{1,16}; empty otherwise.
QString safeExtension(const QString &extension);
// Whether `path` lies inside `folder` (both resolved, no "..").
bool isInside(const QString &folder, const QString &path);
// A folder made fresh inside `parent`.
WidgetTaskResult<QString> makeFolder(const QString &parent, const QString &name);

// Writes `bytes` as the whole file at `path`, atomically; the old file stays when anything fails.
WidgetTaskResult<QString> writeWhole(const QString &path, const QByteArray &bytes);

// A download in progress: a new hidden file in the destination folder, renamed once complete.
class PartialFile {
public:
    static WidgetTaskResult<std::shared_ptr<PartialFile>> create(const QString &folder);
    ~PartialFile(); // removes the file unless it was claimed
    // Removes the file now, unless it was claimed: a failed download leaves nothing behind, whoever still holds it.
    void discard();
    bool write(const QByteArray &bytes);
    bool finish(); // flush and close
    QString path() const { return m_path; }
    // Moves the file to folder/base.ext, else "base k.ext" for k = 2, 3, …: the first name free at that moment,
    // never replacing a file.
    WidgetTaskResult<QString> claim(const QString &base, const QString &extension);
    // Moves it to exactly `name` in its folder, failing when that exists.
    WidgetTaskResult<QString> claimExactly(const QString &name);

private:
    PartialFile() = default;
    QString m_folder;
    QString m_path;
    int m_fd = -1;
    bool m_claimed = false;
};

// Removes the hidden partial files of downloads in `folder` (".<UUID>.partial"). Only for a launch: one running
// program owns the folder, so any found then belongs to a download that died with an earlier process.
void removeLeftoverPartials(const QString &folder);

// Opens a user's or a server's file for reading without blocking on a FIFO or device: regular files only.
// Answers the open file or the error text.
WidgetTaskResult<std::shared_ptr<QFile>> openRegularFile(const QString &path);

} // namespace WidgetTaskFiles
