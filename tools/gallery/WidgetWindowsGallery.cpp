// Gallery pages of the widget windows: the image and video input panels in every layout and state, the mask
// painter with strokes, and the text-result panel in each of its states; each in English and in Chinese.
#include "Gallery.h"

#include "Core/LanguageService.h"
#include "Core/Preferences.h"
#include "Media/MediaInfo.h"
#include "Platform/StandardPaths.h"
#include "UI/PanelButton.h"
#include "Widgets/WidgetTaskRecord.h"
#include "WidgetWindows/WidgetFilePicker.h"
#include "WidgetWindows/WidgetInputPanel.h"
#include "WidgetWindows/WidgetMaskCanvas.h"
#include "WidgetWindows/WidgetMaskEditorPanel.h"
#include "WidgetWindows/WidgetPanelParts.h"
#include "WidgetWindows/WidgetTextResultWindow.h"
#include "WidgetWindows/WidgetVideoInputPanel.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>

#include <memory>

namespace {

// A landscape-like picture to stand for a user's image.
QImage scenery(const QSize &size, const QColor &sky, const QColor &ground)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, sky);
    gradient.setColorAt(1, sky.darker(160));
    p.fillRect(image.rect(), gradient);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xF4, 0xBF, 0x4F));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(size.width() * 0.72, size.height() * 0.28), size.height() * 0.1, size.height() * 0.1);
    p.setBrush(ground);
    QPolygonF hills;
    hills << QPointF(0, size.height()) << QPointF(0, size.height() * 0.7) << QPointF(size.width() * 0.3, size.height() * 0.5)
          << QPointF(size.width() * 0.6, size.height() * 0.72) << QPointF(size.width(), size.height() * 0.55)
          << QPointF(size.width(), size.height());
    p.drawPolygon(hills);
    return image;
}

QUrl fixture(const QString &name, const QImage &image)
{
    const QString folder = StandardPaths::home() + QStringLiteral("/Pictures/widget-gallery");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    if (!QFile::exists(path))
        image.save(path);
    return QUrl::fromLocalFile(path);
}

QUrl sourceURL()
{
    return fixture(QStringLiteral("harbour at dusk.png"), scenery({1600, 1000}, QColor(0x3A, 0x5F, 0x8F), QColor(0x2E, 0x4A, 0x2C)));
}

QImage sourceImage()
{
    return QImage(sourceURL().toLocalFile());
}

WidgetInputCapabilities caps(bool prompt, bool mask, qint64 minImages, qint64 maxImages, qint64 maxVideos = 1)
{
    WidgetInputCapabilities c;
    c.acceptsPrompt = prompt;
    c.acceptsMask = mask;
    c.minImages = minImages;
    c.maxImages = maxImages;
    c.maxVideos = maxVideos;
    return c;
}

using Gallery::inBothLanguages;

void showAtDesignSize(GalleryContext &gallery, QWidget *panel, const QSize &size)
{
    panel->move(0, 0);
    panel->resize(size);
    panel->show();
    gallery.settle(400);
}

// The file dialog answers with fixed files while a page runs.
struct ChosenFiles {
    explicit ChosenFiles(QList<QUrl> files)
    {
        WidgetFilePicker::setPresenter([files](QWidget *, const WidgetFilePicker::Request &,
                                               WidgetFilePicker::Completion completion) { completion(files); });
    }
    ~ChosenFiles() { WidgetFilePicker::setPresenter({}); }
};

void imagePanelsPage(GalleryContext &gallery)
{
    const QUrl second = fixture(QStringLiteral("portrait.png"), scenery({800, 1000}, QColor(0x7A, 0x4E, 0x8F), QColor(0x3B, 0x2E, 0x4A)));
    const QUrl third = fixture(QStringLiteral("street-night-long-file-name-2024-05-17.jpg"), scenery({1200, 800}, QColor(0x1F, 0x26, 0x3A), QColor(0x55, 0x3F, 0x2A)));
    const QUrl fourth = fixture(QStringLiteral("meadow.png"), scenery({1000, 1000}, QColor(0x8F, 0xB8, 0xDE), QColor(0x4C, 0x7A, 0x3A)));
    const QUrl mask = fixture(QStringLiteral("mask.png"), *WidgetMaskCanvas::renderMask(
        {{{QPointF(0.3, 0.4), QPointF(0.5, 0.55), QPointF(0.7, 0.45)}, false, 0.12}}, 400, 250, Qt::white));
    inBothLanguages([&](const QString &suffix) {
        {
            WidgetInputPanel panel(QStringLiteral("Restyle Photo"), sourceURL(), sourceImage(), caps(true, false, 1, 1));
            showAtDesignSize(gallery, &panel, {854, 788});
            gallery.grab(QStringLiteral("widget-input-image-text-fresh") + suffix, &panel);
            panel.promptField()->editor()->setPlainText(QStringLiteral("Turn the sky into a warm sunset, keep the boats sharp."));
            gallery.settle(100);
            gallery.grab(QStringLiteral("widget-input-image-text-prompt") + suffix, &panel);
        }
        {
            WidgetInputPanel panel(QStringLiteral("Magic Eraser"), sourceURL(), sourceImage(), caps(true, true, 1, 1));
            showAtDesignSize(gallery, &panel, {1054, 788});
            gallery.grab(QStringLiteral("widget-input-image-mask-fresh") + suffix, &panel);
            ChosenFiles files({mask});
            panel.uploadMaskTapped();
            gallery.settle(500);
            gallery.grab(QStringLiteral("widget-input-image-mask-chosen") + suffix, &panel);
        }
        {
            WidgetInputPanel panel(QStringLiteral("Magic Eraser"), QUrl::fromLocalFile(QStringLiteral("/missing/still-loading.png")),
                                   std::nullopt, caps(false, true, 1, 1));
            showAtDesignSize(gallery, &panel, {1054, 788});
            panel.drawMaskTapped();
            gallery.settle(100);
            gallery.grab(QStringLiteral("widget-input-image-mask-error") + suffix, &panel);
        }
        {
            WidgetInputPanel panel(QStringLiteral("Blend Images"), sourceURL(), sourceImage(), caps(true, false, 2, 4));
            showAtDesignSize(gallery, &panel, {1066, 788});
            gallery.grab(QStringLiteral("widget-input-multiple-fresh") + suffix, &panel);
            ChosenFiles files({second, third, fourth, sourceURL(), QUrl::fromLocalFile(QStringLiteral("/extra.png"))});
            panel.addImagesTapped();
            gallery.settle(600);
            gallery.grab(QStringLiteral("widget-input-multiple-full") + suffix, &panel);
        }
        {
            WidgetInputPanel panel(QStringLiteral("Face Swap"), sourceURL(), sourceImage(), caps(false, false, 2, 2));
            showAtDesignSize(gallery, &panel, {1066, 788});
            gallery.grab(QStringLiteral("widget-input-multiple-two") + suffix, &panel);
        }
    });
}

void videoPanelsPage(GalleryContext &gallery)
{
    const QUrl clip = QUrl::fromLocalFile(QStringLiteral("/home/user/Movies/launch-keynote.mp4"));
    inBothLanguages([&](const QString &suffix) {
        {
            WidgetVideoInputPanel panel(QStringLiteral("Video Upscale"), clip, caps(true, false, 1, 1, 1));
            showAtDesignSize(gallery, &panel, {760, 600});
            gallery.grab(QStringLiteral("widget-video-input-one") + suffix, &panel);
        }
        {
            WidgetVideoInputPanel panel(QStringLiteral("Video Merge"), clip, caps(false, false, 1, 1, 4));
            ChosenFiles files({QUrl::fromLocalFile(QStringLiteral("/home/user/Movies/b-roll.webm")),
                               QUrl::fromLocalFile(QStringLiteral("/home/user/Movies/interview take 3.mov")),
                               QUrl::fromLocalFile(QStringLiteral("/home/user/Movies/outro.mp4"))});
            panel.addVideoTapped();
            showAtDesignSize(gallery, &panel, {760, 600});
            gallery.grab(QStringLiteral("widget-video-input-four") + suffix, &panel);
        }
    });
}

void maskPainterPage(GalleryContext &gallery)
{
    inBothLanguages([&](const QString &suffix) {
        WidgetMaskEditorPanel painter(sourceImage());
        showAtDesignSize(gallery, &painter, {1210, 760});
        WidgetMaskCanvas *canvas = painter.canvas();
        auto stroke = [&](QList<QPointF> points) {
            const QRectF r = canvas->imageRect();
            auto at = [&](QPointF p) { return QPointF(r.left() + p.x() * r.width(), r.bottom() - p.y() * r.height()); };
            QMouseEvent press(QEvent::MouseButtonPress, at(points[0]), canvas->mapToGlobal(at(points[0])), Qt::LeftButton,
                              Qt::LeftButton, {});
            QApplication::sendEvent(canvas, &press);
            for (const QPointF &p : points.mid(1)) {
                QMouseEvent move(QEvent::MouseMove, at(p), canvas->mapToGlobal(at(p)), Qt::NoButton, Qt::LeftButton, {});
                QApplication::sendEvent(canvas, &move);
            }
            QMouseEvent release(QEvent::MouseButtonRelease, at(points.last()), canvas->mapToGlobal(at(points.last())),
                                Qt::LeftButton, Qt::NoButton, {});
            QApplication::sendEvent(canvas, &release);
        };
        painter.sizeChanged(64);
        stroke({{0.15, 0.35}, {0.3, 0.42}, {0.45, 0.38}, {0.6, 0.45}});
        painter.sizeChanged(24);
        stroke({{0.7, 0.3}});
        painter.eraseTapped();
        stroke({{0.3, 0.3}, {0.3, 0.55}});
        gallery.settle(100);
        gallery.grab(QStringLiteral("widget-mask-painter-strokes") + suffix, &painter);

        WidgetMaskEditorPanel empty(sourceImage());
        showAtDesignSize(gallery, &empty, {1210, 760});
        empty.useTapped();
        gallery.settle(50);
        gallery.grab(QStringLiteral("widget-mask-painter-error") + suffix, &empty);
    });
}

void textResultPage(GalleryContext &gallery)
{
    WidgetTaskRecord task;
    task.widgetName = QStringLiteral("Describe Image");
    MediaInfo source(sourceURL(), true, MediaInfo::Kind::image);
    source.dimensions = QSizeF(1600, 1000);
    inBothLanguages([&](const QString &suffix) {
        WidgetTextResultWindow window;
        window.move(0, 0);
        window.show();
        gallery.settle(300);
        gallery.grab(QStringLiteral("widget-text-result-waiting") + suffix, &window);
        window.showLoading(task, source, sourceImage());
        window.showResult(QStringLiteral(
            "A quiet harbour at dusk. Low green hills roll down to the water on the left, and a pale yellow sun hangs "
            "above the horizon on the right. The sky fades from steel blue at the top to a deeper blue near the "
            "hills.\n\nNo people or boats are visible; the scene is calm and evenly lit.\n\n港口在黄昏时分很安静。"));
        gallery.settle(100);
        gallery.grab(QStringLiteral("widget-text-result-result") + suffix, &window);
        window.copyResult();
        gallery.settle(50);
        gallery.grab(QStringLiteral("widget-text-result-copied") + suffix, &window);
        window.showResult(QString());
        gallery.settle(50);
        gallery.grab(QStringLiteral("widget-text-result-empty") + suffix, &window);
        window.showLoading(task, MediaInfo(QUrl::fromLocalFile(QStringLiteral("/tmp/notes")), true, MediaInfo::Kind::image), std::nullopt);
        window.showError(LanguageService::tr("Unable to read Widget text result"));
        gallery.settle(50);
        gallery.grab(QStringLiteral("widget-text-result-error") + suffix, &window);
    });
}

} // namespace

TOBREL_GALLERY_PAGE("widgets/input-panels", imagePanelsPage);
TOBREL_GALLERY_PAGE("widgets/video-input-panel", videoPanelsPage);
TOBREL_GALLERY_PAGE("widgets/mask-painter", maskPainterPage);
TOBREL_GALLERY_PAGE("widgets/text-result", textResultPage);
