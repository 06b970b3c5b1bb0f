#pragma once

#include <QSet>
#include <QString>

// The image file extensions the program treats as images: a fixed list of well-known image, camera-raw and icon
// formats united with every format the image readers of this machine decode (Qt's image plugins and libheif).
// Lower-case words without the dot. Static only; the sets are built once, on first use, from any thread.
class ImageFormatSupport {
public:
    ImageFormatSupport() = delete;

    static const QSet<QString> &extensions();
    // Whether `extension` (any letter case, no dot) names an image: a word of extensions(), or an extension whose
    // MIME type is an image type that a reader of this machine decodes.
    static bool supports(const QString &extension);

private:
    static const QSet<QString> &explicitExtensions();
    static const QSet<QString> &runtimeExtensions();
    // The MIME types the image readers decode.
    static const QSet<QString> &readableMimeTypes();
    // Whether the MIME type of files named "x.<word>" is an image type that a reader decodes.
    static bool isReadableImageType(const QString &word);
};
