#pragma once

#include <QImage>
#include <QList>

#include <memory>

// The picture of one image at halved sizes, for painting a large image quickly at any zoom: level 0 is the image
// itself, each further level half the one before (smoothly scaled), down to about 256 pixels. Built off the main
// thread once per new image; painting then draws only the visible part of the smallest level that still has at
// least one pixel per device pixel.
class ImagePyramid {
public:
    ImagePyramid() = default;
    explicit ImagePyramid(const QImage &image) { m_levels.append(image); }

    // Any thread: every level of `image`. Slow for large images (smooth scaling).
    static ImagePyramid build(const QImage &image);
    // Main thread: the levels already built for this image (same cache key) by a pane that still shows it, so
    // panes showing one image share one pyramid; nothing when none is alive.
    static std::shared_ptr<const ImagePyramid> existing(const QImage &image);
    static void remember(const QImage &image, const std::shared_ptr<const ImagePyramid> &pyramid);

    bool isEmpty() const { return m_levels.isEmpty(); }
    int levelCount() const { return int(m_levels.size()); }
    const QImage &level(int index) const { return m_levels[index]; }
    // The level to draw at `deviceScale` device pixels per pixel of level 0: the smallest whose factor
    // (1, 1/2, 1/4…) is at least the scale.
    int levelFor(qreal deviceScale) const;
    static qreal factor(int level) { return 1.0 / qreal(1 << level); }

private:
    QList<QImage> m_levels;
};
