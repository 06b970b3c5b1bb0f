#include "UI/MediaDropCanvasView.h"

#include "Platform/Dispatch.h"
#include "Platform/StandardPaths.h"
#include "UI/DropFiles.h"
#include "UI/DropHandOff.h"

#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QUuid>

namespace {

QString lowerExtension(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

// Firefox writes its promise data as UTF-16 on some setups and UTF-8 on others.
QString decodeText(const QByteArray &data)
{
    if (data.size() >= 2 && data.size() % 2 == 0 && data.at(1) == '\0')
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(data.constData()), data.size() / 2)
            .remove(QChar(0))
            .trimmed();
    return QString::fromUtf8(data).remove(QChar(0)).trimmed();
}

// Drop handling for a view that lies above the canvas.
class DropForwarder : public QObject {
public:
    DropForwarder(QWidget *view, MediaDropCanvasView *target)
        : QObject(view)
        , m_view(view)
        , m_target(target)
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (m_target && m_target->canAccept(drag->mimeData())) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            if (!m_target) {
                drop->ignore();
                return true;
            }
            const QPointF point = m_target->mapFromGlobal(m_view->mapToGlobal(drop->position()));
            if (m_target->performDrop(drop->mimeData(), point)) {
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
            } else {
                drop->ignore();
            }
            return true;
        }
        default:
            return false;
        }
    }

private:
    QWidget *m_view;
    QPointer<MediaDropCanvasView> m_target;
};

} // namespace

MediaDropCanvasView::MediaDropCanvasView(QWidget *parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
}

MediaDropCanvasView::~MediaDropCanvasView() = default;

const QSet<QString> &MediaDropCanvasView::videoExtensions()
{
    static const QSet<QString> set = {
        QStringLiteral("mp4"),  QStringLiteral("mov"), QStringLiteral("m4v"),  QStringLiteral("mpg"),
        QStringLiteral("mpeg"), QStringLiteral("mpe"), QStringLiteral("m2v"),  QStringLiteral("ts"),
        QStringLiteral("m2ts"), QStringLiteral("mts"), QStringLiteral("3gp"),  QStringLiteral("3gpp"),
        QStringLiteral("3g2"),  QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("avi")};
    return set;
}

QStringList MediaDropCanvasView::imageDataTypes()
{
    return {QStringLiteral("image/png"), QStringLiteral("image/tiff"), QStringLiteral("image/jpeg"),
            QStringLiteral("image/heic"), QStringLiteral("image/webp")};
}

QStringList MediaDropCanvasView::promiseTypes()
{
    // A promised file on X11 desktops: the address of the file the source would save, with a suggested name.
    return {QStringLiteral("application/x-moz-file-promise-url")};
}

QStringList MediaDropCanvasView::imageDraggedTypes()
{
    return QStringList{QStringLiteral("text/uri-list"), QStringLiteral("text/x-moz-url")} + imageDataTypes() +
           promiseTypes();
}

QString MediaDropCanvasView::dropsFolder()
{
    const QString temporary = StandardPaths::privateTemporaryFolder();
    if (temporary.isEmpty())
        return {};
    const QString folder = QDir(temporary).filePath(QStringLiteral("TobrelDrops"));
    return StandardPaths::ensurePrivateDirectory(folder) ? folder : QString();
}

bool MediaDropCanvasView::accepts(const QUrl &url) const
{
    return acceptsExtension && acceptsExtension(lowerExtension(url.path()));
}

bool MediaDropCanvasView::canAccept(const QMimeData *data) const
{
    if (!data)
        return false;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls)
        if (url.isLocalFile() && accepts(url))
            return true;
    for (const QUrl &url : urls)
        if (!url.isLocalFile() && accepts(url))
            return true;
    for (const QString &type : promiseTypes())
        if (data->hasFormat(type))
            return true;
    if (acceptsImageData)
        for (const QString &type : imageDataTypes())
            if (data->hasFormat(type))
                return true;
    return false;
}

bool MediaDropCanvasView::performDrop(const QMimeData *data, const QPointF &point)
{
    if (!data)
        return false;
    QList<QUrl> items;
    const QList<QUrl> urls = data->urls();
    // Every dropped file is delivered once the drop is taken; web addresses only with an accepted extension.
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            items.append(url);
    for (const QUrl &url : urls)
        if (!url.isLocalFile() && accepts(url))
            items.append(url);
    if (!items.isEmpty()) {
        deliver(items, point);
        return true;
    }
    if (handlePromises(data, point))
        return true;
    return acceptsImageData && handleImageData(data, point);
}

bool MediaDropCanvasView::handlePromises(const QMimeData *data, const QPointF &point)
{
    const QString type = promiseTypes().constFirst();
    if (!data->hasFormat(type))
        return false;
    const QUrl source(decodeText(data->data(type)));
    const QString suggested = decodeText(data->data(QStringLiteral("application/x-moz-file-promise-dest-filename")));
    QPointer<MediaDropCanvasView> self(this);
    Dispatch::background([self, source, suggested, point] {
        if (!source.isValid())
            return;
        const QString folder = MediaDropCanvasView::dropsFolder();
        const std::optional<QString> received = DropFiles::receivePromise(source, suggested, folder);
        if (!received)
            return;
        Dispatch::main([self, path = *received, point] {
            // The canvas may be gone by now; the received file stays in the folder either way.
            if (!self || !self->acceptsExtension || !self->acceptsExtension(lowerExtension(path)))
                return;
            if (self->onDrop)
                self->onDrop(QUrl::fromLocalFile(path), point);
        });
    });
    return true;
}

bool MediaDropCanvasView::handleImageData(const QMimeData *data, const QPointF &point)
{
    QByteArray bytes;
    for (const QString &type : imageDataTypes()) {
        if (data->hasFormat(type)) {
            bytes = data->data(type);
            break;
        }
    }
    if (bytes.isEmpty())
        return false;
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    // Pictures only whose readers are bounded here: an SVG's renderer is run by the picture helper alone (dropped as
    // a file, it takes that road).
    const QByteArray format = reader.format().toLower();
    if (format == "svg" || format == "svgz")
        return false;
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return false;
    const QString name = QStringLiteral("dropped-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper() +
                         QStringLiteral(".png");
    const std::optional<QString> path = DropFiles::writeNewFile(dropsFolder(), name, png);
    if (!path)
        return false;
    deliver({QUrl::fromLocalFile(*path)}, point);
    return true;
}

void MediaDropCanvasView::deliver(const QList<QUrl> &items, const QPointF &point)
{
    // Each item may open or close a window: after the drag, never inside its drop event.
    QPointer<MediaDropCanvasView> self(this);
    DropHandOff::afterDrop(this, [self, items, point] {
        for (const QUrl &url : items) {
            if (!self || !self->onDrop)
                return;
            self->onDrop(url, point);
        }
    });
}

void MediaDropCanvasView::dragEnterEvent(QDragEnterEvent *event)
{
    if (canAccept(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void MediaDropCanvasView::dragMoveEvent(QDragMoveEvent *event)
{
    if (canAccept(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void MediaDropCanvasView::dropEvent(QDropEvent *event)
{
    if (performDrop(event->mimeData(), event->position())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void MediaDropCanvasView::forwardDrops(QWidget *view, MediaDropCanvasView *target)
{
    view->setAcceptDrops(true);
    view->installEventFilter(new DropForwarder(view, target));
}
