// Gallery pages of the image inspector: the window on a real desktop with real files, driven by xdotool and xclip
// where a user's hand is part of the picture (the slider drag, the chrome at rest, Escape, a pasted image).
#include "Gallery.h"

#include "Inspect/ImageInspectWindow.h"
#include "Inspect/ImageRevealView.h"
#include "Inspect/InspectChrome.h"
#include "Media/ImageLoader.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPainterPath>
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

// A recognisable picture: a diagonal gradient, a sun, hills and a label.
QImage scene(const QSize &size, QColor sky, QColor ground, const QString &label)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, sky.lighter(130));
    gradient.setColorAt(1, sky.darker(140));
    p.fillRect(image.rect(), gradient);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 214, 120));
    p.drawEllipse(QPointF(size.width() * 0.72, size.height() * 0.28), size.height() * 0.1, size.height() * 0.1);
    QPainterPath hills;
    hills.moveTo(0, size.height());
    hills.cubicTo(size.width() * 0.3, size.height() * 0.45, size.width() * 0.6, size.height() * 0.9, size.width(),
                  size.height() * 0.55);
    hills.lineTo(size.width(), size.height());
    p.setBrush(ground);
    p.drawPath(hills);
    QFont font;
    font.setPixelSize(size.height() / 10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size.width(), size.height() / 5), Qt::AlignCenter, label);
    return image;
}

QList<std::optional<LoadedMedia>> nothingLoaded(qsizetype count)
{
    return QList<std::optional<LoadedMedia>>(count);
}

void run(const QString &program, const QStringList &arguments)
{
    QProcess::execute(program, arguments);
}

QRect windowRegion(QWidget *window)
{
    return window->frameGeometry().adjusted(-8, -8, 8, 8);
}

void inspectorPage(GalleryContext &context)
{
    QTemporaryDir folder;
    const QStringList names = {QStringLiteral("harbour.png"), QStringLiteral("meadow.jpg"),
                               QStringLiteral("dusk.png")};
    const QList<QImage> pictures = {
        scene(QSize(1600, 1000), QColor(70, 120, 190), QColor(40, 90, 60), QStringLiteral("Harbour")),
        scene(QSize(1600, 1000), QColor(200, 160, 90), QColor(90, 120, 40), QStringLiteral("Meadow")),
        scene(QSize(1600, 1000), QColor(110, 60, 130), QColor(30, 30, 60), QStringLiteral("Dusk"))};
    QList<MediaInfo> items;
    for (int i = 0; i < names.size(); ++i) {
        const QString path = folder.filePath(names[i]);
        pictures[i].save(path);
        items.append(MediaInfo(QUrl::fromLocalFile(path), true, MediaInfo::Kind::image));
    }

    ImageLoader loader;
    ImageInspectWindow window(loader, ignoredInspectActions());
    window.setGeometry(90, 40, 1100, 700);
    window.show(items, nothingLoaded(items.size()), 0, ImageInspectSession::Mode::browse);
    run("xdotool", {"mousemove", "640", "400"});
    context.settle(1200);
    context.saveScreen(QStringLiteral("inspect-three-images"), windowRegion(&window));

    window.activateCompare(ImageInspectSession::ComparisonStyle::sideBySide);
    context.settle(900);
    context.saveScreen(QStringLiteral("inspect-side-by-side"), windowRegion(&window));

    window.activateCompare(ImageInspectSession::ComparisonStyle::slider);
    context.settle(900);
    const QRect slider(window.sliderViewport()->mapToGlobal(QPoint()), window.sliderViewport()->size());
    const QPoint start = slider.center();
    const QPoint end(slider.left() + slider.width() * 3 / 10, slider.center().y());
    run("xdotool", {"mousemove", QString::number(start.x()), QString::number(start.y()), "mousedown", "1"});
    for (int step = 1; step <= 8; ++step) {
        const int x = start.x() + (end.x() - start.x()) * step / 8;
        run("xdotool", {"mousemove", QString::number(x), QString::number(end.y())});
        context.settle(30);
    }
    run("xdotool", {"mouseup", "1"});
    context.settle(400);
    context.saveScreen(QStringLiteral("inspect-slider-dragged"), windowRegion(&window));

    // At rest over the picture for longer than three seconds: the toolbar fades out.
    run("xdotool", {"mousemove", QString::number(end.x() + 40), QString::number(end.y() + 20)});
    context.settle(3600);
    context.saveScreen(QStringLiteral("inspect-chrome-hidden"), windowRegion(&window));

    // Escape steps back: out of the comparison, then the window closes.
    run("xdotool", {"mousemove", QString::number(end.x() + 60), QString::number(end.y() + 30)});
    window.activateWindow();
    context.settle(300);
    run("xdotool", {"key", "Escape"});
    context.settle(600);
    context.saveScreen(QStringLiteral("inspect-escape-leaves-compare"), windowRegion(&window));
    run("xdotool", {"key", "Escape"});
    context.settle(600);
    context.saveScreen(QStringLiteral("inspect-escape-closes"), windowRegion(&window));

    // A markdown file in the session.
    const QString notes = folder.filePath(QStringLiteral("notes.md"));
    QFile file(notes);
    file.open(QIODevice::WriteOnly);
    file.write("# Field notes\n\nThe harbour at *dawn*: three boats, one gull.\n\n- wind: light\n- tide: low\n");
    file.close();
    window.show({MediaInfo(QUrl::fromLocalFile(notes), true, MediaInfo::Kind::markdown), items[0]}, nothingLoaded(2),
                0, ImageInspectSession::Mode::browse);
    // The web engine starts with the first document.
    context.settle(6000);
    context.saveScreen(QStringLiteral("inspect-markdown"), windowRegion(&window));

    // An image put on the clipboard by xclip and pasted with Ctrl+V.
    window.show({items[2]}, nothingLoaded(1), 0, std::nullopt);
    context.settle(800);
    const QString pasted = folder.filePath(QStringLiteral("pasted.png"));
    scene(QSize(900, 700), QColor(30, 140, 130), QColor(200, 90, 60), QStringLiteral("Pasted")).save(pasted);
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-quiet", "-selection", "clipboard", "-t", "image/png", "-i", pasted});
    xclip.waitForStarted();
    context.settle(400);
    window.activateWindow();
    context.settle(200);
    run("xdotool", {"key", "ctrl+v"});
    context.settle(1500);
    context.saveScreen(QStringLiteral("inspect-pasted"), windowRegion(&window));
    xclip.kill();
    xclip.waitForFinished();
    window.closeFromCommand();
}

void toolbarPage(GalleryContext &context)
{
    QWidget board;
    board.setAttribute(Qt::WA_DontShowOnScreen);
    board.resize(420, 140);
    board.setStyleSheet(QStringLiteral("background: rgb(9, 9, 11)"));
    const char *designs[] = {"ToolbarFocus", "ToolbarCompare", "ToolbarSlider", "ToolbarCapture", "ToolbarGrid",
                             nullptr};
    const char *symbols[] = {"photo", "rectangle.split.2x1", "slider.horizontal.3", "crop", "square.grid.2x2",
                             "ellipsis"};
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 6; ++i) {
            auto *button = new InspectToolbarButton(QString::fromLatin1(symbols[i]), QString(), &board);
            button->setUsesVexlaStyle(true);
            button->setBorderlessVexlaTile(row == 0);
            if (designs[i])
                button->setDesignIconName(QString::fromLatin1(designs[i]));
            button->setCornerRadius(9);
            button->setGeometry(20 + i * 64, 20 + row * 60, 38, 38);
            button->setActive(row == 1 && i == 1);
            button->setEnabled(!(row == 1 && i == 2));
        }
    }
    context.settle(50);
    context.grab(QStringLiteral("inspect-toolbar-buttons"), &board);
}

} // namespace

TOBREL_GALLERY_PAGE("inspect/window", inspectorPage);
TOBREL_GALLERY_PAGE("inspect/toolbar", toolbarPage);
