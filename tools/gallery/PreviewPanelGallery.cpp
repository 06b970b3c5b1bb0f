// Gallery pages of the quick-preview panel: every mode (single image and video cards, grids of 2, 3 and 7, split
// views of mixed items, of two videos and of 14, markdown and PDF panes, a bare name loading and failed) and the
// tile looks (both styles, a hint, a failure, each download state).
#include "Gallery.h"

#include "Media/MediaInfo.h"
#include "Preview/MediaTileView.h"
#include "Preview/PreviewPanel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfWriter>

namespace {

using Kind = MediaInfo::Kind;

QString fixtureFolder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/tobrel-gallery-preview-panel");
    QDir().mkpath(folder);
    return folder;
}

QString writeFixture(const QString &name, const QByteArray &bytes)
{
    const QString path = fixtureFolder() + QLatin1Char('/') + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

QString writePdf()
{
    const QString path = fixtureFolder() + QStringLiteral("/report.pdf");
    QPdfWriter writer(path);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(28);
    painter.setFont(font);
    painter.drawText(QRect(600, 600, 8000, 1200), QStringLiteral("Quarterly report"));
    font.setPointSize(12);
    painter.setFont(font);
    painter.drawText(QRect(600, 2000, 8000, 6000), Qt::TextWordWrap,
                     QStringLiteral("The preview shows PDFs in its pane; a click opens them in the content panel."));
    return path;
}

void waitFor(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QImage scenery(QSize size, QColor from, QColor to)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(255, 236, 179));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(size.width() * 0.72, size.height() * 0.3), size.height() * 0.12, size.height() * 0.12);
    painter.setBrush(QColor(20, 40, 30, 200));
    QPolygonF hills;
    hills << QPointF(0, size.height()) << QPointF(size.width() * 0.3, size.height() * 0.55)
          << QPointF(size.width() * 0.55, size.height() * 0.8) << QPointF(size.width() * 0.8, size.height() * 0.5)
          << QPointF(size.width(), size.height() * 0.7) << QPointF(size.width(), size.height());
    painter.drawPolygon(hills);
    return image;
}

MediaInfo local(const QString &name, Kind kind)
{
    return MediaInfo(QUrl::fromLocalFile(fixtureFolder() + QLatin1Char('/') + name), true, kind);
}

LoadedMedia loadedPicture(const MediaInfo &info, int variant)
{
    const QColor colours[][2] = {{QColor(36, 84, 140), QColor(230, 140, 90)},
                                 {QColor(30, 110, 90), QColor(200, 220, 140)},
                                 {QColor(90, 40, 120), QColor(240, 170, 200)},
                                 {QColor(140, 60, 40), QColor(250, 210, 120)}};
    const QImage image = scenery(QSize(1600, 1000), colours[variant % 4][0], colours[variant % 4][1]);
    MediaInfo loaded = info;
    loaded.dimensions = QSizeF(image.size());
    loaded.fileSize = 2'480'000 + variant * 130'000;
    return LoadedMedia::image(image, loaded);
}

// Shows a request, feeds the images (a still in place of each video) and grabs the panel.
void render(GalleryContext &context, const QString &name, const QList<MediaInfo> &infos,
            const std::function<void(PreviewPanel &)> &after = {})
{
    PreviewPanel panel{PreviewPanel::Actions([](QList<MediaInfo>, QList<std::optional<LoadedMedia>>, int) {},
                                             [](QList<MediaInfo>, int) {}, [] {},
                                             DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {}))};
    panel.showLoading(infos, QPointF(400, 400));
    for (int i = 0; i < infos.size(); ++i)
        if (infos[i].kind() == Kind::image)
            panel.updateTile(i, loadedPicture(infos[i], i), std::nullopt);
    if (after)
        after(panel);
    waitFor([&] { return !panel.isAnimating(); }, 1000);
    context.settle(400);
    context.grab(name, &panel);
    panel.forceHidePanel(false);
}

void modes(GalleryContext &context)
{
    const QString markdownPath = writeFixture(QStringLiteral("notes.md"), "# Notes\n\nThe **preview** pane renders "
                                                                          "markdown.\n\n- one\n- two\n\n```\ncode\n```\n");
    writeFixture(QStringLiteral("main.py"), "def main():\n    print('hello')\n");
    const QString pdfPath = writePdf();

    render(context, QStringLiteral("PreviewPanel-image"), {local(QStringLiteral("sunrise.jpg"), Kind::image)});
    render(context, QStringLiteral("PreviewPanel-video-loading"), {local(QStringLiteral("clip.mp4"), Kind::video)});
    QList<MediaInfo> pictures;
    for (int i = 0; i < 7; ++i)
        pictures.append(local(QStringLiteral("photo-%1.jpg").arg(i + 1), Kind::image));
    render(context, QStringLiteral("PreviewPanel-grid2"), pictures.mid(0, 2));
    render(context, QStringLiteral("PreviewPanel-grid3"), pictures.mid(0, 3));
    render(context, QStringLiteral("PreviewPanel-grid7"), pictures, [](PreviewPanel &panel) {
        panel.applyHint(1, QStringLiteral("~/Desktop"));
        panel.updateTile(3, std::nullopt, std::nullopt);
    });
    render(context, QStringLiteral("PreviewPanel-split-mixed"),
           {local(QStringLiteral("sunrise.jpg"), Kind::image), MediaInfo(QUrl::fromLocalFile(pdfPath), true, Kind::pdf),
            local(QStringLiteral("main.py"), Kind::text), local(QStringLiteral("archive.zip"), Kind::other),
            local(QStringLiteral("Projects"), Kind::folder)});
    render(context, QStringLiteral("PreviewPanel-split-videos"),
           {MediaInfo(QUrl(QStringLiteral("https://example.org/take-1.mp4")), false, Kind::video),
            MediaInfo(QUrl(QStringLiteral("https://example.org/take-2.mp4")), false, Kind::video)});
    QList<MediaInfo> many;
    for (int i = 0; i < 14; ++i)
        many.append(local(QStringLiteral("document-%1.pdf").arg(i + 1), Kind::pdf));
    many[0] = local(QStringLiteral("cover.png"), Kind::image);
    render(context, QStringLiteral("PreviewPanel-split-14"), many);
    render(context, QStringLiteral("PreviewPanel-markdown"), {MediaInfo(QUrl::fromLocalFile(markdownPath), true,
                                                                        Kind::markdown)},
           [](PreviewPanel &panel) {
               // The pane shows its view once the page has loaded.
               waitFor([&] { return panel.isContentPageShown(); }, 15000);
               QElapsedTimer timer;
               timer.start();
               waitFor([&] { return timer.elapsed() > 1500; }, 2000);
           });
    render(context, QStringLiteral("PreviewPanel-pdf"), {MediaInfo(QUrl::fromLocalFile(pdfPath), true, Kind::pdf)},
           [](PreviewPanel &) {
               QElapsedTimer timer;
               timer.start();
               waitFor([&] { return timer.elapsed() > 800; }, 1000);
           });
    MediaInfo bare(QUrl::fromLocalFile(QStringLiteral("/report-final.docx")), true, Kind::other);
    bare.searchToken = QStringLiteral("report-final.docx");
    render(context, QStringLiteral("PreviewPanel-bare-loading"), {bare});
    render(context, QStringLiteral("PreviewPanel-bare-failed"), {bare}, [](PreviewPanel &panel) {
        panel.updateTile(0, std::nullopt, QStringLiteral("No file found matching 'report-final.docx'"));
    });
}

void tiles(GalleryContext &context)
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, QColor(9, 9, 11));
    sheet.setPalette(palette);
    sheet.resize(4 * 310 + 10, 2 * 250 + 10 + 590);

    MediaInfo remote(QUrl(QStringLiteral("https://example.org/media/sunset.jpg")), false, Kind::image);
    MediaInfo hinted = local(QStringLiteral("screenshot.png"), Kind::image);
    hinted.disambiguationHint = QStringLiteral("~/Desktop");
    const MediaInfo broken = local(QStringLiteral("broken.jpg"), Kind::image);
    const MediaInfo folder = local(QStringLiteral("Projects"), Kind::folder);

    const QList<std::pair<MediaInfo, int>> masonry = {{remote, 0}, {hinted, 1}, {broken, -1}, {folder, 2}};
    for (int i = 0; i < masonry.size(); ++i) {
        auto *tile = new MediaTileView(masonry[i].first, MediaTileStyle::masonry, QRect(10 + i * 310, 10, 300, 240),
                                       &sheet);
        if (masonry[i].second < 0)
            tile->setFailed(std::nullopt);
        else if (masonry[i].first.kind() == Kind::folder)
            tile->setLoaded(LoadedMedia::openable(masonry[i].first));
        else
            tile->setLoaded(loadedPicture(masonry[i].first, masonry[i].second));
        tile->relayoutChildren();
    }
    const MediaTileView::DownloadState states[] = {MediaTileView::DownloadState::idle,
                                                   MediaTileView::DownloadState::downloading,
                                                   MediaTileView::DownloadState::downloaded,
                                                   MediaTileView::DownloadState::failed};
    for (int i = 0; i < 4; ++i) {
        auto *tile = new MediaTileView(remote, MediaTileStyle::masonry, QRect(10 + i * 310, 260, 300, 240), &sheet);
        tile->setLoaded(loadedPicture(remote, i));
        tile->setDownloadState(states[i], i == 2 ? std::optional<QString>(QStringLiteral("/tmp/sunset.jpg"))
                                                 : std::nullopt);
    }
    for (int i = 0; i < 2; ++i) {
        MediaInfo card = i == 0 ? remote : hinted;
        auto *tile = new MediaTileView(card, MediaTileStyle::singleCard, QRect(10 + i * 330, 510, 320, 569), &sheet);
        tile->setLoaded(loadedPicture(card, i + 2));
        tile->relayoutChildren();
    }
    sheet.show();
    context.settle(500);
    context.grab(QStringLiteral("PreviewPanel-tiles"), &sheet);
}

} // namespace

TOBREL_GALLERY_PAGE("PreviewPanelModes", modes);
TOBREL_GALLERY_PAGE("PreviewPanelTiles", tiles);
