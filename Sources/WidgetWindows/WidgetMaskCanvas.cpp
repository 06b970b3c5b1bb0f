#include "WidgetWindows/WidgetMaskCanvas.h"

#include "UI/DesignCanvas.h"
#include "UI/PanelStyle.h"

#include <QBuffer>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

WidgetMaskCanvas::WidgetMaskCanvas(const QImage &sourceImage, QWidget *parent)
    : QWidget(parent)
    , m_sourceImage(sourceImage)
{
    // The view shows the image far smaller than a large source; one reduced copy keeps each redraw cheap.
    m_shownImage = sourceImage.width() > 2048 || sourceImage.height() > 2048
                       ? sourceImage.scaled(2048, 2048, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                       : sourceImage;
    setCursor(Qt::CrossCursor);
}

void WidgetMaskCanvas::undo()
{
    if (!m_strokes.isEmpty())
        m_strokes.removeLast();
    update();
}

void WidgetMaskCanvas::clear()
{
    m_strokes.clear();
    update();
}

bool WidgetMaskCanvas::hasPaintingStroke() const
{
    return std::any_of(m_strokes.begin(), m_strokes.end(), [](const Stroke &s) { return !s.erases; });
}

QRectF WidgetMaskCanvas::imageRect() const
{
    const qreal inset = 10 * DesignCanvas::scaleOf(this);
    const QRectF area = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // An image without a size fills the inset area.
    return DesignCanvas::fittedFrame(m_sourceImage.size(), area);
}

QPointF WidgetMaskCanvas::normalised(const QPointF &location) const
{
    const QRectF r = imageRect();
    // y is kept from the image's bottom edge.
    return QPointF((location.x() - r.left()) / std::max<qreal>(r.width(), 1),
                   (r.bottom() - location.y()) / std::max<qreal>(r.height(), 1));
}

void WidgetMaskCanvas::mousePressEvent(QMouseEvent *event)
{
    m_pressStartedStroke = false;
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF location = event->position();
    if (!imageRect().contains(location))
        return;
    const double pointsWidth = m_sourceImage.width() / std::max<qreal>(m_sourceImage.devicePixelRatio(), 0.0001);
    m_strokes.append({{normalised(location)}, m_erases, m_brushSize / std::max(pointsWidth, 1.0)});
    m_pressStartedStroke = true;
    update();
}

void WidgetMaskCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_pressStartedStroke || m_strokes.isEmpty())
        return;
    const QRectF r = imageRect();
    const QPointF clamped(std::clamp(event->position().x(), r.left(), r.right()),
                          std::clamp(event->position().y(), r.top(), r.bottom()));
    m_strokes.last().points.append(normalised(clamped));
    update();
}

void WidgetMaskCanvas::mouseReleaseEvent(QMouseEvent *)
{
    m_pressStartedStroke = false;
}

void WidgetMaskCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal s = DesignCanvas::scaleOf(this);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 9 * s, 9 * s);
    painter.fillPath(background, PanelStyle::inspectCanvas());

    const QRectF r = imageRect();
    if (!m_shownImage.isNull())
        painter.drawImage(r, m_shownImage);
    // The overlay is rendered at the rectangle's size in device pixels, so it stays sharp on dense screens.
    const qreal ratio = devicePixelRatioF();
    const int w = std::max(1, int(r.width() * ratio)), h = std::max(1, int(r.height() * ratio));
    if (std::optional<QImage> overlay = renderMask(m_strokes, w, h, PanelStyle::accent())) {
        painter.setOpacity(0.55);
        painter.drawImage(r, *overlay);
        painter.setOpacity(1);
    }
    QPainterPath frame;
    frame.addRoundedRect(r, 8 * s, 8 * s);
    painter.strokePath(frame, QPen(PanelStyle::inspectLine(), 1));
}

std::optional<WidgetMaskCanvas::Exporter> WidgetMaskCanvas::maskExporter() const
{
    const QSize size = pixelSize();
    if (size.width() < 1 || size.height() < 1)
        return std::nullopt;
    const QList<Stroke> strokes = m_strokes;
    return Exporter([strokes, size]() -> std::optional<QByteArray> {
        std::optional<QImage> image = renderMask(strokes, size.width(), size.height(), Qt::white);
        if (!image)
            return std::nullopt;
        return encodePNG(*image);
    });
}

std::optional<QImage> WidgetMaskCanvas::renderMask(const QList<Stroke> &strokes, int width, int height,
                                                   const QColor &color)
{
    if (width < 1 || height < 1)
        return std::nullopt;
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return std::nullopt; // too large to allocate
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Stroke &stroke : strokes) {
        if (stroke.points.isEmpty())
            continue;
        painter.setCompositionMode(stroke.erases ? QPainter::CompositionMode_Clear
                                                 : QPainter::CompositionMode_SourceOver);
        const qreal r = std::max(stroke.widthFraction * width * 0.5, 1.0);
        // The strokes count y from the bottom; the image's rows run from the top.
        auto map = [&](const QPointF &p) { return QPointF(p.x() * width, (1 - p.y()) * height); };
        if (stroke.points.size() == 1) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(map(stroke.points.first()), r, r);
        } else {
            painter.setPen(QPen(color, 2 * r, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            QPolygonF line;
            line.reserve(stroke.points.size());
            for (const QPointF &point : stroke.points)
                line.append(map(point));
            painter.drawPolyline(line);
        }
    }
    painter.end();
    return image;
}

std::optional<QByteArray> WidgetMaskCanvas::encodePNG(const QImage &image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Light compression: a mask is mostly one colour and packs small anyway, while full compression of a
    // 12-megapixel image would take most of the export's time.
    writer.setQuality(80);
    if (!writer.write(image))
        return std::nullopt;
    return data;
}
