#include "Core/LanguageService.h"
#include "Inspect/CompressionDialogPanel.h"
#include "Inspect/ImageFilmstripView.h"
#include "Inspect/ImageInfoPanel.h"
#include "Inspect/OCRResultWindow.h"
#include "Support/TestEnvironment.h"
#include "UI/PanelButton.h"
#include "UI/PanelStyle.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

QList<MediaInfo> items(int count, const QString &prefix = QStringLiteral("/pictures/"))
{
    QList<MediaInfo> list;
    for (int i = 0; i < count; ++i)
        list << MediaInfo(QUrl::fromLocalFile(prefix + QStringLiteral("%1.png").arg(i)), true, MediaInfo::Kind::image);
    return list;
}

// Serves the event loop until the strip has a tile for each of its `count` items: it makes them a few at a time,
// within a time budget per turn, so a busy machine makes fewer in the first turn.
bool tilesMade(const ImageFilmstripView &view, qsizetype count)
{
    return TestEnvironment::waitFor([&] { return view.items().size() == count; }, 10000);
}

// 10 tiles of 96 with gaps of 10 in a strip 300 wide: 1050 − 300 = 750 to scroll.
struct Strip {
    Strip()
    {
        view.resize(300, 96);
        view.configure(items(10), {}, 0, std::nullopt, {});
        tilesMade(view, 10);
    }
    void wheel(QPoint pixel, QPoint angle)
    {
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), pixel, angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        view.scrollBy(event);
    }
    ImageFilmstripView view;
};

WidgetTaskRecord record(WidgetTaskPhase phase, qint64 progress = 0)
{
    WidgetTaskRecord r;
    r.id = QUuid::createUuid();
    r.phase = phase;
    r.progress = progress;
    return r;
}

} // namespace

TEST(ImageFilmstripView, wheelScrollsSidewaysWithinTheRow)
{
    Strip strip;
    EXPECT_EQ(strip.view.maxScrollOffset(), 750);
    strip.wheel(QPoint(-3, 0), QPoint());
    EXPECT_EQ(strip.view.scrollOffset(), 3) << "a trackpad's points as they come";
    strip.wheel(QPoint(), QPoint(0, -120));
    EXPECT_EQ(strip.view.scrollOffset(), 23) << "a vertical notch moves 20 points sideways";
    strip.wheel(QPoint(), QPoint(0, 120 * 10));
    EXPECT_EQ(strip.view.scrollOffset(), 0);
    strip.wheel(QPoint(-5000, 0), QPoint());
    EXPECT_EQ(strip.view.scrollOffset(), 750);
    EXPECT_EQ(strip.view.items()[9]->geometry().right() + 1, 300) << "the last tile ends at the strip's edge";

    ImageFilmstripView fits;
    fits.resize(1200, 96);
    fits.configure(items(3), {}, 0, std::nullopt, {});
    ASSERT_TRUE(tilesMade(fits, 3));
    QWheelEvent event(QPointF(), QPointF(), QPoint(-30, 0), QPoint(), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    fits.scrollBy(event);
    EXPECT_EQ(fits.scrollOffset(), 0);
    EXPECT_EQ(fits.items()[0]->geometry(), QRect(0, 0, 96, 96)) << "tiles sit on the strip's bottom edge";
}

TEST(ImageFilmstripView, configureRevealsTheSelectionOrANewResultAndOtherwiseKeepsItsPlace)
{
    Strip strip;
    strip.view.configure(items(10), {}, 9, std::nullopt, {});
    ASSERT_TRUE(tilesMade(strip.view, 10));
    EXPECT_EQ(strip.view.scrollOffset(), 750);
    strip.wheel(QPoint(100, 0), QPoint());
    EXPECT_EQ(strip.view.scrollOffset(), 650);

    // More items, same first item and selection: the place stays.
    strip.view.configure(items(12), {}, 9, std::nullopt, {});
    ASSERT_TRUE(tilesMade(strip.view, 12));
    EXPECT_EQ(strip.view.scrollOffset(), 650);

    // A new widget result is scrolled into view although the selection stayed.
    QList<MediaInfo> grown = items(12);
    grown << MediaInfo(QUrl::fromLocalFile(QStringLiteral("/pictures/result.png")), true, MediaInfo::Kind::image);
    strip.view.configure(grown, {}, 9, std::nullopt, {QStringLiteral("/pictures/result.png")});
    ASSERT_TRUE(tilesMade(strip.view, 13));
    EXPECT_EQ(strip.view.scrollOffset(), 13 * 106 - 10 - 300);

    // Another session scrolls back and reveals its selection.
    strip.view.configure(items(10, QStringLiteral("/other/")), {}, 0, std::nullopt, {});
    ASSERT_TRUE(tilesMade(strip.view, 10));
    EXPECT_EQ(strip.view.scrollOffset(), 0);

    // A reveal asked for before the strip has a width waits for its first layout.
    ImageFilmstripView early;
    early.resize(0, 96);
    early.configure(items(10), {}, 9, std::nullopt, {});
    EXPECT_EQ(early.scrollOffset(), 0);
    early.resize(300, 96);
    early.show(); // a hidden widget gets its resize when shown
    ASSERT_TRUE(tilesMade(early, 10));
    EXPECT_EQ(early.scrollOffset(), 750);
}

TEST(ImageFilmstripView, tilesAreReusedByItemAndDuplicatesGetTheirOwn)
{
    ImageFilmstripView strip;
    strip.resize(600, 96);
    QList<MediaInfo> list = items(2);
    list << list[0];
    strip.configure(list, {}, 0, std::nullopt, {});
    ASSERT_TRUE(tilesMade(strip, 3));
    ImageFilmstripItem *first = strip.items()[0];
    ImageFilmstripItem *twin = strip.items()[2];
    EXPECT_NE(first, twin);
    list.removeLast();
    strip.configure(list, {}, 0, std::nullopt, {});
    EXPECT_EQ(strip.items()[0], first);
    EXPECT_FALSE(strip.screenFrame(-1));
    EXPECT_FALSE(strip.screenFrame(2));
}

// Items without a picture of their own show their file type's icon, drawn once per kind of icon and only for tiles
// in or next to the view: a tile further along gets its icon when scrolled to, and loaded pictures show everywhere.
// The tiles in view are PDFs and those further along texts, so no text's icon is drawn before one is reached, also
// when the row is made in more than one turn (tiles made later take the icons already drawn).
TEST(ImageFilmstripView, fileTypeIconsAreDrawnForTilesInView)
{
    Strip strip;
    QList<MediaInfo> list;
    QList<std::optional<QImage>> pictures;
    for (int i = 0; i < 10; ++i) {
        const bool picture = i == 8;
        const bool pdf = i < 4;
        list << MediaInfo(QUrl::fromLocalFile(QStringLiteral("/docs/%1.%2").arg(i).arg(picture ? "png" : pdf ? "pdf" : "txt")),
                          true, picture ? MediaInfo::Kind::image : pdf ? MediaInfo::Kind::pdf : MediaInfo::Kind::text);
        pictures << (picture ? std::optional<QImage>(QImage(4, 4, QImage::Format_RGB32)) : std::nullopt);
    }
    strip.view.configure(list, pictures, 0, std::nullopt, {});
    ASSERT_TRUE(tilesMade(strip.view, 10));
    const QList<ImageFilmstripItem *> &tiles = strip.view.items();
    // 300 wide with tiles of 96 and gaps of 10: tiles 0 to 2 are in view and tile 3 is next to it.
    for (int i : {0, 1, 2, 3, 8})
        EXPECT_TRUE(tiles[i]->hasImage()) << i;
    for (int i : {4, 5, 9})
        EXPECT_FALSE(tiles[i]->hasImage()) << i;
    strip.wheel(QPoint(-5000, 0), QPoint());
    EXPECT_TRUE(tiles[9]->hasImage());
    EXPECT_TRUE(tiles[6]->hasImage());
    EXPECT_FALSE(tiles[4]->hasImage());
    // The icon already drawn serves every tile of its kind at the next configure.
    strip.view.configure(list, pictures, 9, std::nullopt, {});
    EXPECT_TRUE(tiles[4]->hasImage());
}

TEST(ImageFilmstripView, tilesShowTheirRuns)
{
    struct Row {
        const char *name;
        QList<WidgetTaskRecord> active;
        std::optional<WidgetTaskRecord> latest;
        bool result;
        std::optional<QString> tag;
        bool failed;
        bool emphasized;
    } rows[] = {
        {"running at 100 % shows 99", {record(WidgetTaskPhase::processing, 100)}, {}, false, QStringLiteral("99%"), false, true},
        {"running without progress has no tag", {record(WidgetTaskPhase::uploading, 0)}, {}, false, {}, false, true},
        {"a running result says NEW", {record(WidgetTaskPhase::processing, 40)}, {}, true, QStringLiteral("NEW"), false, true},
        {"failed shows the dot", {}, record(WidgetTaskPhase::failed), false, {}, true, false},
        {"cancelled shows nothing", {}, record(WidgetTaskPhase::cancelled), false, {}, false, false},
        {"a running run wins over a newer failed one", {record(WidgetTaskPhase::processing, 10)},
         record(WidgetTaskPhase::failed), false, QStringLiteral("10%"), false, true},
    };
    for (const Row &row : rows) {
        ImageFilmstripView strip;
        strip.resize(400, 96);
        strip.tasks.activeRecords = [&](const QUrl &) { return row.active; };
        strip.tasks.latestRecord = [&](const QUrl &) { return row.latest; };
        strip.configure(items(2), {}, 1, std::nullopt,
                        row.result ? QSet<QString> {QStringLiteral("/pictures/0.png")} : QSet<QString> {});
        const ImageFilmstripItem *tile = strip.items()[0];
        EXPECT_EQ(tile->tagText(), row.tag) << row.name;
        EXPECT_EQ(tile->isFailed(), row.failed) << row.name;
        EXPECT_EQ(tile->isEmphasized(), row.emphasized) << row.name;
        EXPECT_EQ(tile->borderColor() == PanelStyle::failure(), row.failed) << row.name;
    }
}

TEST(ImageFilmstripView, breathingFollowsReduceMotion)
{
    for (const char *reduce : {"0", "1"}) {
        qputenv("TOBREL_REDUCE_MOTION", reduce);
        ImageFilmstripView strip;
        strip.resize(400, 96);
        strip.tasks.activeRecords = [](const QUrl &) { return QList<WidgetTaskRecord> {record(WidgetTaskPhase::processing, 5)}; };
        strip.configure(items(1), {}, 0, std::nullopt, {});
        EXPECT_EQ(strip.items()[0]->isBreathing(), QByteArray(reduce) == "0") << reduce;
        EXPECT_TRUE(strip.items()[0]->isEmphasized());
    }
    qputenv("TOBREL_REDUCE_MOTION", "0");
}

TEST(ImageFilmstripView, captionOnlyOnTheSelectedResultOfTheStorageWidget)
{
    ImageFilmstripView strip;
    strip.resize(400, 96);
    WidgetTaskRecord done = record(WidgetTaskPhase::completed);
    done.widgetID = QString::fromLatin1(ImageFilmstripView::ossCaptionWidgetID);
    done.outputURLString = QStringLiteral("https://example.com/r.png");
    strip.tasks.completedRecord = [&](const QUrl &url) -> std::optional<WidgetTaskRecord> {
        return url.path().endsWith(u"1.png") ? std::optional(done) : std::nullopt;
    };
    strip.configure(items(2), {}, 1, std::nullopt, {});
    ASSERT_TRUE(tilesMade(strip, 2));
    EXPECT_EQ(strip.items()[1]->caption(), QStringLiteral("RESULT · OSS"));
    EXPECT_EQ(strip.items()[1]->tagText(), QStringLiteral("NEW"));
    EXPECT_FALSE(strip.items()[0]->caption());
    strip.configure(items(2), {}, 0, std::nullopt, {});
    EXPECT_FALSE(strip.items()[1]->caption());
}

TEST(ImageFilmstripItem, aspectFillCutsTheCentre)
{
    EXPECT_EQ(ImageFilmstripItem::aspectFillSource(QSizeF(200, 100), QSizeF(50, 50)), QRectF(50, 0, 100, 100));
    EXPECT_EQ(ImageFilmstripItem::aspectFillSource(QSizeF(100, 200), QSizeF(50, 50)), QRectF(0, 50, 100, 100));
}

// A tile's thumbnail shows the cut part of the picture, in place, whether the picture is a photo many times the tile
// (sampled down before it is smoothed) or barely larger than it; the parts outside the cut never show.
TEST(ImageFilmstripItem, thumbnailShowsTheCutInPlace)
{
    for (const QSize size : {QSize(4000, 1000), QSize(160, 40)}) {
        // Four vertical bands: the square centre cut holds the two middle ones, green then blue.
        QImage picture(size, QImage::Format_RGB32);
        const QColor bands[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
        for (int band = 0; band < 4; ++band)
            for (int y = 0; y < size.height(); ++y)
                for (int x = band * size.width() / 4; x < (band + 1) * size.width() / 4; ++x)
                    picture.setPixel(x, y, bands[band].rgb());
        const QRect cut = ImageFilmstripItem::aspectFillSource(QSizeF(size), QSizeF(40, 40)).toAlignedRect();
        const QImage tile = ImageFilmstripItem::thumbnail(picture, cut, QSize(40, 40));
        ASSERT_EQ(tile.size(), QSize(40, 40)) << size.width();
        for (const auto &[point, colour] : {std::pair{QPoint(2, 2), QColor(Qt::green)},
                                            std::pair{QPoint(17, 37), QColor(Qt::green)},
                                            std::pair{QPoint(23, 2), QColor(Qt::blue)},
                                            std::pair{QPoint(37, 37), QColor(Qt::blue)}})
            EXPECT_EQ(tile.pixelColor(point).rgb(), colour.rgb()) << size.width() << " at " << point.x();
    }
}

TEST(ImageInfoView, valuesSayWhatIsKnownAndADashForTheRest)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("info"));
    MediaInfo local(QUrl::fromLocalFile(TestEnvironment::writeFile(folder + QStringLiteral("/shot.jpeg"), "x")), true,
                    MediaInfo::Kind::image);
    local.dimensions = QSizeF(3.7, 2.2);
    local.fileSize = 6'700'000;
    const QStringList values =
        VexlaImageInspectorView::values({0, local, ImageTechnicalMetadata {QStringLiteral("RGB"), 8, false}});
    EXPECT_EQ(values[0], QStringLiteral("shot.jpeg"));
    EXPECT_EQ(values[1], QStringLiteral("3 × 2"));
    EXPECT_EQ(values[2], QStringLiteral("JPEG"));
    EXPECT_EQ(values[3], QStringLiteral("6.7 MB"));
    EXPECT_EQ(values[4], QStringLiteral("RGB"));
    EXPECT_NE(values[5], QStringLiteral("—")) << "a local file has a creation time";

    const MediaInfo remote(QUrl(QStringLiteral("https://example.com/photo")), false, MediaInfo::Kind::image);
    EXPECT_EQ(VexlaImageInspectorView::values({0, remote, std::nullopt}),
              (QStringList {QStringLiteral("photo"), QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—"),
                            QStringLiteral("—"), QStringLiteral("—")}));
    const MediaInfo nullish(QUrl::fromLocalFile(QStringLiteral("/missing/a.NULL")), true, MediaInfo::Kind::image);
    EXPECT_EQ(VexlaImageInspectorView::values({0, nullish, std::nullopt})[2], QStringLiteral("—"));

    VexlaImageInspectorView view;
    view.resize(372, 396);
    view.show(QList<VexlaImageInspectorView::Item> {{4, local, std::nullopt}, {7, remote, std::nullopt}});
    EXPECT_EQ(view.subtitle(), QStringLiteral("shot.jpeg"));
    view.highlight(7);
    EXPECT_EQ(view.subtitle(), QStringLiteral("photo"));
    view.highlight(3);
    view.highlight(std::nullopt);
    EXPECT_EQ(view.subtitle(), QStringLiteral("photo"));
}

TEST(ImageInfoView, panelSitsBesideItsWindowInsideTheScreen)
{
    const QRect screen(0, 0, 1440, 900);
    struct Row {
        const char *name;
        QRect parent;
        QRect expected;
    } rows[] = {
        {"room on the right", {100, 100, 800, 600}, {902, 100, 372, 396}},
        {"no room on the right", {700, 100, 600, 600}, {326, 100, 372, 396}},
        {"top above the screen", {100, -50, 800, 600}, {902, 0, 372, 396}},
        {"low on the screen", {100, 700, 800, 600}, {902, 504, 372, 396}},
        {"wider than the screen", {-100, 100, 1700, 600}, {0, 100, 372, 396}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(ImageInfoPanel::placement(row.parent, screen), row.expected) << row.name;
}

TEST(CompressionDialogPanel, valuesFollowTheSliderAndTheCheckboxReportsOnly)
{
    CompressionDialogPanel dialog(10'000'000);
    EXPECT_EQ(dialog.qualityText(), QStringLiteral("70%"));
    EXPECT_EQ(dialog.targetByteCount(), 6'688'842);
    std::optional<std::tuple<double, qint64, bool>> confirmed;
    dialog.onConfirm = [&](double q, qint64 t, bool k) { confirmed = std::make_tuple(q, t, k); };
    int changes = 0;
    auto previous = dialog.slider()->valueChanged;
    dialog.slider()->valueChanged = [&](double v) {
        ++changes;
        previous(v);
    };

    // Left of the track keeps 10 %, right of it 100 %; a click on the current value changes nothing.
    QTest::mousePress(dialog.slider(), Qt::LeftButton, {}, QPoint(-20, 8));
    EXPECT_EQ(dialog.qualityText(), QStringLiteral("10%"));
    EXPECT_EQ(dialog.targetByteCount(), 2'090'946);
    QTest::mousePress(dialog.slider(), Qt::LeftButton, {}, QPoint(5000, 8));
    EXPECT_EQ(dialog.qualityText(), QStringLiteral("100%"));
    EXPECT_EQ(changes, 2);
    QTest::mousePress(dialog.slider(), Qt::LeftButton, {}, QPoint(400, 8));
    EXPECT_EQ(changes, 2);

    dialog.keepDimensionsCheckbox()->click();
    EXPECT_EQ(dialog.targetByteCount(), 10'000'000);
    dialog.compressButton()->click();
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(std::get<0>(*confirmed), 1.0);
    EXPECT_EQ(std::get<1>(*confirmed), 10'000'000);
    EXPECT_FALSE(std::get<2>(*confirmed));

    CompressionDialogPanel tiny(0);
    EXPECT_EQ(tiny.targetByteCount(), 1024);
}

TEST(OCRResultWindow, showsResultsFailuresAndCopies)
{
    OCRResultWindow window;
    window.showResult(QString());
    EXPECT_EQ(window.shownText(), LanguageService::tr("No text found"));
    EXPECT_FALSE(window.copyButton()->isEnabled());
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    window.copyAll();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    window.showFailure();
    EXPECT_EQ(window.shownText(), LanguageService::tr("Text recognition failed"));
    EXPECT_TRUE(window.showsFailure());
    EXPECT_FALSE(window.copyButton()->isEnabled());

    window.showResult(QStringLiteral("截图\nline two"));
    EXPECT_TRUE(window.copyButton()->isEnabled());
    window.copyAll();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("截图\nline two"));
    EXPECT_EQ(window.copyButton()->text(), LanguageService::tr("Copied ✓"));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return window.copyButton()->text() == LanguageService::tr("Copy All"); }, 3000));
}
