#include "UI/ImageResources.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

namespace ImageResources {

namespace {

QSvgRenderer *svgRenderer(const QString &file)
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto it = renderers.find(file);
    if (it == renderers.end())
        it = renderers.insert(file, std::make_shared<QSvgRenderer>(file));
    return it.value()->isValid() ? it.value().get() : nullptr;
}

QRectF fitted(const QSizeF &natural, const QRectF &rect)
{
    if (natural.isEmpty())
        return rect;
    const QSizeF size = natural.scaled(rect.size(), Qt::KeepAspectRatio);
    return QRectF(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

} // namespace

QString path(const QString &name)
{
    // The artwork is built into the program and never changes: each name is looked up once.
    static QMutex mutex;
    static QHash<QString, QString> found;
    QMutexLocker lock(&mutex);
    if (const auto it = found.constFind(name); it != found.constEnd())
        return *it;
    QString result;
    for (const char *suffix : {".svg", ".png", ".gif"}) {
        const QString candidate = QStringLiteral(":/Images/") + name + QLatin1String(suffix);
        if (QFile::exists(candidate)) {
            result = candidate;
            break;
        }
    }
    found.insert(name, result);
    return result;
}

bool exists(const QString &name)
{
    return !name.isEmpty() && !path(name).isEmpty();
}

void draw(QPainter &painter, const QString &name, const QRectF &rect)
{
    const QString file = path(name);
    if (file.isEmpty())
        return;
    if (file.endsWith(QLatin1String(".svg"))) {
        if (QSvgRenderer *renderer = svgRenderer(file))
            renderer->render(&painter, fitted(renderer->defaultSize(), rect));
        return;
    }
    const QImage image(file);
    if (!image.isNull())
        painter.drawImage(fitted(image.size(), rect), image);
}

namespace {

// The named artwork drawn into a transparent image of `size` points at `ratio`, painted in `color` where it is drawn.
QImage tintedImage(const QString &name, const QColor &color, const QSizeF &size, qreal ratio)
{
    const int w = std::max(1, int(std::ceil(size.width() * ratio)));
    const int h = std::max(1, int(std::ceil(size.height() * ratio)));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(QPointF(0, 0), size);
    draw(p, name, bounds);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(bounds, color);
    p.end();
    return image;
}

} // namespace

QImage tinted(const QString &name, const QColor &color, qreal size, qreal devicePixelRatio)
{
    if (!exists(name) || size <= 0)
        return {};
    return tintedImage(name, color, QSizeF(size, size), devicePixelRatio);
}

void drawTinted(QPainter &painter, const QString &name, const QRectF &rect, const QColor &color)
{
    if (!exists(name) || rect.isEmpty())
        return;
    const qreal ratio = std::max<qreal>(painter.device() ? painter.device()->devicePixelRatioF() : 1, 1);
    // A tinted symbol is drawn once for its name, colour, size and density, then kept: toolbars paint the same
    // few symbols again at every change near them, and drawing the vector artwork each time was most of it.
    const QString key = QStringLiteral("%1|%2|%3x%4|%5")
                            .arg(name, QString::number(color.rgba(), 16))
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(ratio);
    static QMutex mutex;
    static QHash<QString, QImage> drawn;
    QImage image;
    {
        QMutexLocker lock(&mutex);
        image = drawn.value(key);
    }
    if (image.isNull()) {
        image = tintedImage(name, color, rect.size(), ratio);
        QMutexLocker lock(&mutex);
        if (drawn.size() >= 256)
            drawn.clear();
        drawn.insert(key, image);
    }
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(rect, image);
    painter.restore();
}

} // namespace ImageResources
