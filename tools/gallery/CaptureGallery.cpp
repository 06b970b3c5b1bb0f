// Gallery page of the crop editor: a frozen picture with a selection, once at rest and once with the ratio list
// open on a chosen ratio.
#include "Gallery.h"

#include "Capture/CaptureEditorView.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QImage landscape(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(92, 142, 201));
    sky.setColorAt(1, QColor(233, 190, 150));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 214, 120));
    p.drawEllipse(QPointF(size.width() * 0.7, size.height() * 0.3), size.height() * 0.08, size.height() * 0.08);
    QPainterPath hills;
    hills.moveTo(0, size.height());
    hills.cubicTo(size.width() * 0.3, size.height() * 0.5, size.width() * 0.6, size.height() * 0.9, size.width(),
                  size.height() * 0.6);
    hills.lineTo(size.width(), size.height());
    p.setBrush(QColor(58, 92, 64));
    p.drawPath(hills);
    return image;
}

void editorPage(GalleryContext &context)
{
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(900, 640);
    // The frozen picture lies where the inspector's pane showed it, with the canvas margin around it.
    auto *editor = new CaptureEditorView(landscape({4000, 3000}), QRectF(12, 12, 876, 616), &host);
    editor->setGeometry(host.rect());
    host.show();
    context.settle(100);
    context.grab(QStringLiteral("capture-editor"), &host);

    editor->pickRatio(CaptureRatio::sixteenNine);
    editor->toggleList();
    context.settle(100);
    context.grab(QStringLiteral("capture-editor-ratio-list"), &host);
}

} // namespace

TOBREL_GALLERY_PAGE("capture/editor", editorPage);
