#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The folder a local document's page may show pictures from: the root of the git work tree that holds the document,
// else the document's own folder. It is opened once, and every file is opened beneath that descriptor with the
// kernel refusing any step out of it (openat2 with RESOLVE_BENEATH: no "..", absolute path or symbolic link leaves
// the folder, however it is spelt). Only regular files are read, never blocking on a FIFO or a device, and none
// larger than sizeLimit. A file is handed out only when its bytes decode as a picture, whatever its name says; an SVG
// (or a compressed one) is drawn into a PNG by the picture helper, a process of its own (PictureHelper, SvgDrawing:
// judged after it is read, in any encoding, refused when it names any other file or address, and drawn within
// bounds of processor time and memory that the kernel keeps): with the short budget of a page's picture, and once
// more with the long one of an opened picture when the short one ran out, for as long as the page wants it. An honest
// drawing the inspector shows is never a missing picture in a page. Read-only, thread-safe; picture() blocks.
class DocumentFolder {
public:
    // The folder for a local document; nothing when the document's folder cannot be opened.
    static std::shared_ptr<DocumentFolder> forDocument(const QString &documentPath);
    // The root of the git work tree holding `folder` (the nearest folder with a ".git" entry), else `folder` itself.
    static QString servedRoot(const QString &folder);

    ~DocumentFolder();
    DocumentFolder(const DocumentFolder &) = delete;
    DocumentFolder &operator=(const DocumentFolder &) = delete;

    QString root() const { return m_root; }
    // The path of a file below the root relative to it ("docs/README.md"); nothing for a path outside it.
    std::optional<QString> relativePath(const QString &absolutePath) const;
    // The absolute path of a relative one, when it names something below the root that exists (checked beneath the
    // root's descriptor, so a link out of the folder names nothing).
    std::optional<QString> existingPath(const QString &relativePath) const;

    // tooComplex: a drawing that would take longer or more memory than its bound, or the helper could not draw.
    // abandoned: a drawing given up because nobody wanted it any more.
    enum class Failure { none, outside, missing, notRegular, tooLarge, notPicture, unreadable, tooComplex, abandoned };
    struct Picture {
        QByteArray bytes;
        QByteArray mimeType;
        Failure failure = Failure::none;
        bool ok() const { return failure == Failure::none; }
    };
    // The picture at a path relative to the root, as the page gets it. `wanted`, when given, says whether the page
    // still waits for it: a drawing on its long budget is given up once it says no.
    Picture picture(const QString &relativePath, const std::function<bool()> &wanted = {}) const;

    static constexpr qint64 sizeLimit = 64 * 1024 * 1024;

private:
    DocumentFolder(QString root, int descriptor);
    // A descriptor of the file beneath the root (opened with `flags`), or -1 with errno set.
    int openBeneath(const QString &relativePath, int flags) const;

    QString m_root;
    int m_descriptor = -1;
};
