#include "WindowsTestSupport.h"

#include "Core/Preferences.h"
#include "Media/ImageLoader.h"
#include "Platform/UserDefaults.h"
#include "Support/TestEnvironment.h"
#include "UI/PanelButton.h"
#include "Windows/HomeFolderStrip.h"
#include "Windows/HomeViews.h"
#include "Windows/HomeWindow.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <QtMath>

#include <gtest/gtest.h>

using namespace WindowsTestSupport;

namespace {

struct Fixture {
    Fixture(const QList<HistoryRecord> &records = {})
        : defaults(TestEnvironment::makeFolder(QStringLiteral("home-prefs-%1").arg(++counter)) +
                   QStringLiteral("/defaults.json"))
        , preferences(defaults)
        , history(makeHistory(records))
        , window(std::make_unique<HomeWindow>(
              loader, preferences, *history,
              HomeWindow::Openers([this](const QList<QUrl> &urls) { images.append(urls); },
                                  [this](const QList<QUrl> &urls) { media.append(urls); },
                                  [this](const QUrl &url) { folders.append(url); },
                                  [this](const MediaInfo &info) { recent.append(info); })))
    {
        window->resize(1080, 720);
        // Offscreen, so a shown window lays itself out as on screen.
        window->show();
    }
    static inline int counter = 0;
    UserDefaults defaults;
    Preferences preferences;
    ImageLoader loader;
    std::unique_ptr<HistoryManager> history;
    std::unique_ptr<HomeWindow> window;
    QList<QList<QUrl>> images;
    QList<QList<QUrl>> media;
    QList<QUrl> folders;
    QList<MediaInfo> recent;
};

QByteArray pngBytes()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void setClipboard(QMimeData *data)
{
    QGuiApplication::clipboard()->setMimeData(data);
}

QList<QUrl> fakeImages(int count)
{
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i)
        urls.append(QUrl::fromLocalFile(QStringLiteral("/nowhere/image-%1.png").arg(i)));
    return urls;
}

} // namespace

TEST(HomeWindow, SortsDroppedFiles)
{
    Fixture f;
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("drop-folder"));
    const QUrl image = QUrl::fromLocalFile(QStringLiteral("/x/a.jpg"));
    const QUrl video = QUrl::fromLocalFile(QStringLiteral("/x/b.mov"));
    const QUrl pdf = QUrl::fromLocalFile(QStringLiteral("/x/c.pdf"));

    f.window->handleDroppedURLs({QUrl::fromLocalFile(folder)});
    EXPECT_EQ(f.folders, QList<QUrl> {QUrl::fromLocalFile(folder)});
    f.window->handleDroppedURLs({QUrl::fromLocalFile(folder), image});
    f.window->handleDroppedURLs({video, pdf, image});
    f.window->handleDroppedURLs({pdf});
    ASSERT_EQ(f.media.size(), 2);
    EXPECT_EQ(f.media[0], QList<QUrl> {image});
    EXPECT_EQ(f.media[1], (QList<QUrl> {video, image}));

    // What the window opens is what it accepts: a PDF alone is refused (not accepted and then ignored), by the
    // drop targets and by the window itself.
    auto *data = new QMimeData;
    data->setUrls({pdf});
    EXPECT_FALSE(f.window->dropZone()->takeDrop(data));
    EXPECT_FALSE(f.window->contentContainer()->takeDrop(data));
    EXPECT_EQ(f.media.size(), 2);
    QDragEnterEvent pdfEnter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.window.get(), &pdfEnter);
    EXPECT_FALSE(pdfEnter.isAccepted());
    data->setUrls({pdf, image});
    EXPECT_TRUE(f.window->dropZone()->takeDrop(data));
    // What a drop opens comes once the drag has ended, never inside the drop event.
    EXPECT_EQ(f.media.size(), 2) << "opened inside the drop event";
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return f.media.size() == 3; }));
    EXPECT_EQ(f.media.last(), QList<QUrl> {image});
    f.media.removeLast();
    data->setUrls({image});
    EXPECT_TRUE(f.window->contentContainer()->takeDrop(data));
    EXPECT_EQ(f.media.size(), 2) << "opened inside the drop event";
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return f.media.size() == 3; }));
    data->setUrls({QUrl(QStringLiteral("https://a.org/b.png"))});
    EXPECT_FALSE(f.window->dropZone()->takeDrop(data));
    // The window itself refuses a drag that carries no file.
    auto *text = new QMimeData;
    text->setText(QStringLiteral("hello"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.window.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    delete data;
    delete text;
}

TEST(HomeWindow, PasteTriesFilesTextImageInTurn)
{
    Fixture f;
    auto *files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(QStringLiteral("/x/a.png")), QUrl(QStringLiteral("https://a.org/b.png"))});
    setClipboard(files);
    EXPECT_TRUE(f.window->pasteFromClipboard());
    EXPECT_EQ(f.media.value(0), QList<QUrl> {QUrl::fromLocalFile(QStringLiteral("/x/a.png"))});

    auto *web = new QMimeData;
    web->setText(QStringLiteral("  https://example.org/page?id=3  "));
    setClipboard(web);
    EXPECT_TRUE(f.window->pasteFromClipboard());
    EXPECT_EQ(f.images.value(0), QList<QUrl> {QUrl(QStringLiteral("https://example.org/page?id=3"))});

    // A tilde path to an image is expanded, whether or not the file exists.
    auto *tilde = new QMimeData;
    tilde->setText(QStringLiteral("~/Pictures/missing.jpg"));
    setClipboard(tilde);
    EXPECT_TRUE(f.window->pasteFromClipboard());
    EXPECT_EQ(f.images.value(1), QList<QUrl> {QUrl::fromLocalFile(QDir::homePath() + "/Pictures/missing.jpg")});

    // A video path falls through every step.
    auto *video = new QMimeData;
    video->setText(QStringLiteral("/clips/dive.mp4"));
    setClipboard(video);
    EXPECT_FALSE(f.window->pasteFromClipboard());
    EXPECT_EQ(f.images.size(), 2);

    // Picture data: a new PNG in the private clipboard folder each time.
    for (int i = 0; i < 2; ++i) {
        auto *picture = new QMimeData;
        picture->setData(QStringLiteral("image/png"), pngBytes());
        setClipboard(picture);
        EXPECT_TRUE(f.window->pasteFromClipboard());
    }
    ASSERT_EQ(f.images.size(), 4);
    const QString first = f.images[2].value(0).toLocalFile();
    const QString second = f.images[3].value(0).toLocalFile();
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.startsWith(HomeWindow::clipboardFolder() + QStringLiteral("/clipboard-")));
    EXPECT_TRUE(HomeWindow::clipboardFolder().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    EXPECT_TRUE(QImage(first).size() == QSize(8, 6));
    EXPECT_TRUE(QFile::exists(second));
    EXPECT_EQ(QFileInfo(HomeWindow::clipboardFolder()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST(HomeWindow, KeysBelongToTheWindowEvenWithTheMainMenuAttached)
{
    Fixture f;
    auto *menuBar = new QMenuBar;
    int menuOpens = 0;
    QMenu *file = menuBar->addMenu(QStringLiteral("File"));
    QAction *open = file->addAction(QStringLiteral("Open"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    open->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(open, &QAction::triggered, [&menuOpens] { ++menuOpens; });
    f.window->setMenuBar(menuBar);
    f.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    EXPECT_EQ(menuBar->parentWidget(), f.window->contentContainer());
    EXPECT_EQ(f.window->openSurface()->y(), 52 + menuBar->height());

    QTest::keyClick(f.window.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(menuOpens, 0);
    QFileDialog *dialog = f.window->findChild<QFileDialog *>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    // What the user picks reaches the opener: Qt's own dialog answers with filesSelected only.
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("open-panels"));
    const QString picture = TestEnvironment::writeFile(folder + QStringLiteral("/picked.png"), pngBytes());
    dialog->selectFile(picture);
    static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept, reached as the dialog's Open button does
    ASSERT_EQ(f.media.size(), 1);
    EXPECT_EQ(f.media.first(), QList<QUrl> {QUrl::fromLocalFile(picture)});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::keyClick(f.window.get(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        auto *next = f.window->findChild<QFileDialog *>();
        return next && next->fileMode() == QFileDialog::Directory;
    }));
    dialog = f.window->findChild<QFileDialog *>();
    dialog->setDirectory(QFileInfo(folder).absolutePath());
    dialog->selectFile(folder);
    static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept, reached as the dialog's Open button does
    EXPECT_EQ(f.folders, QList<QUrl> {QUrl::fromLocalFile(folder)});

    auto *web = new QMimeData;
    web->setText(QStringLiteral("https://example.org/x.jpg"));
    setClipboard(web);
    QTest::keyClick(f.window.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.images.size(), 1);
}

TEST(HomeWindow, OpeningSizeAndItsPersistence)
{
    EXPECT_EQ(HomeWindow::openingSize(QSizeF(800, 600)), QSizeF(1080, 720));
    EXPECT_EQ(HomeWindow::openingSize(QSizeF(1400, 900)), QSizeF(1400, 900));
    EXPECT_EQ(HomeWindow::openingSize(QSizeF(qInf(), 900)), QSizeF(1080, 720));
    EXPECT_EQ(HomeWindow::openingSize(std::nullopt), QSizeF(1080, 720));

    Fixture f;
    f.window->resize(1200, 800);
    EXPECT_EQ(f.preferences.homeWindowUserSize(), QSizeF(1200, 800));
    f.defaults.setValue(QStringLiteral("HomeWindowUserSize"),
                        QVariantMap {{QStringLiteral("width"), QStringLiteral("1400")}, {QStringLiteral("height"), 900}});
    EXPECT_EQ(f.preferences.homeWindowUserSize(), std::nullopt);
}

TEST(HomeWindow, DropZoneShrinksForAFolderAndTheStripNavigates)
{
    Fixture f;
    EXPECT_EQ(f.window->dropZone()->height(), 260);
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("strip"));
    f.window->showFolder(QUrl::fromLocalFile(folder), fakeImages(30));
    // Surface 638 high: 638 − 416 = 222.
    EXPECT_EQ(f.window->dropZone()->height(), 222);
    EXPECT_EQ(f.window->folderCountLabel()->text(), QStringLiteral("30 images found"));
    EXPECT_EQ(f.window->leftStatusLabel()->text(), QStringLiteral("30 images ready"));
    EXPECT_EQ(f.window->folderGroupLabel()->text(),
              QStringLiteral("FOLDER  ·  ~") + folder.mid(QDir::homePath().size()));
    f.window->resize(1080, 600);
    EXPECT_EQ(f.window->dropZone()->height(), 102);

    HomeFolderStrip *strip = f.window->folderStrip();
    HomeFolderScrollView *scroll = strip->scrollView();
    EXPECT_EQ(scroll->contentWidth(), 29 * 96 + 84);
    EXPECT_FALSE(strip->previousButton()->isVisibleTo(strip));
    EXPECT_TRUE(strip->nextButton()->isVisibleTo(strip));
    strip->nextImages();
    EXPECT_DOUBLE_EQ(scroll->offset(), 0.8 * scroll->width());
    EXPECT_TRUE(strip->previousButton()->isVisibleTo(strip));
    strip->seekFolder(1.0);
    EXPECT_DOUBLE_EQ(scroll->offset(), scroll->maxOffset());
    EXPECT_FALSE(strip->nextButton()->isVisibleTo(strip));
    strip->seekFolder(0.5);
    EXPECT_DOUBLE_EQ(scroll->offset(), scroll->maxOffset() / 2);

    // A vertical wheel scrolls sideways; a horizontal swipe uses its own delta.
    const qreal before = scroll->offset();
    QWheelEvent wheel(QPointF(10, 10), scroll->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll, &wheel);
    EXPECT_DOUBLE_EQ(scroll->offset(), before + 48);
    QWheelEvent swipe(QPointF(10, 10), scroll->mapToGlobal(QPointF(10, 10)), QPoint(-30, 2), QPoint(-240, 16),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll, &swipe);
    EXPECT_DOUBLE_EQ(scroll->offset(), before + 78);

    // One image fits: no arrows, no indicator, and the wheel does nothing.
    f.window->showFolder(QUrl::fromLocalFile(folder), fakeImages(1));
    EXPECT_EQ(scroll->contentWidth(), 84);
    EXPECT_FALSE(strip->nextButton()->isVisibleTo(strip));
    EXPECT_FALSE(strip->indicator()->isVisibleTo(strip));
    QApplication::sendEvent(scroll, &wheel);
    EXPECT_EQ(scroll->offset(), 0);

    f.window->showFolder(QUrl::fromLocalFile(folder), {});
    EXPECT_FALSE(f.window->folderStrip()->isVisibleTo(f.window.get()));
    EXPECT_EQ(f.window->leftStatusLabel()->text(), QStringLiteral("No images in that folder"));
}

// A wide picture fills its square with its middle, in its own proportions: stretched, its red ends would show at
// the square's sides (a circle would be an oval).
TEST(HomeWindow, StripThumbnailsKeepThePicturesProportions)
{
    Fixture f;
    QImage wide(300, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    QPainter(&wide).fillRect(QRect(100, 0, 100, 100), Qt::green);
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("strip-wide"));
    ASSERT_TRUE(wide.save(folder + QStringLiteral("/wide.png")));
    f.window->showFolder(QUrl::fromLocalFile(folder), {QUrl::fromLocalFile(folder + QStringLiteral("/wide.png"))});
    HomeFolderScrollView *scroll = f.window->folderStrip()->scrollView();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return scroll->loadedCount() == 1; }));
    const QImage shown = scroll->grab().toImage();
    const QRectF frame = scroll->thumbnailFrame(0);
    for (const QPointF &point : {QPointF(frame.left() + 10, frame.center().y()), frame.center(),
                                 QPointF(frame.right() - 10, frame.center().y())}) {
        const QColor color = shown.pixelColor((point * shown.devicePixelRatio()).toPoint());
        EXPECT_GT(color.green(), 200) << point.x();
        EXPECT_LT(color.red(), 60) << point.x();
    }
}

TEST(HomeWindow, StripLoadsOnlyWhatIsNearTheView)
{
    Fixture f;
    f.window->showFolder(QUrl::fromLocalFile(QStringLiteral("/nowhere")), fakeImages(10000));
    HomeFolderScrollView *scroll = f.window->folderStrip()->scrollView();
    EXPECT_EQ(scroll->contentWidth(), 9999 * 96 + 84);
    const int nearView = int(3 * scroll->width() / 96) + 3;
    EXPECT_LE(scroll->loadedCount() + scroll->pendingCount(), nearView);
    f.window->folderStrip()->seekFolder(0.5);
    EXPECT_LE(scroll->loadedCount() + scroll->pendingCount(), nearView);
    const auto [first, last] = scroll->loadedRange();
    EXPECT_GT(first, 4000);
    EXPECT_LT(last, 6000);
}

TEST(HomeWindow, IndicatorSeeksFromThePointer)
{
    HomeFolderScrollIndicator indicator;
    indicator.resize(200, 12);
    indicator.contentWidth = 1000;
    indicator.viewportWidth = 200;
    QList<qreal> seeks;
    indicator.onSeek = [&seeks](qreal fraction) { seeks.append(fraction); };
    EXPECT_EQ(indicator.thumbRect().width(), 40);
    // A press away from the thumb centres it under the pointer.
    QTest::mousePress(&indicator, Qt::LeftButton, {}, QPoint(100, 4));
    ASSERT_EQ(seeks.size(), 1);
    EXPECT_DOUBLE_EQ(seeks[0], (100 - 20) / 160.0);
    QTest::mouseRelease(&indicator, Qt::LeftButton, {}, QPoint(100, 4));
    // A press on the thumb keeps the grab point.
    QTest::mousePress(&indicator, Qt::LeftButton, {}, QPoint(10, 4));
    EXPECT_DOUBLE_EQ(seeks.last(), 0.0);
}

TEST(HomeWindow, RecentColumnShowsEachLocationOnceInTwoColumns)
{
    const QString image = fileURL(QStringLiteral("/pics/a.png"));
    Fixture f({
        record(QDateTime::currentDateTime(), {item(ItemKind::localImage, image),
                                               item(ItemKind::webPage, QStringLiteral("https://example.org/"))}),
        record(QDateTime::currentDateTime().addDays(-1), {item(ItemKind::localVideo, fileURL("/v/b.mov")),
                                                          item(ItemKind::localImage, image)}),
    });
    const QList<RecentCardView *> &cards = f.window->recentCards();
    // Cards are made a few per turn of the event loop, within a time budget a slow build can spend on one card.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return cards.size() >= 3; }, 5000)) << cards.size();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0]->info.url().toString(QUrl::FullyEncoded), image);
    EXPECT_EQ(cards[1]->placeholderSymbol(), QStringLiteral("globe"));
    EXPECT_EQ(cards[2]->placeholderSymbol(), QStringLiteral("film"));
    EXPECT_EQ(cards[0]->size(), QSize(162, 149));
    EXPECT_EQ(cards[1]->pos(), QPoint(178, 0));
    EXPECT_EQ(cards[2]->pos(), QPoint(0, 165));
    EXPECT_FALSE(f.window->recentEmptyLabel()->isVisibleTo(f.window.get()));
    // A missing picture turns its card into the failure state.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return cards[0]->stateLabel()->text() == QStringLiteral("Failed to load"); }));
    // A double click arrives as a press and a double-click press: the item opens once.
    QTest::mouseClick(cards[1], Qt::LeftButton);
    QTest::mouseDClick(cards[1], Qt::LeftButton);
    ASSERT_EQ(f.recent.size(), 1);
    EXPECT_EQ(f.recent[0].kind(), MediaInfo::Kind::webPage);

    Fixture empty;
    EXPECT_TRUE(empty.window->recentEmptyLabel()->isVisibleTo(empty.window.get()));
    EXPECT_EQ(empty.window->recentEmptyLabel()->text(), QStringLiteral("Nothing here yet. Inspected files show up here."));
}

// The recent column follows the history without starting over: a card already shown stays (with its thumbnail), a
// long history ends complete and in order, and a hidden window catches up only once it shows again.
TEST(HomeWindow, RecentColumnFollowsTheHistoryWithoutStartingOver)
{
    Fixture f({record(QDateTime::currentDateTime(), {item(ItemKind::localImage, fileURL(QStringLiteral("/pics/a.png")))})});
    ASSERT_EQ(f.window->recentCards().size(), 1);
    RecentCardView *kept = f.window->recentCards().first();
    QList<DetectedPath> many;
    for (int i = 0; i < 80; ++i)
        many << DetectedPath(DetectedPath::Kind::localImage,
                             QUrl::fromLocalFile(QStringLiteral("/pics/new-%1.png").arg(i)));
    f.history->record(QString(), many);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return f.window->recentCards().size() == 81; }));
    const QList<RecentCardView *> cards = f.window->recentCards();
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(cards[i]->info.url().path(), QStringLiteral("/pics/new-%1.png").arg(i));
    EXPECT_EQ(cards.last(), kept);
    EXPECT_EQ(cards[2]->pos(), QPoint(0, 165));

    f.window->hide();
    f.history->clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.window->recentCards().size(), 81);
    f.window->show();
    EXPECT_TRUE(f.window->recentCards().isEmpty());
    EXPECT_TRUE(f.window->recentEmptyLabel()->isVisibleTo(f.window.get()));
}

// A recent card keeps its picture at the size it draws it, not the loader's preview: a history of a hundred
// pictures kept 200 MB of previews in the home window after every window had closed.
TEST(HomeWindow, RecentCardKeepsOnlyThePictureItDraws)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("home-recent-picture"));
    const QString path = folder + QStringLiteral("/wide.png");
    QImage picture(1600, 1200, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 60));
    ASSERT_TRUE(picture.save(path, "PNG"));
    Fixture f({record(QDateTime::currentDateTime(), {item(ItemKind::localImage, fileURL(path))})});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return f.window->recentCards().size() == 1; }));
    RecentCardView *card = f.window->recentCards().first();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !card->heldImageSize().isEmpty(); }, 10000));
    const QSize held = card->heldImageSize();
    EXPECT_LE(held.width(), qCeil(card->width() * card->devicePixelRatioF()));
    EXPECT_LE(held.height(), qCeil(card->height() * card->devicePixelRatioF()));
    EXPECT_NEAR(double(held.width()) / held.height(), 4.0 / 3.0, 0.02);
    EXPECT_FALSE(card->stateLabel()->isVisible());
    // What it draws is the picture, fitted.
    const QImage drawn = card->grab().toImage();
    EXPECT_EQ(QColor(drawn.pixel(drawn.width() / 2, drawn.height() / 3)).red(), 200);
}
