#include "Inspect/ImagePyramid.h"

#include <algorithm>

ImagePyramid ImagePyramid::build(const QImage &image)
{
    ImagePyramid pyramid(image);
    if (image.isNull())
        return pyramid;
    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    QImage current = image;
    while (std::max(current.width(), current.height()) > 512) {
        QImage half = current.scaled(std::max(1, current.width() / 2), std::max(1, current.height() / 2),
                                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (half.format() != format)
            half.convertTo(format);
        pyramid.m_levels.append(half);
        current = half;
    }
    return pyramid;
}

int ImagePyramid::levelFor(qreal deviceScale) const
{
    int level = 0;
    while (level + 1 < levelCount() && factor(level + 1) >= deviceScale)
        ++level;
    return level;
}
