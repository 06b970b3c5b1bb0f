#include "Inspect/ImagePyramid.h"

#include <QHash>

#include <algorithm>

namespace {

QHash<qint64, std::weak_ptr<const ImagePyramid>> &livePyramids()
{
    static QHash<qint64, std::weak_ptr<const ImagePyramid>> pyramids;
    return pyramids;
}

} // namespace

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

std::shared_ptr<const ImagePyramid> ImagePyramid::existing(const QImage &image)
{
    auto &pyramids = livePyramids();
    const auto found = pyramids.constFind(image.cacheKey());
    if (found == pyramids.constEnd())
        return nullptr;
    std::shared_ptr<const ImagePyramid> pyramid = found->lock();
    if (!pyramid)
        pyramids.remove(image.cacheKey());
    return pyramid;
}

void ImagePyramid::remember(const QImage &image, const std::shared_ptr<const ImagePyramid> &pyramid)
{
    auto &pyramids = livePyramids();
    // Forget the pyramids nobody shows any more, so the table stays as small as the panes' images.
    for (auto it = pyramids.begin(); it != pyramids.end();)
        it = it->expired() ? pyramids.erase(it) : std::next(it);
    pyramids.insert(image.cacheKey(), pyramid);
}
