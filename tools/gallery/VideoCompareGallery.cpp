// Gallery pages of the video compare window: real clips made by ffmpeg, played by the real panes, grabbed once
// the first frames are in: one video, two compared (the inactive left one dimmed), a small window and a portrait
// clip in the window it fits itself to.
#include "Gallery.h"
#include "VideoGallery.h"

#include "VideoCompare/VideoComparePane.h"
#include "VideoCompare/VideoCompareWindow.h"
#include "VideoCompare/VideoFilmstripView.h"
#include "VideoCompare/VideoTransport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Nothing here looks at what the window hands on.
VideoCompareWindow::Actions ignoredActions()
{
    return VideoCompareWindow::Actions([](const QUrl &) {}, [](const MediaInfo &) {});
}

} // namespace

namespace {

QString clip(const QString &name, const QString &size, const QString &source)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/tobrel-gallery-video");
    QDir().mkpath(folder);
    const QString file = folder + QLatin1Char('/') + name;
    if (!QFileInfo::exists(file)) {
        QProcess::execute(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("%1=size=%2:rate=30:duration=4").arg(source, size), QStringLiteral("-c:v"),
                QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), file});
    }
    return file;
}

MediaInfo item(const QString &path)
{
    return MediaInfo(QUrl::fromLocalFile(path), true, MediaInfo::Kind::video);
}

// Waits for the first frames (and the filmstrip's), pauses at `seconds` so the picture holds still, then grabs at
// `size` (or as fitted).
void shoot(GalleryContext &context, const QString &name, VideoCompareWindow &window, std::optional<QSize> size)
{
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 8000) {
        const auto &panes = window.viewports();
        if (!panes.isEmpty() && window.transport()->longestDuration() > 0
            && std::all_of(panes.begin(), panes.end(), [](VideoComparePane *pane) { return pane->hasPaintedFrame(); }))
            break;
        context.settle(50);
    }
    context.settle(600);
    if (window.filmstrip()->isVisible())
        waitForThumbnails(context, *window.filmstrip());
    window.playTapped();
    if (size)
        window.resize(*size);
    context.settle(400);
    context.grab(name, &window);
}

void videoComparePage(GalleryContext &context)
{
    const QString landscape = clip(QStringLiteral("landscape.mp4"), QStringLiteral("1920x1080"),
        QStringLiteral("testsrc2"));
    const QString second = clip(QStringLiteral("second.mp4"), QStringLiteral("1920x1080"),
        QStringLiteral("smptehdbars"));
    const QString portrait = clip(QStringLiteral("portrait.mp4"), QStringLiteral("1080x1920"),
        QStringLiteral("testsrc2"));

    auto one = VideoCompareWindow::create({item(landscape)}, 0, false, ignoredActions());
    shoot(context, QStringLiteral("videocompare-one-1554x1012"), *one, QSize(1554, 1012));
    one->close();

    auto pair = VideoCompareWindow::create({item(landscape), item(second)}, 0, true, ignoredActions());
    shoot(context, QStringLiteral("videocompare-compare-1554x1012"), *pair, QSize(1554, 1012));
    pair->resize(520, 600);
    context.settle(400);
    context.grab(QStringLiteral("videocompare-compare-520x600"), pair.get());
    pair->close();

    auto upright = VideoCompareWindow::create({item(portrait)}, 0, false, ignoredActions());
    shoot(context, QStringLiteral("videocompare-portrait-fitted"), *upright, std::nullopt);
    upright->close();
}

} // namespace

TOBREL_GALLERY_PAGE("videocompare/window", videoComparePage);
