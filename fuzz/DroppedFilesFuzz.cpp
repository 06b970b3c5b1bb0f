// A drop from another program: its URI list, Mozilla URL text and promised file are translated into the items a
// drop canvas delivers, and an outside name into a file name. Parts are separated by NUL.
#include "FuzzSupport.h"
#include "UI/DropFiles.h"
#include "UI/MediaDropCanvasView.h"

#include <QApplication>
#include <QFileInfo>
#include <QMimeData>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::prepareEnvironment();
    new QApplication(FuzzSupport::argc, FuzzSupport::argv); // lives as long as the process
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    static MediaDropCanvasView *canvas = [] {
        auto *view = new MediaDropCanvasView;
        view->acceptsExtension = [](const QString &extension) {
            return extension == QLatin1String("png") || extension == QLatin1String("mp4");
        };
        return view;
    }();
    QList<QUrl> delivered;
    canvas->onDrop = [&delivered](const QUrl &url, const QPointF &) { delivered.append(url); };

    QList<QByteArray> parts = FuzzSupport::bytes(data, size).split('\0');
    while (parts.size() < 3)
        parts.append(QByteArray());
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), parts[0]);
    mime.setData(QStringLiteral("text/x-moz-url"), parts[1]);
    canvas->canAccept(&mime);
    canvas->performDrop(&mime, QPointF());
    for (const QUrl &url : delivered)
        if (!url.isLocalFile() && !canvas->acceptsExtension(QFileInfo(url.path()).suffix().toLower()))
            abort(); // a web address is delivered only with an accepted extension

    const QString name = DropFiles::cleanFileName(QString::fromUtf8(parts[2]), QStringLiteral("fallback"));
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/')) ||
        name.toUtf8().size() > 200)
        abort();
    return 0;
}
