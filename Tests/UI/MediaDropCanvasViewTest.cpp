#include "UI/DropFiles.h"
#include "UI/MediaDropCanvasView.h"

#include "Platform/StandardPaths.h"
#include "Platform/DiskSpace.h"
#include "Platform/Dispatch.h"
#include "Support/EndlessHttpServer.h"
#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QBuffer>
#include <QDragEnterEvent>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

struct Drop {
    QUrl url;
    QPointF point;
};

class MediaDropCanvas : public ::testing::Test {
protected:
    void SetUp() override
    {
        canvas.acceptsExtension = [](const QString &extension) {
            return extension == QLatin1String("png") || extension == QLatin1String("jpg") ||
                   extension == QLatin1String("webm");
        };
        canvas.onDrop = [this](const QUrl &url, const QPointF &point) { drops.append({url, point}); };
        folder = TestEnvironment::makeFolder(QStringLiteral("drops"));
    }

    QUrl file(const QString &name)
    {
        return QUrl::fromLocalFile(TestEnvironment::writeFile(folder + QLatin1Char('/') + name, "x"));
    }

    static QByteArray png()
    {
        QImage image(4, 3, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    MediaDropCanvasView canvas;
    QList<Drop> drops;
    QString folder;
};

} // namespace

TEST_F(MediaDropCanvas, AcceptsFilesAndAddressesByExtension)
{
    struct Case {
        const char *name;
        QList<QUrl> urls;
        bool accepted;
    };
    const QList<Case> cases = {
        {"one text file", {file(QStringLiteral("notes.txt"))}, false},
        {"upper-case extension", {file(QStringLiteral("PHOTO.JPG"))}, true},
        {"web address with an accepted extension", {QUrl(QStringLiteral("https://example.com/clip.webm"))}, true},
        {"web address without an extension", {QUrl(QStringLiteral("https://example.com/watch"))}, false},
    };
    for (const Case &c : cases) {
        QMimeData data;
        data.setUrls(c.urls);
        EXPECT_EQ(canvas.canAccept(&data), c.accepted) << c.name;
    }
}

TEST_F(MediaDropCanvas, DeliversEveryDroppedFileInOrderOnceTheDropIsTaken)
{
    QMimeData data;
    const QUrl image = file(QStringLiteral("a.png"));
    const QUrl notes = file(QStringLiteral("notes.txt"));
    const QUrl page(QStringLiteral("https://example.com/page"));
    data.setUrls({image, notes, page});
    // Raw image data beside file URLs is not used.
    data.setData(QStringLiteral("image/png"), png());
    canvas.acceptsImageData = true;
    ASSERT_TRUE(canvas.canAccept(&data));
    EXPECT_TRUE(canvas.performDrop(&data, QPointF(12, 34)));
    // What a drop opens never runs inside the drop: the platform is still finishing the drag there.
    EXPECT_TRUE(drops.isEmpty()) << "delivered inside the drop event";
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return drops.size() == 2; }));
    EXPECT_EQ(drops[0].url, image);
    EXPECT_EQ(drops[1].url, notes);
    EXPECT_EQ(drops[1].point, QPointF(12, 34));
}

TEST_F(MediaDropCanvas, TurnsRawImageDataIntoAPngOnlyWhenAllowed)
{
    QMimeData data;
    data.setData(QStringLiteral("image/png"), png());
    EXPECT_FALSE(canvas.canAccept(&data));
    EXPECT_FALSE(canvas.performDrop(&data, {}));

    canvas.acceptsImageData = true;
    ASSERT_TRUE(canvas.canAccept(&data));
    ASSERT_TRUE(canvas.performDrop(&data, QPointF(1, 2)));
    EXPECT_TRUE(drops.isEmpty()) << "delivered inside the drop event";
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return drops.size() == 1; }));
    const QFileInfo written(drops[0].url.toLocalFile());
    EXPECT_TRUE(written.fileName().contains(QRegularExpression(QStringLiteral("^dropped-[0-9A-F]{8}\\.png$"))))
        << written.fileName().toStdString();
    EXPECT_EQ(written.absolutePath(), QDir(StandardPaths::privateTemporaryFolder()).filePath(QStringLiteral("TobrelDrops")));
    EXPECT_EQ(QImage(written.filePath()).size(), QSize(4, 3));
    EXPECT_EQ(QFileInfo(written.absolutePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

    QMimeData broken;
    broken.setData(QStringLiteral("image/png"), "not an image");
    EXPECT_FALSE(canvas.performDrop(&broken, {}));
}

TEST_F(MediaDropCanvas, ReceivesPromisedFilesIntoNewCleanlyNamedFiles)
{
    canvas.acceptsExtension = nullptr;
    QMimeData plain;
    plain.setUrls({file(QStringLiteral("a.png"))});
    EXPECT_FALSE(canvas.canAccept(&plain)) << "no extension is taken without a predicate";

    canvas.acceptsExtension = [](const QString &extension) { return extension == QLatin1String("png"); };
    const QString source = TestEnvironment::writeFile(folder + QStringLiteral("/promised.png"), "png bytes");
    QMimeData promise;
    promise.setData(QStringLiteral("application/x-moz-file-promise-url"),
                    QUrl::fromLocalFile(source).toString().toUtf8());
    promise.setData(QStringLiteral("application/x-moz-file-promise-dest-filename"), "../../evil\x01name.png");
    ASSERT_TRUE(canvas.canAccept(&promise));
    EXPECT_TRUE(canvas.performDrop(&promise, QPointF(5, 5)));
    EXPECT_TRUE(drops.isEmpty()) << "performDrop answers before the file arrives";
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !drops.isEmpty(); }));
    const QFileInfo received(drops[0].url.toLocalFile());
    EXPECT_EQ(received.fileName(), QStringLiteral("evilname.png"));
    EXPECT_EQ(received.absolutePath(), MediaDropCanvasView::dropsFolder());

    // A promised file of another type arrives in the folder but never reaches onDrop.
    const QString other = TestEnvironment::writeFile(folder + QStringLiteral("/promised.txt"), "text");
    QMimeData textPromise;
    textPromise.setData(QStringLiteral("application/x-moz-file-promise-url"), QUrl::fromLocalFile(other).toString().toUtf8());
    EXPECT_TRUE(canvas.performDrop(&textPromise, {}));
    TestEnvironment::waitFor([] { return false; }, 300);
    EXPECT_EQ(drops.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(MediaDropCanvasView::dropsFolder() + QStringLiteral("/promised.txt")));
}

TEST_F(MediaDropCanvas, ViewsAboveTheCanvasHandTheirDropsToIt)
{
    QWidget window;
    window.resize(400, 300);
    canvas.setParent(&window);
    canvas.setGeometry(0, 0, 400, 300);
    auto *overlay = new QWidget(&window);
    overlay->setGeometry(100, 50, 200, 100);
    MediaDropCanvasView::forwardDrops(overlay, &canvas);
    window.show();

    QMimeData data;
    data.setUrls({file(QStringLiteral("b.png"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(overlay, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(10, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(overlay, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_TRUE(drops.isEmpty()) << "delivered inside the drop event";
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return drops.size() == 1; }));
    EXPECT_EQ(drops[0].point, QPointF(110, 70)) << "in the canvas's coordinates";

    QMimeData text;
    text.setUrls({file(QStringLiteral("c.txt"))});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(overlay, &refused);
    EXPECT_FALSE(refused.isAccepted());
    canvas.setParent(nullptr);
}

TEST(DropFiles, CleansOutsideNamesAndNeverOverwrites)
{
    struct Row {
        const char *name;
        const char *cleaned;
    };
    for (const Row &row : {Row{"../../etc/passwd", "passwd"}, Row{".hidden.png", "hidden.png"}, Row{"a\tb\x7f.png", "ab.png"},
                           Row{"..", "fallback"}, Row{"", "fallback"}, Row{"dir\\win.png", "win.png"}}) {
        EXPECT_EQ(DropFiles::cleanFileName(QString::fromUtf8(row.name), QStringLiteral("fallback")),
                  QString::fromUtf8(row.cleaned))
            << row.name;
    }
    const QString longName = QStringLiteral("x").repeated(300) + QStringLiteral(".png");
    const QString shortened = DropFiles::cleanFileName(longName, QStringLiteral("f"));
    EXPECT_LE(shortened.toUtf8().size(), 200);
    EXPECT_TRUE(shortened.endsWith(QStringLiteral(".png")));
    // An "extension" too long to keep is cut with the rest, and never leaves a hidden name.
    const QString longTail = DropFiles::cleanFileName(QStringLiteral("a.") + QString(300, u'x'), QStringLiteral("f"));
    EXPECT_EQ(longTail, QStringLiteral("a.") + QString(198, u'x'));

    const QString folder = TestEnvironment::makeFolder(QStringLiteral("new-files"));
    const auto first = DropFiles::writeNewFile(folder, QStringLiteral("a.png"), "one");
    const auto second = DropFiles::writeNewFile(folder, QStringLiteral("a.png"), "two");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(QFileInfo(*second).fileName(), QStringLiteral("a 2.png"));
    QFile original(*first);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), QByteArray("one"));
    EXPECT_FALSE(DropFiles::writeNewFile(QString(), QStringLiteral("a.png"), "x"));
    const auto colon = DropFiles::writeNewFile(folder, QStringLiteral(":c.png"), "three");
    ASSERT_TRUE(colon);
    EXPECT_EQ(*colon, folder + QStringLiteral("/:c.png"));
}

TEST(DropFiles, PromisedDownloadsStreamToDiskAndStopBeforeTheReserve)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("promised-endless"));
    const qint64 free = DiskSpace::available(folder);
    ASSERT_GT(free, qint64(64) << 20);
    EndlessHttpServer endless;
    ASSERT_TRUE(endless.isListening());
    std::optional<std::optional<QString>> received;
    // Blocking, so off this thread; the server answers on this one. (How far it reads depends on what others write
    // and free on the disk meanwhile: that it ends, and cleans up, is the point.)
    Dispatch::background([&received, url = endless.url(QStringLiteral("/endless.png")), folder, free] {
        const auto result = DropFiles::receivePromise(url, {}, folder, free - (qint64(8) << 20));
        Dispatch::main([&received, result] { received = result; });
    });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return received.has_value(); }, 20000));
    EXPECT_EQ(*received, std::nullopt);
    EXPECT_TRUE(QDir(folder).isEmpty()) << "the partial file is removed";
}
