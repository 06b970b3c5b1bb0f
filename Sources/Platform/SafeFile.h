#pragma once

#include <QByteArray>
#include <QString>

// The one way this program writes a file (stores, logs, saved images, downloads) and reads back one of its own
// stores. No call follows a symbolic link or blocks on a FIFO or device: whatever stands at the path must be a
// regular file, or be absent, else the call is refused. Safe to call from any thread.
namespace SafeFile {

struct Result {
    bool ok = false;
    // What failed and the system's reason ("could not write: No space left on device"); no path, no content.
    QString error;

    explicit operator bool() const { return ok; }
    static Result success() { return Result {true, {}}; }
    static Result failure(const QString &error) { return Result {false, error}; }
};

// Replaces the file at `path` with `data`, atomically: a new file is made next to it, every byte is written and
// checked, flushed to the disk (fsync) and only then renamed over `path`. The new file gets `mode` whatever the
// umask. On any failure (a full disk among them) the old file stays as it was and the new one is removed. The new
// file has no name until it is complete (O_TMPFILE, where the file system has it), so a process killed while it
// writes leaves nothing beside `path`; one killed in the moment between naming it and the rename (or, without
// O_TMPFILE, at any time) leaves a hidden ".<name>.<pid>.XXXXXX" that the next write of `path` removes.
Result write(const QString &path, const QByteArray &data, int mode = 0600);

// The permission bits of the regular file at `path` (a link is not followed), so that a file written over keeps
// them; `fallback` when nothing, or something else, stands there.
int existingMode(const QString &path, int fallback);

// Appends `data` to the regular file at `path`, made with `mode` when missing; for logs and markers. An empty
// `data` only checks that the file can be appended to (and makes it).
Result append(const QString &path, const QByteArray &data, int mode = 0600);

struct ReadResult {
    enum class Status { Ok, Missing, NotRegularFile, TooLarge, Failed };
    Status status = Status::Failed;
    QByteArray data; // the whole file when Ok
    QString error; // what went wrong otherwise ("is a symbolic link", "is larger than 64 MiB")

    bool isOk() const { return status == Status::Ok; }
};

// Reads a whole file that this program wrote: only a regular file of at most `maxSize` bytes is read. Missing is
// the one outcome that means nothing is there.
ReadResult read(const QString &path, qint64 maxSize);

// Moves whatever stands at `path` (a link itself, never its target) to "<path>.corrupt". Earlier ones are kept
// as "<path>.corrupt.1" (the one before) up to "<path>.corrupt.<keep - 1>"; the oldest past that is deleted. A
// regular file moved aside is made readable by the user only. Missing `path` is a failure.
Result moveAside(const QString &path, int keep = 5);

// The name moveAside() gives the `index`-th newest copy: 0 is "<path>.corrupt".
QString asideName(const QString &path, int index);

} // namespace SafeFile
