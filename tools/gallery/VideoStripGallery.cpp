// Gallery pages of the video window's filmstrip and information panel: a strip of five tiles (running at 42 %,
// a new result, a failed run, the selected tile, a plain one) at the design tile size and at twice it, the
// information panel at its design size in both languages, and the window with the panel open at 700 and 1000
// points and a five-video filmstrip.
#include "Gallery.h"
#include "VideoGallery.h"

#include "Core/LanguageService.h"
#include "VideoCompare/VideoCompareWindow.h"
#include "VideoCompare/VideoFilmstripItem.h"
#include "VideoCompare/VideoFilmstripView.h"
#include "VideoCompare/VideoInformationView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

namespace {

// Nothing here looks at what the window hands on.
VideoCompareWindow::Actions ignoredActions()
{
    return VideoCompareWindow::Actions([](const QUrl &) {}, [](const MediaInfo &) {});
}

} // namespace

namespace {

QString clip(int number)
{
    static const QStringList sources = {QStringLiteral("testsrc2"), QStringLiteral("smptehdbars"),
        QStringLiteral("smptebars"), QStringLiteral("testsrc"), QStringLiteral("rgbtestsrc")};
    const QString folder = QDir::tempPath() + QStringLiteral("/tobrel-gallery-strip");
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/clip-%1.mp4").arg(number);
    if (!QFileInfo::exists(file)) {
        QProcess::execute(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("%1=size=1280x720:rate=30:duration=3").arg(sources[number % sources.size()]),
                QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                QStringLiteral("yuv420p"), file});
    }
    return file;
}

QList<MediaInfo> fiveVideos()
{
    QList<MediaInfo> infos;
    for (int i = 0; i < 5; ++i)
        infos << MediaInfo(QUrl::fromLocalFile(clip(i)), true, MediaInfo::Kind::video);
    return infos;
}

WidgetTaskRecord record(const QUrl &source, WidgetTaskPhase phase, qint64 progress)
{
    WidgetTaskRecord r;
    r.id = QUuid::createUuid();
    r.sourceURL = source.toString();
    r.phase = phase;
    r.progress = progress;
    return r;
}

// Tile 0 runs at 42 %, tile 1 is a finished result, tile 2's run failed; tile 3 is selected.
VideoFilmstripView::TaskLookups sampleRuns(const QList<MediaInfo> &infos)
{
    const QUrl running = infos[0].url();
    const QUrl result = infos[1].url();
    const QUrl failed = infos[2].url();
    VideoFilmstripView::TaskLookups lookups;
    lookups.activeRecords = [running](const QUrl &url) {
        return url == running ? QList<WidgetTaskRecord>({record(running, WidgetTaskPhase::processing, 42)})
                              : QList<WidgetTaskRecord>();
    };
    lookups.latestRecord = [failed](const QUrl &url) -> std::optional<WidgetTaskRecord> {
        if (url == failed)
            return record(failed, WidgetTaskPhase::failed, 0);
        return std::nullopt;
    };
    lookups.completedRecord = [result](const QUrl &url) -> std::optional<WidgetTaskRecord> {
        if (url == result)
            return record(QUrl(), WidgetTaskPhase::completed, 100);
        return std::nullopt;
    };
    return lookups;
}

void filmstripPage(GalleryContext &context)
{
    const QList<MediaInfo> infos = fiveVideos();
    for (const int height : {61, 122}) {
        QWidget backdrop;
        backdrop.setAutoFillBackground(true);
        QPalette palette = backdrop.palette();
        palette.setColor(QPalette::Window, QColor(0x09, 0x0A, 0x0D));
        backdrop.setPalette(palette);
        const int width = int(VideoFilmstripView::tileFrames(QSizeF(0, height), 5).last().right()) + 1;
        backdrop.resize(width + 48, height + 48);
        auto *strip = new VideoFilmstripView(&backdrop);
        strip->setTaskLookups(sampleRuns(infos));
        strip->setGeometry(24, 24, width, height);
        strip->configure(infos, 3, std::nullopt, {});
        backdrop.show();
        waitForThumbnails(context, *strip);
        context.settle(300);
        context.grab(QStringLiteral("videostrip-five-tiles-%1").arg(height), &backdrop);
    }
}

void informationPanelPage(GalleryContext &context)
{
    Gallery::inBothLanguages([&](const QString &suffix) {
        VideoInformationView panel;
        panel.resize(434, 847);
        MediaInfo info(QUrl::fromLocalFile(QStringLiteral("/videos/a.mp4")), true, MediaInfo::Kind::video);
        info.dimensions = QSizeF(1920, 1080);
        VideoTechnicalMetadata metadata;
        metadata.videoCodec = QStringLiteral("H.264");
        metadata.audioCodec = QStringLiteral("AAC");
        metadata.fps = 23.976f;
        metadata.videoBitrate = 12345678;
        panel.updateValues(info, 3600, metadata);
        panel.show();
        context.settle(100);
        context.grab(QStringLiteral("videostrip-information-panel") + suffix, &panel);
    });
}

void windowPage(GalleryContext &context)
{
    const QList<MediaInfo> infos = fiveVideos();
    auto window = VideoCompareWindow::create(infos, 3, false, ignoredActions());
    window->filmstrip()->setTaskLookups(sampleRuns(infos));
    window->resize(1000, 700);
    window->show();
    window->render();
    window->infoTapped();
    waitForThumbnails(context, *window->filmstrip());
    QElapsedTimer probed;
    probed.start();
    while (window->durations().value(3) <= 0 && probed.elapsed() < 15000)
        context.settle(50);
    context.settle(1000);
    window->playTapped();
    // The window fits itself to the video first; the picture is taken at the width it names.
    window->resize(1000, 700);
    context.settle(600);
    context.grab(QStringLiteral("videostrip-window-info-1000"), window.get());
    window->setMinimumSize(QSize(320, 320));
    window->resize(700, 600);
    context.settle(600);
    context.grab(QStringLiteral("videostrip-window-info-700"), window.get());
    window->close();
}

} // namespace

static bool thumbnailsIn(const VideoFilmstripView &strip)
{
    for (const VideoFilmstripItem *tile : strip.items())
        if (tile->thumbnail().isNull())
            return false;
    return true;
}

void waitForThumbnails(GalleryContext &context, const VideoFilmstripView &strip)
{
    QElapsedTimer waited;
    waited.start();
    while (!thumbnailsIn(strip) && waited.elapsed() < 15000)
        context.settle(50);
}

TOBREL_GALLERY_PAGE("VideoStripFilmstrip", filmstripPage);
TOBREL_GALLERY_PAGE("VideoStripInformation", informationPanelPage);
TOBREL_GALLERY_PAGE("VideoStripWindow", windowPage);
