#pragma once

#include <QImage>
#include <QVideoFrame>
#include <QWidget>

#include <memory>

class QVideoSink;

// A view that paints the frames of a QMediaPlayer and never takes a click, a scroll or a drag: events go to the
// view underneath (the tile or pane that owns it). Give the player its videoSink(); frames are drawn letter-boxed
// (fit) or cropped to cover the view (fill), turned by rotation() so that portrait clips stand upright, and
// optionally zoomed about the centre.
//
// The main thread only draws. Each arriving frame goes into a one-frame mailbox; a worker takes the newest one,
// converts it and scales the part that shows to the view's pixel size, and hands the image back. A frame that
// arrives while the previous one still waits in the mailbox replaces it, so a slow conversion drops frames
// instead of falling behind. A resize, turn or zoom converts the last frame again.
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
    // 1 shows the whole frame; 2 shows its centre twice as large (the view clips the rest).
    qreal zoomScale() const { return m_zoomScale; }
    void setZoomScale(qreal scale);

    bool hasFrame() const { return m_frame.isValid(); }
    // The upright size of the last frame that arrived; empty without one.
    QSize frameSize() const;
    // The frame now shown, upright and at full size, converted on the calling thread; a null image when there is
    // none. For captures, not for drawing.
    QImage currentImage() const;
    // The last frame that arrived (invalid without one), to convert elsewhere with uprightImage().
    QVideoFrame currentFrame() const { return m_frame; }
    // A frame as an RGB image at full size, turned clockwise by `rotation`; any thread.
    static QImage uprightImage(const QVideoFrame &frame, int rotation);
    // What the view draws now: the converted, scaled image (a null image before the first one is ready).
    QImage shownImage() const { return m_shown; }
    // Frames converted since the view was made (tests: a burst of frames converts few of them).
    int conversions() const;
    // Forgets the frame now shown (the view turns black).
    void clear();

    // Where a frame of `frameSize` (before the turn) lands inside `bounds`.
    static QRectF targetRect(const QSizeF &frameSize, int rotation, const QRectF &bounds, Gravity gravity);

Q_SIGNALS:
    // Each valid frame as it arrives; `startTime` in microseconds (-1 when the frame has none).
    void frameArrived(qint64 startTime);
    // A frame reached the screen (its converted image is what the view now draws).
    void framePresented(qint64 startTime);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Mailbox;
    struct Job;

    // Converts what waits in the mailbox until it is empty; on a pool thread.
    static void drain(const std::shared_ptr<Mailbox> &mailbox);
    void takeFrame(const QVideoFrame &frame);
    void submit(const QVideoFrame &frame);
    void present(const QImage &image, const QRectF &where, const QSize &viewSize, qint64 startTime);
    Job jobFor(const QVideoFrame &frame) const;

    QVideoSink *m_sink = nullptr;
    std::shared_ptr<Mailbox> m_mailbox;
    QVideoFrame m_frame;
    QImage m_shown;
    QRectF m_shownRect;
    QSize m_shownViewSize;
    Gravity m_gravity = Gravity::fit;
    int m_rotation = 0;
    qreal m_zoomScale = 1.0;
};
