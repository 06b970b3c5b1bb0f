// Gallery pages of the video window's More menu and frame capture, on real clips played by the real panes: the
// menu under the toolbar and at a pane's right click, the crop editor over a compare pair, and the saved crop in
// an image inspector with its toast.
#include "Gallery.h"

#include "Capture/CaptureEditorView.h"
#include "Core/LanguageService.h"
#include "Inspect/ImageInspectWindow.h"
#include "Media/ImageLoader.h"
#include "UI/ActionMenuPanel.h"
#include "UI/InspectToastWindow.h"
#include "UI/MediaDropCanvasView.h"
#include "VideoCompare/VideoComparePane.h"
#include "VideoCompare/VideoCompareWindow.h"
#include "VideoCompare/VideoTransport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

namespace {

// Nothing here looks at what the windows hand on.
VideoCompareWindow::Actions ignoredActions()
{
    return VideoCompareWindow::Actions([](const QUrl &) {}, [](const MediaInfo &) {});
}

ImageInspectWindow::Actions ignoredInspectActions()
{
    return ImageInspectWindow::Actions([](const MediaInfo &) {}, [](const MediaInfo &) {}, [](const QUrl &) {},
                                      DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {}));
}

MediaInfo clip(const QString &name, const QString &source)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/tobrel-gallery-video-menu");
    QDir().mkpath(folder);
    const QString file = folder + QLatin1Char('/') + name;
    if (!QFileInfo::exists(file)) {
        QProcess::execute(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"),
                source + QStringLiteral("=size=1280x720:rate=30:duration=4"), QStringLiteral("-c:v"),
                QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), file});
    }
    return MediaInfo(QUrl::fromLocalFile(file), true, MediaInfo::Kind::video);
}

// The window and anything floating over it.
QRect around(QWidget *window)
{
    return window->frameGeometry().adjusted(-8, -8, 8, 8);
}

void waitForFrames(GalleryContext &context, VideoCompareWindow &window)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 8000) {
        const auto &panes = window.viewports();
        if (!panes.isEmpty()
            && std::all_of(panes.begin(), panes.end(), [](VideoComparePane *pane) { return pane->hasPaintedFrame(); }))
            break;
        context.settle(50);
    }
    context.settle(600);
}

void videoMenuPage(GalleryContext &context)
{
    auto window = VideoCompareWindow::create({clip(QStringLiteral("left.mp4"), QStringLiteral("testsrc2")),
                                                 clip(QStringLiteral("right.mp4"), QStringLiteral("smptehdbars"))},
        0, true, ignoredActions());
    window->setGeometry(60, 30, 1100, 700);
    window->show();
    waitForFrames(context, *window);
    window->playTapped();
    window->pinTapped();
    // The window fits itself to the videos once their sizes are known; the menu is placed from where it ends up.
    context.settle(1500);

    window->moreTapped();
    context.settle(500);
    context.saveScreen(QStringLiteral("videomenu-more"), around(window.get()));
    if (window->actionsPanel())
        window->actionsPanel()->dismissChain();
    context.settle(400);

    const QRect right = window->viewports().value(1)->geometry();
    window->viewports().value(1)->onActionMenu(window->canvas()->mapToGlobal(right.center()));
    context.settle(500);
    context.saveScreen(QStringLiteral("videomenu-context"), around(window.get()));
    if (window->actionsPanel())
        window->actionsPanel()->dismissChain();
    context.settle(400);

    window->captureTapped();
    QElapsedTimer waited;
    waited.start();
    while (!window->captureEditor() && waited.elapsed() < 10000)
        context.settle(50);
    context.settle(400);
    context.saveScreen(QStringLiteral("videomenu-capture-editor"), around(window.get()));

    // The crop as the controller opens it: a new inspector with the saved file and its toast.
    if (CaptureEditorView *editor = window->captureEditor()) {
        const QImage crop = editor->frozen().copy(editor->frozen().rect().adjusted(200, 100, -600, -200));
        const QString path = QDir::tempPath()
            + QStringLiteral("/tobrel-gallery-video-menu/left-capture-%1x%2.png").arg(crop.width()).arg(crop.height());
        crop.save(path);
        editor->onCancel();
        window->close();
        context.settle(200);
        ImageLoader loader;
        ImageInspectWindow inspector(loader, ignoredInspectActions());
        inspector.setGeometry(88, 58, 1000, 640);
        inspector.show({MediaInfo(QUrl::fromLocalFile(path), true, MediaInfo::Kind::image)}, {std::nullopt}, 0,
            ImageInspectSession::Mode::focus);
        context.settle(900);
        inspector.toastWindow()->show(
            LanguageService::translation(QStringLiteral("Capture saved ✓")) + QLatin1Char('\n') + path, std::nullopt,
            &inspector);
        context.settle(700);
        context.saveScreen(QStringLiteral("videomenu-capture-saved"), around(&inspector));
        inspector.close();
    }
    window->close();
    context.settle(200);
}

} // namespace

TOBREL_GALLERY_PAGE("videocompare/menu", videoMenuPage);
