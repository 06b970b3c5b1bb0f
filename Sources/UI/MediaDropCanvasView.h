#pragma once

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>

class QDropEvent;
class QMimeData;

// The drop target behind the image inspector and the video compare window: it takes dropped files and web
// addresses whose extension its owner accepts, promised files (written only when the drop happens) and,
// when allowed, raw image data from another application, and reports each item as a URL with the drop
// point through onDrop, on the main thread, once the drag has ended (never inside the drop event). Promised files and image data become files in the private
// temporary folder "TobrelDrops". Views that lie above the canvas forward their drags with forwardDrops().
class MediaDropCanvasView : public QWidget {
    Q_OBJECT
public:
    explicit MediaDropCanvasView(QWidget *parent = nullptr);
    ~MediaDropCanvasView() override;

    // Decides which files and web addresses are taken (lower-case extension); none: no file is taken.
    std::function<bool(const QString &)> acceptsExtension;
    bool acceptsImageData = false;
    std::function<void(const QUrl &, const QPointF &)> onDrop;

    static const QSet<QString> &videoExtensions();
    // Every media drop target, and every view that forwards to one, accepts exactly these types.
    static QStringList imageDraggedTypes();
    static QStringList imageDataTypes();
    static QStringList promiseTypes();
    // The folder promised files and image data are written to; created (private) when missing. Empty when no
    // private temporary folder can be had.
    static QString dropsFolder();

    bool canAccept(const QMimeData *data) const;
    // Takes the dropped items and delivers them at the next turn of the event loop; false when the drop was not
    // taken. `point` is in the canvas's coordinates.
    bool performDrop(const QMimeData *data, const QPointF &point);

    // Makes `view` hand its drags to `target` (held weakly), with points converted to the canvas.
    static void forwardDrops(QWidget *view, MediaDropCanvasView *target);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool accepts(const QUrl &url) const;
    bool handlePromises(const QMimeData *data, const QPointF &point);
    bool handleImageData(const QMimeData *data, const QPointF &point);
    void deliver(const QList<QUrl> &items, const QPointF &point);
};
