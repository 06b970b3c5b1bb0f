#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

// The painting view of the mask painter: the source image fitted into the view (inset by 10 points), with the
// painted strokes drawn over it in translucent orange. Strokes are kept relative to the image, so the same
// strokes render on screen and, at the source's full pixel size, into the mask file.
class WidgetMaskCanvas : public QWidget {
    Q_OBJECT
public:
    // One painted or erased stroke. Points are normalised to 0…1 within the fitted image, x from its left edge
    // and y from its bottom edge; the width is the brush diameter over the source's width in points.
    struct Stroke {
        QList<QPointF> points;
        bool erases = false;
        double widthFraction = 0;

        friend bool operator==(const Stroke &, const Stroke &) = default;
    };

    // A job that renders the strokes it copied and encodes them as PNG; nothing when that fails.
    using Exporter = std::function<std::optional<QByteArray>()>;

    explicit WidgetMaskCanvas(const QImage &sourceImage, QWidget *parent = nullptr);

    const QImage &sourceImage() const { return m_sourceImage; }
    // The mask's size: the source's full pixel size.
    QSize pixelSize() const { return m_sourceImage.size(); }

    bool erases() const { return m_erases; }
    void setErases(bool erases) { m_erases = erases; }
    double brushSize() const { return m_brushSize; }
    void setBrushSize(double size) { m_brushSize = size; }
    const QList<Stroke> &strokes() const { return m_strokes; }
    void undo();
    void clear();
    bool hasPaintingStroke() const;

    // The fitted image rectangle in the view's coordinates.
    QRectF imageRect() const;

    // Nothing when the source has no usable pixel size.
    std::optional<Exporter> maskExporter() const;

    // The strokes drawn into a new width × height image, premultiplied RGBA: painted pixels in `color`, the rest
    // fully transparent. Nothing when the image cannot be allocated.
    static std::optional<QImage> renderMask(const QList<Stroke> &strokes, int width, int height,
                                            const QColor &color);
    static std::optional<QByteArray> encodePNG(const QImage &image);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointF normalised(const QPointF &location) const;

    QImage m_sourceImage;
    QImage m_shownImage;
    bool m_erases = false;
    double m_brushSize = 32;
    QList<Stroke> m_strokes;
    // Whether the press of the drag in progress started a stroke: a drag that began outside the image must not
    // extend an earlier stroke.
    bool m_pressStartedStroke = false;
};
