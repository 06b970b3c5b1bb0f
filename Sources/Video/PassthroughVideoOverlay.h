#pragma once

#include <QVideoFrame>
#include <QWidget>

class QVideoSink;

// A view that paints the frames of a QMediaPlayer and never takes a click, a scroll or a drag: events go to the
// view underneath (the tile or pane that owns it). Give the player its videoSink(); frames are drawn letter-boxed
// (fit) or cropped to cover the view (fill), turned by rotation() so that portrait clips stand upright.
class PassthroughVideoOverlay : public QWidget {
    Q_OBJECT
public:
    enum class Gravity { fit, fill };

    explicit PassthroughVideoOverlay(QWidget *parent = nullptr);
    ~PassthroughVideoOverlay() override;

    QVideoSink *videoSink() const { return m_sink; }

    Gravity gravity() const { return m_gravity; }
    void setGravity(Gravity gravity);
    // Clockwise turn in degrees (a multiple of 90) applied to every frame.
    int rotation() const { return m_rotation; }
    void setRotation(int degrees);

    bool hasFrame() const { return m_frame.isValid(); }
    // The frame now shown, upright; a null image when there is none.
    QImage currentImage() const;
    // Forgets the frame now shown (the view turns black).
    void clear();

    // Where a frame of `frameSize` (before the turn) lands inside `bounds`.
    static QRectF targetRect(const QSizeF &frameSize, int rotation, const QRectF &bounds, Gravity gravity);

Q_SIGNALS:
    // Each valid frame as it arrives; `startTime` in microseconds (-1 when the frame has none).
    void frameArrived(qint64 startTime);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void takeFrame(const QVideoFrame &frame);

    QVideoSink *m_sink = nullptr;
    QVideoFrame m_frame;
    Gravity m_gravity = Gravity::fit;
    int m_rotation = 0;
};
