#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>

// The content panel's image view: one image fitted into the view with its aspect kept and centred, scaled about
// the view's centre by the zoom the panel sets, and moved by dragging or scrolling as far as the zoomed image
// overflows the view (y down). The panel owns the zoom; the view owns the pan. Main thread.
class ImageFillView : public QWidget {
    Q_OBJECT
public:
    explicit ImageFillView(QWidget *parent = nullptr);

    void setImage(const QImage &image, const QSizeF &pointSize);
    // Lets the image go (a hidden panel holds no pixels).
    void clearImage();
    const QImage &image() const { return m_image; }
    QSizeF imageSize() const { return m_imageSize; }

    double currentZoom() const { return m_currentZoom; }
    // Does not clamp the pan: a pan taken at a higher zoom stays until reset.
    void setCurrentZoom(double zoom);
    QPointF panOffset() const { return m_panOffset; }
    void setPanOffset(const QPointF &offset);

    // The pan clamped to the zoomed image's overflow on each side: (image × fit × z − view) / 2, at least 0. Left
    // as it is unless z is above 1 and the image and view have sizes.
    static QPointF constrainedPan(const QPointF &pan, const QSizeF &image, const QSizeF &view, qreal z);
    // Where the image is drawn in a view of the given size: fitted, centred, scaled by z about the centre and moved
    // by pan × z.
    static QRectF imageRect(const QSizeF &image, const QSizeF &view, qreal z, const QPointF &pan);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void constrainPan();

    QImage m_image;
    QSizeF m_imageSize;
    QPointF m_panOffset;
    QPointF m_lastMouseLocation;
    double m_currentZoom = 1.0;
    bool m_isDragging = false;
};
