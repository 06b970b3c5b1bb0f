#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QFile;

// Opens a file that a user named or a server sent, for reading. Nothing here ever blocks on what the path names: a
// FIFO, a device node, a socket or a folder is refused before it is opened for reading (the check is repeated on
// the open descriptor, so a swap in between is caught), and a path containing NUL names nothing. A symbolic link to
// a regular file is followed (a user's link to a picture) unless the caller asks for Links::Refuse, as it should for
// files in our own folders. Static only; safe from any thread.
class RegularFile {
public:
    RegularFile() = delete;

    enum class Links { Follow, Refuse };
    enum class Failure {
        None,
        InvalidPath, // empty, or containing NUL
        Missing,
        NotRegular, // a folder, FIFO, device, socket, or a link when links are refused
        TooLarge,
        Unreadable, // permissions or an I/O error
    };

    struct Opened {
        std::unique_ptr<QFile> file; // open for reading at offset 0; null on failure
        qint64 size = 0;
        Failure failure = Failure::None;
        explicit operator bool() const { return file != nullptr; }
    };

    struct Contents {
        QByteArray data;
        Failure failure = Failure::None;
        bool ok() const { return failure == Failure::None; }
    };

    static Opened open(const QString &path, Links links = Links::Follow);
    // The same as a descriptor the caller owns and closes (blocking mode, close-on-exec); -1 on failure.
    static int openDescriptor(const QString &path, Links links = Links::Follow, Failure *failure = nullptr);
    // The whole file when it is a regular file of at most maxBytes; TooLarge (and no data) above that.
    static Contents read(const QString &path, qint64 maxBytes, Links links = Links::Follow);

    // Whether the path names a regular file now; stat only, nothing is opened.
    static bool isRegular(const QString &path, Links links = Links::Follow);
    // Whether the path names a folder now (for callers that want one); stat only.
    static bool isFolder(const QString &path, Links links = Links::Follow);
    // Whether the path names something that is there but is neither a regular file nor a folder: a FIFO, a socket or
    // a device, which no reader may open (it would wait for a writer, or read for ever). Stat only, so it never blocks
    // on what it asks about: the check every road makes before a user's path goes to a window.
    static bool isSpecial(const QString &path, Links links = Links::Follow);
    // Non-empty and free of NUL: the only strings that can name a file at all.
    static bool isValidPath(const QString &path);

    static QString describe(Failure failure);
};
