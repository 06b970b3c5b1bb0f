#pragma once

#include "Media/MediaInfo.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSizeF>
#include <QString>

// The picture of an item that has no image of its own: a rounded coloured tile with a short upper-case badge (the
// file type, or a symbol), coloured by the item's kind and, for text and other files, its extension. Every call
// draws a new image; callers keep what they get. Static only; draws into a QImage, so any thread may call it.
class FileTypeIcon {
public:
    FileTypeIcon() = delete;

    struct Style {
        QColor fillColor;
        QString badge;
        QColor textColor;
        double fontScale = 0.28; // badge font size as a fraction of the image width
        QFont::Weight weight = QFont::Bold;
    };

    // An image of `size` points (at devicePixelRatio pixels per point).
    static QImage makeImage(const MediaInfo &info, const QSizeF &size, qreal devicePixelRatio = 1.0);
    static Style style(const MediaInfo &info);
    // The badge's font size in points at an image width: fontScale × width, but never below 10.
    static double badgeFontSize(const Style &style, double width);

private:
    static Style textStyle(const QString &extension);
    static Style otherStyle(const QString &extension);
    static QString badgeText(const QString &extension, const QString &fallback);
    static double lengthScale(const QString &extension, const QString &fallback);
};
