#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

// A temporary HOME with the XDG folders inside it, so a benchmark's logs, settings and caches never touch the
// user's own. Make one first thing in main(), before anything reads those folders.
class BenchHome {
public:
    BenchHome()
        : m_root(QDir::tempPath() + QStringLiteral("/tobrel-bench-XXXXXX"))
    {
        const QByteArray path = QFile::encodeName(m_root.path());
        setenv("HOME", path.constData(), 1);
        setenv("XDG_DATA_HOME", (path + "/.local/share").constData(), 1);
        setenv("XDG_CACHE_HOME", (path + "/.cache").constData(), 1);
        setenv("XDG_CONFIG_HOME", (path + "/.config").constData(), 1);
        setenv("XDG_RUNTIME_DIR", path.constData(), 1);
        // Benchmarks run from their own folder: the video still helper lies in the build folder.
        setenv("TOBREL_STILL_HELPER", TOBREL_BINARY_DIR "/tobrel-still", 0);
        setenv("TOBREL_OCR_HELPER", TOBREL_BINARY_DIR "/tobrel-ocr", 0);
        setenv("TOBREL_COLOUR_HELPER", TOBREL_BINARY_DIR "/tobrel-colour", 0);
        setenv("TOBREL_PICTURE_HELPER", TOBREL_BINARY_DIR "/tobrel-picture", 0);
    }

    QString path() const { return m_root.path(); }

private:
    QTemporaryDir m_root;
};
