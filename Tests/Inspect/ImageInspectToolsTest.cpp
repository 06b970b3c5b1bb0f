#include "FakeImageSource.h"
#include "IgnoredInspectActions.h"

#include "Core/LanguageService.h"
#include "Inspect/CompressionDialogPanel.h"
#include "Inspect/CompressionProgressView.h"
#include "Inspect/ImageFilmstripView.h"
#include "Inspect/ImageInfoPanel.h"
#include "Inspect/ImageInspectWindow.h"
#include "Inspect/OCRResultWindow.h"
#include "Media/ImageDecoder.h"
#include "Platform/StandardPaths.h"
#include "Support/TestEnvironment.h"
#include "UI/FloatingPanel.h"
#include "UI/InspectToastWindow.h"
#include "UI/MediaDropCanvasView.h"
#include "UI/PanelButton.h"
#include "UI/ToastPanelContent.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using Kind = FakeImageSource::Kind;
using Mode = ImageInspectSession::Mode;

namespace {

QImage quadrants(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, x < w / 2 ? (y < h / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255))
                                           : (y < h / 2 ? qRgb(0, 255, 0) : qRgb(255, 255, 0)));
    return image;
}

struct Inspector {
    Inspector()
        : state(std::make_shared<FakeImageSource::State>())
        , window(std::make_unique<FakeImageSource>(state), ignoredInspectActions())
    {
        window.revealFiles = [this](const QStringList &paths) { revealed += paths; };
    }
    // Local images in a folder of their own, their pixels loaded.
    void showImages(const QList<QImage> &pictures, std::optional<Mode> mode = std::nullopt, const char *ext = "png")
    {
        folder = TestEnvironment::makeFolder(QStringLiteral("inspect-tools"));
        QList<MediaInfo> infos;
        for (int i = 0; i < pictures.size(); ++i)
            infos << MediaInfo(QUrl::fromLocalFile(TestEnvironment::writeFile(
                                   folder + QStringLiteral("/photo%1.%2").arg(i).arg(QLatin1String(ext)), "x")),
                               true, MediaInfo::Kind::image);
        window.show(infos, QList<std::optional<LoadedMedia>>(infos.size()), 0, mode);
        for (int i = 0; i < pictures.size(); ++i) {
            state->complete(Kind::full, infos[i].url(), pictures[i]);
            state->complete(Kind::preview, infos[i].url(), pictures[i]);
        }
    }
    QString toastTitle() { return window.toastWindow()->content()->card()->title; }
    std::optional<QString> toastDetail() { return window.toastWindow()->content()->card()->detail; }
    ToastKind toastKind() { return window.toastWindow()->content()->card()->kind; }

    std::shared_ptr<FakeImageSource::State> state;
    ImageInspectWindow window;
    QString folder;
    QStringList revealed;
};

// The entry whose title is the translation of `key`.
const ActionMenuEntry *find(const QList<ActionMenuEntry> &entries, const QString &key)
{
    const QString title = key.endsWith(QStringLiteral(" ✓")) ? LanguageService::translation(key.chopped(2)) + QStringLiteral(" ✓")
                                                            : LanguageService::translation(key);
    for (const ActionMenuEntry &entry : entries) {
        if (entry.title == title)
            return &entry;
        if (entry.submenu)
            if (const ActionMenuEntry *inner = find(*entry.submenu, key))
                return inner;
    }
    return nullptr;
}

QImage decodeFile(const QString &path)
{
    const auto image = ImageDecoder::decodeWhole(ImageDecoder::Source::file(path));
    return image ? *image : QImage();
}

} // namespace

TEST(ImageInspectTools, copyPutsTheTurnedImageAsPngAndAsAnImage)
{
    Inspector inspector;
    inspector.showImages({quadrants(40, 20)});
    inspector.window.rotateActive(1);
    inspector.window.copyActiveImage();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    ASSERT_TRUE(data->hasFormat(QStringLiteral("image/png")));
    QImage png;
    ASSERT_TRUE(png.loadFromData(data->data(QStringLiteral("image/png")), "png"));
    EXPECT_EQ(png.size(), QSize(20, 40));
    EXPECT_EQ(qRed(png.pixel(15, 5)), 255) << "the top-left red quarter is at the top right after a clockwise turn";
    EXPECT_TRUE(data->hasImage());
    EXPECT_EQ(inspector.toastTitle(), QStringLiteral("Copied"));

    inspector.window.copyActiveImageAsBase64();
    const QByteArray decoded = QByteArray::fromBase64(QGuiApplication::clipboard()->text().toLatin1());
    EXPECT_TRUE(decoded.startsWith("\x89PNG"));
    EXPECT_EQ(inspector.toastTitle(), QStringLiteral("Base64 copied"));
}

TEST(ImageInspectTools, quickSavesWriteNewFilesOfWhatIsShown)
{
    Inspector inspector;
    inspector.showImages({quadrants(1000, 500), quadrants(500, 500)}, Mode::compare);
    ASSERT_TRUE(inspector.window.session()->isCompareWithPair());
    inspector.window.quickSaveActiveImage();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return inspector.toastDetail().has_value(); }, 10000));
    const QString first = *inspector.toastDetail();
    EXPECT_EQ(inspector.toastTitle(), QStringLiteral("Saved"));
    EXPECT_EQ(QFileInfo(first).absolutePath(), QDir(StandardPaths::documents()).filePath(QStringLiteral("Tobrel")));
    EXPECT_EQ(decodeFile(first).size(), QSize(1502, 500)) << "side by side of the compared pair";

    inspector.window.quickSaveActiveImage();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return inspector.toastDetail() != first; }, 10000));
    EXPECT_NE(*inspector.toastDetail(), first);
    EXPECT_TRUE(QFileInfo::exists(first));
}

TEST(ImageInspectTools, quickSaveWhileTheSecondImageLoadsDoesNothing)
{
    Inspector inspector;
    inspector.folder = TestEnvironment::makeFolder(QStringLiteral("half-loaded"));
    QList<MediaInfo> infos;
    for (int i = 0; i < 2; ++i)
        infos << MediaInfo(QUrl::fromLocalFile(inspector.folder + QStringLiteral("/%1.png").arg(i)), true,
                           MediaInfo::Kind::image);
    inspector.window.show(infos, QList<std::optional<LoadedMedia>>(2), 0, Mode::compare);
    inspector.state->complete(Kind::full, infos[0].url(), quadrants(10, 10));
    EXPECT_FALSE(inspector.window.quickSaveSource());
    inspector.window.quickSaveActiveImage();
    EXPECT_FALSE(inspector.window.toastWindow()->isVisible());
}

TEST(ImageInspectTools, exportWritesTheActiveImageTurnedInTheChosenFormat)
{
    Inspector inspector;
    inspector.showImages({quadrants(40, 20)}, std::nullopt, "final.jpeg");
    inspector.window.rotateActive(1);
    QString proposed;
    const QString target = inspector.folder + QStringLiteral("/out.icns");
    inspector.window.chooseExportPath = [&](const QString &name, ImageExportFormat) {
        proposed = name;
        return std::optional<QString>(target);
    };
    inspector.window.exportActive(ImageExportFormat::icns);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return inspector.toastDetail() == target; }, 10000));
    EXPECT_EQ(proposed, QStringLiteral("photo0.final.icns"));
    QFile icon(target);
    ASSERT_TRUE(icon.open(QIODevice::ReadOnly));
    EXPECT_TRUE(icon.readAll().startsWith("icns"));

    const QString png = inspector.folder + QStringLiteral("/out.png");
    inspector.window.chooseExportPath = [&](const QString &, ImageExportFormat) { return std::optional<QString>(png); };
    inspector.window.exportActive(ImageExportFormat::png);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return inspector.toastDetail() == png; }, 10000));
    EXPECT_EQ(decodeFile(png).size(), QSize(20, 40));

    // A place that cannot be written is reported, not passed over.
    inspector.window.chooseExportPath = [&](const QString &, ImageExportFormat) {
        return std::optional<QString>(inspector.folder + QStringLiteral("/missing/out.png"));
    };
    inspector.window.exportActive(ImageExportFormat::png);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return inspector.toastTitle() == QStringLiteral("Export failed"); }, 10000));
    EXPECT_EQ(inspector.toastKind(), ToastKind::Error);
}

// The save dialog as the program shows it: the user types a name and saves.
TEST(ImageInspectTools, theExportDialogAddsTheFormatsExtensionOnlyToANameWithoutOne)
{
    struct Case {
        const char *name;
        const char *typed;
        ImageExportFormat format;
        const char *written;
    };
    const Case cases[] = {
        {"bare name as PNG", "holiday", ImageExportFormat::png, "holiday.png"},
        {"bare name as JPG", "holiday", ImageExportFormat::jpeg, "holiday.jpg"},
        {"bare name as WebP", "holiday", ImageExportFormat::webP, "holiday.webp"},
        {"bare name as icon", "holiday", ImageExportFormat::icns, "holiday.icns"},
        {"typed extension kept", "holiday.jpeg", ImageExportFormat::jpeg, "holiday.jpeg"},
        {"typed extension of another case kept", "Holiday.PNG", ImageExportFormat::png, "Holiday.PNG"},
    };
    Inspector inspector;
    inspector.showImages({quadrants(40, 20)});
    for (const Case &c : cases) {
        const QString typed = inspector.folder + u'/' + QLatin1String(c.typed);
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            // Once the dialog shows its proposed name, the user types over it and saves.
            const QString proposed = QStringLiteral("photo0.") + ImageExporter::standardExtension(c.format);
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QFileDialog *>(widget);
                auto *name = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
                if (dialog && dialog->isVisible() && name && name->text() == proposed) {
                    name->setText(typed);
                    static_cast<QDialog *>(dialog)->accept();
                }
            }
        });
        answer.start(20);
        inspector.window.exportActive(c.format);
        answer.stop();
        const QString written = inspector.folder + u'/' + QLatin1String(c.written);
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return inspector.toastDetail() == written; }, 10000))
            << c.name << ": " << inspector.toastDetail().value_or(QString()).toStdString();
        EXPECT_TRUE(QFileInfo(written).isFile()) << c.name;
        EXPECT_FALSE(decodeFile(written).isNull()) << c.name;
    }
}

TEST(ImageInspectTools, base64TextBecomesANewItem)
{
    QImage source = quadrants(8, 6);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    source.save(&buffer, "jpeg");
    QString base64 = QString::fromLatin1(jpeg.toBase64());
    base64.insert(20, QStringLiteral("\n  "));

    struct Row {
        const char *name;
        QString text;
        bool becomesItem;
    } rows[] = {
        {"data URL with line breaks", QStringLiteral("data:image/jpeg;base64,") + base64, true},
        {"bare text", base64, true},
        {"a comma without base64 before it is just skipped", base64.left(8) + u',' + base64.mid(8), true},
        {"not an image", QString::fromLatin1(QByteArray("plain words").toBase64()), false},
    };
    for (const Row &row : rows) {
        Inspector inspector;
        inspector.showImages({quadrants(10, 10)});
        inspector.window.decodeBase64Image(row.text);
        const auto &session = *inspector.window.session();
        if (row.becomesItem) {
            ASSERT_EQ(session.infos.size(), 2) << row.name;
            const QString path = session.infos[1].url().toLocalFile();
            EXPECT_TRUE(path.startsWith(StandardPaths::privateTemporaryFolder() + QStringLiteral("/TobrelBase64/base64-")));
            EXPECT_EQ(decodeFile(path).size(), QSize(8, 6)) << row.name;
        } else {
            EXPECT_EQ(session.infos.size(), 1) << row.name;
            EXPECT_EQ(inspector.toastTitle(), QStringLiteral("Invalid Base64 image"));
            EXPECT_EQ(inspector.toastKind(), ToastKind::Error);
        }
    }
}

TEST(ImageInspectTools, aDecodedImageThatCannotBeKeptSaysExportFailed)
{
    Inspector inspector;
    inspector.showImages({quadrants(10, 10)});
    // The private folder's Base64 place is taken by a file, so no image can be written there.
    const QString folder = StandardPaths::privateTemporaryFolder() + QStringLiteral("/TobrelBase64");
    QDir(folder).removeRecursively();
    TestEnvironment::writeFile(folder, "in the way");
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    quadrants(4, 4).save(&buffer, "png");
    inspector.window.decodeBase64Image(QString::fromLatin1(png.toBase64()));
    QFile::remove(folder);
    EXPECT_EQ(inspector.window.session()->infos.size(), 1);
    EXPECT_EQ(inspector.toastTitle(), QStringLiteral("Export failed"));
    EXPECT_EQ(inspector.toastKind(), ToastKind::Error);
}

TEST(ImageInspectTools, compressionInsertsTheCopyBesideItsSourceAndCompares)
{
    Inspector inspector;
    inspector.showImages({quadrants(64, 48), quadrants(30, 30)}, std::nullopt, "JPG");
    inspector.window.compressImageTapped();
    CompressionDialogPanel *dialog = inspector.window.compressionDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->qualityText(), QStringLiteral("70%"));
    dialog->compressButton()->click();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return inspector.window.session()->infos.size() == 3; }, 10000));
    const auto &session = *inspector.window.session();
    EXPECT_EQ(QFileInfo(session.infos[1].url().toLocalFile()).fileName(), QStringLiteral("photo0.compressed.jpg"));
    EXPECT_EQ(session.mode, Mode::compare);
    EXPECT_EQ(session.compareIndices, std::make_pair(0, 1));
    EXPECT_EQ(session.activeCompareSlot, 1);
    EXPECT_EQ(inspector.toastTitle(), QStringLiteral("Compressed"));
    EXPECT_EQ(inspector.toastDetail(), session.infos[1].url().toLocalFile());
    EXPECT_FALSE(inspector.window.compressionDialog());
}

TEST(ImageInspectTools, aCopyFinishingAfterANewSessionKeepsItsFileOutOfIt)
{
    Inspector inspector;
    inspector.showImages({quadrants(64, 48)}, std::nullopt, "png");
    inspector.window.compressImage(0, 0.7, 1 << 20, true);
    // Two compressions at once get two files.
    inspector.window.compressImage(0, 0.7, 1 << 20, true);
    inspector.showImages({quadrants(20, 20)}); // another session before the work ends
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return inspector.toastTitle() == QStringLiteral("Compressed"); }, 10000));
    EXPECT_EQ(inspector.window.session()->infos.size(), 1);
    const QString kept = *inspector.toastDetail();
    EXPECT_TRUE(QFileInfo(kept).size() > 0);
    TestEnvironment::waitFor([] { return false; }, 300);
    const QStringList copies = QDir(QFileInfo(kept).absolutePath()).entryList({QStringLiteral("*.compressed*")});
    EXPECT_EQ(copies.size(), 2) << copies.join(u' ').toStdString();
}

// A compression still working after a second shows how far it is; "Cancel" stops it without a copy, a toast or a
// file left behind.
TEST(ImageInspectTools, aLongCompressionShowsProgressAndCanBeCancelled)
{
    Inspector inspector;
    QImage large(2400, 1800, QImage::Format_RGB32);
    for (int y = 0; y < large.height(); ++y)
        for (int x = 0; x < large.width(); ++x)
            large.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x ^ y) % 256, (x * y / 97) % 256));
    inspector.showImages({large}, std::nullopt, "heic");
    QElapsedTimer clock;
    clock.start();
    inspector.window.compressImage(0, 0.7, 4096, false);
    EXPECT_FALSE(inspector.window.findChild<CompressionProgressView *>()) << "not within the first second";
    CompressionProgressView *progress = nullptr;
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        progress = inspector.window.findChild<CompressionProgressView *>();
        return progress != nullptr;
    }, 20000));
    EXPECT_GE(clock.elapsed(), ImageInspectWindow::compressionProgressDelayMs - 50);
    EXPECT_TRUE(progress->isVisible());
    auto *cancel = progress->findChild<QAbstractButton *>();
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->text(), LanguageService::translation(QStringLiteral("Cancel")));
    cancel->click();
    const auto shown = [&] {
        const auto views = inspector.window.findChildren<CompressionProgressView *>();
        return std::any_of(views.begin(), views.end(), [](QWidget *view) { return view->isVisible(); });
    };
    EXPECT_FALSE(shown());
    // The work ends at its next encode and removes the file it had reserved.
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        return QDir(inspector.folder).entryList({QStringLiteral("*.compressed*")}).isEmpty();
    }, 30000));
    TestEnvironment::waitFor([] { return false; }, 300);
    EXPECT_EQ(inspector.window.session()->infos.size(), 1);
    EXPECT_TRUE(!inspector.window.toastWindow() || (inspector.toastTitle() != QStringLiteral("Compression failed")
                                                       && inspector.toastTitle() != QStringLiteral("Compressed")));
}

TEST(ImageInspectTools, unsupportedSourcesFailCompressionAtOnce)
{
    Inspector inspector;
    inspector.showImages({quadrants(16, 16)}, std::nullopt, "bmp");
    inspector.window.compressImage(0, 0.7, 4096, true);
    EXPECT_EQ(inspector.toastTitle(), QStringLiteral("Compression failed"));
    EXPECT_EQ(inspector.toastKind(), ToastKind::Error);
    EXPECT_TRUE(QDir(inspector.folder).entryList({QStringLiteral("*.compressed*")}).isEmpty());
}

TEST(ImageInspectTools, escapeCancelsTheDialogOnlyWhileItOrItsInspectorIsActive)
{
    Inspector inspector;
    inspector.showImages({quadrants(64, 48)}, std::nullopt, "jpg");
    inspector.window.QWidget::show();
    inspector.window.compressImageTapped();
    CompressionDialogPanel *dialog = inspector.window.compressionDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(inspector.window.compressionDialog());
    EXPECT_TRUE(inspector.window.isVisible()) << "the Escape never reached the inspector";
    EXPECT_TRUE(QDir(inspector.folder).entryList({QStringLiteral("*.compressed*")}).isEmpty());

    // A dialog whose inspector is not the active window leaves Escape to whoever is.
    inspector.window.compressImageTapped();
    ASSERT_TRUE(inspector.window.compressionDialog());
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_EQ(QApplication::activeWindow(), &other);
    QTest::keyClick(&other, Qt::Key_Escape);
    EXPECT_TRUE(inspector.window.compressionDialog());
}

TEST(ImageInspectTools, menuEntriesFollowTheActiveItem)
{
    Inspector inspector;
    inspector.folder = TestEnvironment::makeFolder(QStringLiteral("menu"));
    const MediaInfo image(QUrl::fromLocalFile(inspector.folder + QStringLiteral("/a.png")), true, MediaInfo::Kind::image);
    inspector.window.show({image}, {std::nullopt}, 0, std::nullopt);

    // Not decoded yet: the image commands are off; Tools, Base64 → Image and the information are on.
    QList<ActionMenuEntry> entries = inspector.window.buildActionEntries(true);
    EXPECT_EQ(entries[0].title, LanguageService::tr("Widget Market…"));
    EXPECT_TRUE(entries[1].isSeparator);
    EXPECT_EQ(entries[2].title, LanguageService::tr("Copy Image"));
    for (const char *off : {"Copy Image", "Edit", "Export", "Capture…", "Recognize Text", "Compress…", "Copy as Base64"})
        EXPECT_FALSE(find(entries, QString::fromUtf8(off))->enabled) << off;
    for (const char *on : {"Tools", "Base64 → Image…", "Image information", "Reveal in Finder"})
        EXPECT_TRUE(find(entries, QString::fromUtf8(on))->enabled) << on;
    EXPECT_TRUE(find(entries, QStringLiteral("Automatic hide ✓")));
    EXPECT_FALSE(find(inspector.window.buildActionEntries(false), QStringLiteral("Automatic hide ✓")));

    inspector.state->complete(Kind::full, image.url(), quadrants(10, 10));
    entries = inspector.window.buildActionEntries(false);
    EXPECT_TRUE(find(entries, QStringLiteral("Compress…"))->enabled);
    find(entries, QStringLiteral("Reveal in Finder"))->action();
    EXPECT_EQ(inspector.revealed, QStringList {image.url().toLocalFile()});

    // A remote image cannot be revealed; a busy item cannot be edited.
    inspector.window.widgetMenu.itemBusy = [](const MediaInfo &) { return true; };
    inspector.window.show({MediaInfo(QUrl(QStringLiteral("https://example.com/a.png")), false, MediaInfo::Kind::image)},
                          {std::nullopt}, 0, std::nullopt);
    entries = inspector.window.buildActionEntries(false);
    EXPECT_FALSE(find(entries, QStringLiteral("Reveal in Finder"))->enabled);
    EXPECT_FALSE(find(entries, QStringLiteral("Edit"))->enabled);
}

TEST(ImageInspectTools, contextMenuOnTheRightPaneActsOnTheRightImage)
{
    Inspector inspector;
    inspector.showImages({quadrants(20, 10), quadrants(20, 10)}, Mode::compare);
    inspector.window.selectCompareSlot(0);
    inspector.window.presentContextMenu(QPoint(100, 100), 1);
    EXPECT_EQ(inspector.window.session()->activeCompareSlot, 1);
    ASSERT_TRUE(inspector.window.actionsPanel());
    find(inspector.window.actionsPanel()->entries(), QStringLiteral("Rotate Left"))->action();
    EXPECT_EQ(inspector.window.secondaryViewport()->rotationQuarters(), 3);
    EXPECT_EQ(inspector.window.primaryViewport()->rotationQuarters(), 0);

    // Opening the toolbar menu closes the context menu first.
    QPointer<ActionMenuPanel> context = inspector.window.actionsPanel();
    inspector.window.actionsTapped();
    EXPECT_NE(inspector.window.actionsPanel(), context.data());
}

TEST(ImageInspectTools, informationFollowsTheShownItemsAndSitsBesideTheWindow)
{
    Inspector inspector;
    inspector.showImages({quadrants(20, 10), quadrants(30, 30)}, Mode::compare);
    inspector.window.selectCompareSlot(1);
    inspector.window.toggleInfo();
    ASSERT_TRUE(inspector.window.infoPanel());
    EXPECT_TRUE(inspector.window.infoPanel()->isVisible());
    // The active slot of a compared pair is the second: its facts are shown.
    EXPECT_EQ(inspector.window.infoView()->shownValues().value(0), QStringLiteral("photo1.png"));
    inspector.window.selectCompareSlot(0);
    EXPECT_EQ(inspector.window.infoView()->shownValues().value(0), QStringLiteral("photo0.png"));

    // Moving the pointer across the pair shows the image under it; off the panes, the active one.
    inspector.window.resize(1554, 1012);
    auto moveOver = [&](QWidget *view, QPoint point) {
        QMouseEvent move(QEvent::MouseMove, point, view->mapTo(&inspector.window, point), view->mapToGlobal(point),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        return inspector.window.infoView()->shownValues().value(0);
    };
    QWidget *right = inspector.window.secondaryViewport();
    EXPECT_EQ(moveOver(right, right->rect().center()), QStringLiteral("photo1.png"));
    EXPECT_EQ(inspector.window.session()->activeCompareSlot, 0); // hovering chooses no side
    QWidget *left = inspector.window.primaryViewport();
    EXPECT_EQ(moveOver(left, left->rect().center()), QStringLiteral("photo0.png"));
    EXPECT_EQ(moveOver(right, QPoint(10, 10)), QStringLiteral("photo1.png"));
    EXPECT_EQ(moveOver(inspector.window.canvas(), QPoint(2, 2)), QStringLiteral("photo0.png"));
    inspector.window.activateCompare(ImageInspectSession::ComparisonStyle::slider);
    EXPECT_EQ(moveOver(right, QPoint(10, 10)), QStringLiteral("photo0.png")); // the slider shows the first's facts

    inspector.window.handleEscape(); // leaves compare
    inspector.window.handleEscape(); // hides the information
    EXPECT_FALSE(inspector.window.infoPanel()->isVisible());
}

TEST(ImageInspectTools, filmstripSelectsAndComparesItems)
{
    Inspector inspector;
    inspector.showImages({quadrants(20, 10), quadrants(30, 30), quadrants(10, 10)});
    ImageFilmstripView *strip = inspector.window.filmstrip();
    ASSERT_EQ(strip->items().size(), 3);
    QTest::mouseClick(strip->items()[2], Qt::LeftButton);
    EXPECT_EQ(inspector.window.session()->focusedIndex, 2);
    QTest::mouseClick(strip->items()[0], Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(inspector.window.session()->mode, Mode::compare);
    ASSERT_TRUE(inspector.window.session()->compareIndices);
    const auto [a, b] = *inspector.window.session()->compareIndices;
    EXPECT_TRUE((a == 2 && b == 0) || (a == 0 && b == 2));
}

TEST(ImageInspectTools, recognitionResultsReachOnlyTheLatestOpenPanel)
{
    Inspector inspector;
    QImage page(600, 120, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(40);
        painter.setFont(font);
        painter.drawText(20, 75, QStringLiteral("Hello Panel"));
    }
    inspector.showImages({page});
    inspector.window.recognizeTextTapped();
    OCRResultWindow *panel = inspector.window.ocrWindow();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(inspector.window.isOCRVisible());
    EXPECT_EQ(panel->shownText(), QStringLiteral("Recognizing…"));
    EXPECT_FALSE(panel->copyButton()->isEnabled());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return panel->recognizedText() == QStringLiteral("Hello Panel"); }, 20000));
    EXPECT_TRUE(panel->copyButton()->isEnabled());

    // Closing the inspector while recognizing drops the result.
    inspector.window.recognizeTextTapped();
    inspector.window.closeFromCommand();
    EXPECT_FALSE(panel->isVisible());
    TestEnvironment::waitFor([] { return false; }, 1500);
    EXPECT_EQ(panel->shownText(), QStringLiteral("Recognizing…"));
    EXPECT_FALSE(panel->isVisible());
}
