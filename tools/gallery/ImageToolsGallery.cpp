// Gallery pages of the inspector's image tools: the filmstrip's tile states, the information panel at the screen's
// edge, the compression dialog over a dimmed inspector, the recognition panel, and the action menus.
#include "Gallery.h"

#include "Inspect/CompressionDialogPanel.h"
#include "Inspect/ImageFilmstripView.h"
#include "Inspect/ImageInfoPanel.h"
#include "Inspect/ImageInspectWindow.h"
#include "Inspect/OCRResultWindow.h"
#include "Media/ImageLoader.h"
#include "UI/ActionMenuPanel.h"
#include "UI/FloatingPanel.h"
#include "UI/PanelButton.h"
#include "UI/PanelStyle.h"

#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Nothing here looks at what the window hands on.
ImageInspectWindow::Actions ignoredInspectActions()
{
    return ImageInspectWindow::Actions([](const MediaInfo &) {}, [](const MediaInfo &) {}, [](const QUrl &) {},
                                      DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {}));
}

} // namespace

namespace {

QImage scene(QSize size, QColor sky, QColor ground, const QString &label)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, sky);
    gradient.setColorAt(1, sky.darker(160));
    p.fillRect(image.rect(), gradient);
    p.fillRect(QRect(0, size.height() * 2 / 3, size.width(), size.height() / 3), ground);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(size.height() / 8);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(image.rect().adjusted(0, 0, 0, -size.height() / 3), Qt::AlignCenter, label);
    return image;
}

WidgetTaskRecord run(WidgetTaskPhase phase, qint64 progress = 0)
{
    WidgetTaskRecord record;
    record.id = QUuid::createUuid();
    record.phase = phase;
    record.progress = progress;
    return record;
}

void filmstripPage(GalleryContext &context)
{
    qputenv("TOBREL_REDUCE_MOTION", "0");
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(620, 110);
    host.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, PanelStyle::inspectCanvas());
    host.setPalette(palette);
    auto *strip = new ImageFilmstripView(&host);
    strip->setGeometry(10, 10, 600, 90);
    QList<MediaInfo> items;
    QList<std::optional<QImage>> images;
    const char *names[] = {"harbour.png", "meadow.jpg", "dusk.png", "result.png", "stored.png", "notes.pdf"};
    const QColor skies[] = {QColor(70, 120, 190), QColor(200, 160, 90), QColor(110, 60, 130), QColor(60, 140, 140),
                            QColor(160, 90, 80)};
    for (int i = 0; i < 6; ++i) {
        const bool pdf = i == 5;
        items << MediaInfo(QUrl::fromLocalFile(QStringLiteral("/gallery/") + QLatin1String(names[i])), true,
                           pdf ? MediaInfo::Kind::pdf : MediaInfo::Kind::image);
        images << (pdf ? std::nullopt
                       : std::optional(scene({320, 200}, skies[i], QColor(40, 90, 60), QString::number(i + 1))));
    }
    WidgetTaskRecord stored = run(WidgetTaskPhase::completed);
    stored.widgetID = QString::fromLatin1(ImageFilmstripView::ossCaptionWidgetID);
    stored.outputURLString = QStringLiteral("https://example.com/stored.png");
    strip->tasks.activeRecords = [](const QUrl &url) {
        return url.path().endsWith(u"meadow.jpg") ? QList<WidgetTaskRecord> {run(WidgetTaskPhase::processing, 45)}
                                                  : QList<WidgetTaskRecord>();
    };
    strip->tasks.latestRecord = [](const QUrl &url) -> std::optional<WidgetTaskRecord> {
        return url.path().endsWith(u"dusk.png") ? std::optional(run(WidgetTaskPhase::failed)) : std::nullopt;
    };
    strip->tasks.completedRecord = [stored](const QUrl &url) -> std::optional<WidgetTaskRecord> {
        return url.path().endsWith(u"stored.png") ? std::optional(stored) : std::nullopt;
    };
    strip->setTileGeometry(90, 10);
    // Tiles: selected, running at 45 %, failed, a new result, the selected stored result's caption, a document.
    strip->configure(items, images, 0, std::nullopt, {QStringLiteral("/gallery/result.png")});
    host.show();
    context.settle(200);
    context.grab(QStringLiteral("image-tools-filmstrip"), &host);
    strip->configure(items, images, 4, std::nullopt, {QStringLiteral("/gallery/result.png")});
    context.settle(200);
    context.grab(QStringLiteral("image-tools-filmstrip-caption"), &host);
}

void runProgram(const char *program, const QStringList &arguments)
{
    QProcess::execute(QString::fromLatin1(program), arguments);
}

void inspectorToolsPage(GalleryContext &context)
{
    QTemporaryDir folder;
    QList<MediaInfo> items;
    const QList<QImage> pictures = {scene({1600, 1000}, QColor(70, 120, 190), QColor(40, 90, 60), QStringLiteral("截图 2024 Harbour")),
                                    scene({1600, 1000}, QColor(200, 160, 90), QColor(90, 120, 40), QStringLiteral("Meadow"))};
    for (int i = 0; i < pictures.size(); ++i) {
        const QString path = folder.filePath(QStringLiteral("photo%1.jpg").arg(i));
        pictures[i].save(path, "jpeg", 90);
        items << MediaInfo(QUrl::fromLocalFile(path), true, MediaInfo::Kind::image);
    }
    ImageLoader loader;
    ImageInspectWindow window(loader, ignoredInspectActions());
    // Near the screen's right edge, so the side panels go to its left.
    window.setGeometry(420, 60, 820, 560);
    window.show(items, QList<std::optional<LoadedMedia>>(items.size()), 0, ImageInspectSession::Mode::browse);
    runProgram("xdotool", {"mousemove", "800", "300"});
    context.settle(1500);

    window.toggleInfo();
    context.settle(600);
    context.saveScreen(QStringLiteral("image-tools-info-panel"), QRect(0, 0, 1280, 800));
    window.toggleInfo();

    window.actionsTapped();
    context.settle(700);
    context.saveScreen(QStringLiteral("image-tools-menu-more"), QRect(0, 0, 1280, 800));
    window.actionsPanel()->dismissChain();
    context.settle(400);
    window.presentContextMenu(window.mapToGlobal(QPoint(300, 250)), std::nullopt);
    context.settle(700);
    context.saveScreen(QStringLiteral("image-tools-menu-context"), QRect(0, 0, 1280, 800));
    window.actionsPanel()->dismissChain();
    context.settle(400);

    window.compressImageTapped();
    context.settle(700);
    context.saveScreen(QStringLiteral("image-tools-compression-dialog"), QRect(0, 0, 1280, 800));
    window.compressionDialog()->compressButton()->click();
    context.settle(2500);
    context.saveScreen(QStringLiteral("image-tools-compressed-result"), QRect(0, 0, 1280, 800));

    window.recognizeTextTapped();
    context.settle(4000);
    context.saveScreen(QStringLiteral("image-tools-ocr-panel"), QRect(0, 0, 1280, 800));

    OCRResultWindow failed;
    failed.resize(320, 300);
    failed.showFailure();
    failed.show();
    context.settle(200);
    context.grab(QStringLiteral("image-tools-ocr-failed"), &failed);
}

} // namespace

TOBREL_GALLERY_PAGE("image-tools/filmstrip", filmstripPage);
TOBREL_GALLERY_PAGE("image-tools/inspector", inspectorToolsPage);
