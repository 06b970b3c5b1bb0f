#pragma once

#include <QImage>
#include <QString>

#include <optional>

// Stores captures: each one a new PNG in the capture folder ("Tobrel" in the user's Pictures folder), named
// after the file it was captured from and its pixel size, never over an existing file. save() blocks on the
// disk, so callers run it on Dispatch::background; it touches no shared state.
class CaptureOutput {
public:
    CaptureOutput() = delete;

    // The capture folder; reading it creates nothing.
    static QString directory();
    // The source's name without its last extension, "/" and ":" turned into "-", trimmed and cut to 80
    // characters; "Capture" when nothing is left or there is no source.
    static QString baseName(const std::optional<QString> &sourceName);
    // Writes the image as "<base>-capture-<W>x<H>.png" (or "…-2.png", "…-3.png" while taken) into folder, made
    // when missing. The path written, or nothing when the folder or the file cannot be made.
    static std::optional<QString> save(const QImage &image, const std::optional<QString> &sourceName,
                                       const QString &folder = directory());
};
