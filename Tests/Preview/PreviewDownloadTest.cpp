#include "Media/NetworkSession.h"
#include "Platform/DiskSpace.h"
#include "Preview/DownloadDestination.h"
#include "Preview/PreviewDownloader.h"

#include "FakeBackend/FakeBackend.h"
#include "Support/EndlessHttpServer.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

struct Outcome {
    bool done = false;
    std::optional<QString> saved;
    qint64 afterMs = 0;
};

Outcome download(PreviewDownloader &downloader, const QUrl &url)
{
    QObject context;
    Outcome outcome;
    QElapsedTimer clock;
    clock.start();
    downloader.download(url, &context, [&](std::optional<QString> saved) {
        outcome.done = true;
        outcome.saved = saved;
        outcome.afterMs = clock.elapsed();
    });
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return outcome.done; }, 10000)) << url.toString().toStdString();
    return outcome;
}

int utf8Bytes(const QString &path)
{
    return int(QFileInfo(path).fileName().toUtf8().size());
}

} // namespace

TEST(PreviewDownloadTest, NamesAreCleaned)
{
    struct Row {
        const char *name;
        const char *url;
        const char *expected;
    };
    const Row rows[] = {
        {"plain", "https://h/x/a.png", "a.png"},
        {"encoded dot dot", "https://h/x/%2E%2E", "download"},
        {"encoded slash", "https://h/x/..%2Fetc%2Fpasswd", "etcpasswd"},
        {"hidden name", "https://h/x/.bashrc", "bashrc"},
        {"climbing hidden name", "https://h/x/..%2F..%2Fevil.txt", "evil.txt"},
        {"only dots", "https://h/x/...", "download"},
        {"control characters", "https://h/x/a%0Ab%07.txt", "ab.txt"},
        {"trailing slash", "https://h/x/dir/", "dir"},
        {"no path", "https://h", "download"},
        {"unicode", "https://h/%E5%9B%BE.png", "图.png"},
        {"right-to-left override", "https://h/x/%E2%80%AEgnp.exe", "gnp.exe"},
        {"every embedding and override", "https://h/x/a%E2%80%AAb%E2%80%ABc%E2%80%ACd%E2%80%ADe.txt", "abcde.txt"},
        {"isolates", "https://h/x/%E2%81%A6a%E2%81%A7b%E2%81%A8c%E2%81%A9.txt", "abc.txt"},
        {"only an override", "https://h/x/%E2%80%AE", "download"},
        {"emoji joiner kept", "https://h/x/%F0%9F%91%A9%E2%80%8D%F0%9F%92%BB.png", "👩‍💻.png"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(DownloadDestination::fileName(QUrl(QString::fromUtf8(row.url))), QString::fromUtf8(row.expected))
            << row.name;

    // Names past the file system's limit are shortened at a character boundary and keep their extension.
    const QString ascii = DownloadDestination::fileName(QUrl(QStringLiteral("https://h/") + QString(300, u'a') +
                                                             QStringLiteral(".txt")));
    EXPECT_EQ(ascii, QString(251, u'a') + QStringLiteral(".txt"));
    const QString wide = DownloadDestination::fileName(QUrl(QStringLiteral("https://h/") + QString(90, QChar(0x56fe)) +
                                                            QStringLiteral(".png")));
    EXPECT_EQ(wide, QString(83, QChar(0x56fe)) + QStringLiteral(".png")) << "83 × 3 bytes + 4 = 253";
    QString emoji;
    for (int i = 0; i < 70; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString shortened = DownloadDestination::fileName(QUrl(QStringLiteral("https://h/") + emoji));
    EXPECT_EQ(shortened.toUtf8().size(), 252) << "63 four-byte characters, no half pair";
    EXPECT_EQ(shortened, emoji.left(126));
}

TEST(PreviewDownloadTest, UniqueNamesSkipTakenOnes)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("unique"));
    TestEnvironment::writeFile(folder + QStringLiteral("/a.png"), "x");
    TestEnvironment::writeFile(folder + QStringLiteral("/README"), "x");
    TestEnvironment::writeFile(folder + QStringLiteral("/.env"), "x");
    ASSERT_EQ(::symlink("/nonexistent/target", QFile::encodeName(folder + QStringLiteral("/b.txt")).constData()), 0);

    EXPECT_EQ(DownloadDestination::unique(folder, QStringLiteral("a.png")), folder + QStringLiteral("/a (1).png"));
    EXPECT_EQ(DownloadDestination::unique(folder, QStringLiteral("README")), folder + QStringLiteral("/README (1)"));
    EXPECT_EQ(DownloadDestination::unique(folder, QStringLiteral(".env")), folder + QStringLiteral("/.env (1)"));
    EXPECT_EQ(DownloadDestination::unique(folder, QStringLiteral("b.txt")), folder + QStringLiteral("/b (1).txt"))
        << "a dangling link is taken";
    EXPECT_EQ(DownloadDestination::unique(folder, QStringLiteral("c.txt")), folder + QStringLiteral("/c.txt"));

    // A counter never pushes a name past the limit; a folder that cannot be asked ends the search at once.
    const QString longest = QString(249, u'n') + QStringLiteral(".txt");
    TestEnvironment::writeFile(folder + u'/' + longest, "x");
    const QString next = DownloadDestination::unique(folder, longest);
    EXPECT_EQ(next, folder + u'/' + QString(247, u'n') + QStringLiteral(" (1).txt"));
    EXPECT_EQ(utf8Bytes(next), 255);
    EXPECT_EQ(DownloadDestination::unique(folder + QStringLiteral("/a.png"), QStringLiteral("x.png")), QString())
        << "a path through a file is no folder";
    EXPECT_EQ(DownloadDestination::unique(folder, QStringLiteral(":x.png")), folder + QStringLiteral("/:x.png"))
        << "a leading colon is no resource path: the name stays in its folder";

    TestEnvironment::writeFile(folder + QStringLiteral("/from"), "new");
    EXPECT_FALSE(DownloadDestination::moveWithoutReplacing(folder + QStringLiteral("/from"),
                                                           folder + QStringLiteral("/a.png")));
    QFile kept(folder + QStringLiteral("/a.png"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "x");
}

TEST(PreviewDownloadTest, SavesUnderFreshNamesNoSoonerThanHalfASecond)
{
    FakeBackend backend;
    ASSERT_TRUE(backend.start());
    backend.route("GET", QStringLiteral("/files/a.png"), [](const FakeBackend::Request &) {
        FakeBackend::Response response = FakeBackend::Response::text("png bytes");
        response.delayMs = 100;
        return response;
    });
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("downloads-ok"));
    TestEnvironment::writeFile(folder + QStringLiteral("/a.png"), "old");
    PreviewDownloader downloader(folder);
    const QUrl url = backend.baseUrl().resolved(QUrl(QStringLiteral("/files/a.png")));

    const Outcome first = download(downloader, url);
    EXPECT_EQ(first.saved, std::optional<QString>(folder + QStringLiteral("/a (1).png")));
    EXPECT_GE(first.afterMs, PreviewDownloader::minimumDurationMs - 5);
    EXPECT_LT(first.afterMs, 2000);
    const Outcome second = download(downloader, url);
    EXPECT_EQ(second.saved, std::optional<QString>(folder + QStringLiteral("/a (2).png")));
    QFile saved(folder + QStringLiteral("/a (2).png"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "png bytes");
    EXPECT_EQ(entries(folder), (QStringList {QStringLiteral("a (1).png"), QStringLiteral("a (2).png"),
                                             QStringLiteral("a.png")}));
    backend.stop();
}

TEST(PreviewDownloadTest, ErrorsAndCutTransfersLeaveNothing)
{
    FakeBackend backend;
    ASSERT_TRUE(backend.start());
    backend.route("GET", QStringLiteral("/missing.png"), [](const FakeBackend::Request &) {
        return FakeBackend::Response::text("not here", 404);
    });
    backend.route("GET", QStringLiteral("/dropped.png"), [](const FakeBackend::Request &) {
        FakeBackend::Response response;
        response.dropConnection = true;
        return response;
    });

    // A reply that promises more body than it sends before the connection closes.
    QTcpServer cutter;
    ASSERT_TRUE(cutter.listen(QHostAddress::LocalHost));
    QObject::connect(&cutter, &QTcpServer::newConnection, &cutter, [&cutter] {
        QTcpSocket *socket = cutter.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nContent-Type: image/png\r\n\r\npartial");
            socket->flush();
            socket->disconnectFromHost();
        });
    });

    const QString folder = TestEnvironment::makeFolder(QStringLiteral("downloads-failed"));
    PreviewDownloader downloader(folder);
    const QUrl cut(QStringLiteral("http://127.0.0.1:%1/cut.png").arg(cutter.serverPort()));
    for (const QUrl &url : {backend.baseUrl().resolved(QUrl(QStringLiteral("/missing.png"))),
                            backend.baseUrl().resolved(QUrl(QStringLiteral("/dropped.png"))), cut}) {
        EXPECT_EQ(download(downloader, url).saved, std::nullopt) << url.toString().toStdString();
        EXPECT_TRUE(entries(folder).isEmpty()) << entries(folder).join(QLatin1Char(',')).toStdString();
    }
    backend.stop();
}

TEST(PreviewDownloadTest, LongNamesAreSavedTwiceAndTheNetworkKeepsServing)
{
    FakeBackend backend;
    ASSERT_TRUE(backend.start());
    const QString longName = QString(253, u'l');
    backend.route("GET", QStringLiteral("/files/") + longName, [](const FakeBackend::Request &) {
        return FakeBackend::Response::text("long");
    });
    backend.route("GET", QStringLiteral("/ping"), [](const FakeBackend::Request &) {
        return FakeBackend::Response::text("pong");
    });
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("downloads-long"));
    PreviewDownloader downloader(folder);
    const QUrl url = backend.baseUrl().resolved(QUrl(QStringLiteral("/files/") + longName));

    const Outcome first = download(downloader, url);
    const Outcome second = download(downloader, url);
    ASSERT_TRUE(first.saved && second.saved);
    EXPECT_EQ(*first.saved, folder + u'/' + longName);
    EXPECT_EQ(*second.saved, folder + u'/' + QString(251, u'l') + QStringLiteral(" (1)"));

    // The shared network thread still answers in-memory requests.
    NetworkSession session(5000, 5000);
    std::optional<QByteArray> body;
    session.get({backend.baseUrl().resolved(QUrl(QStringLiteral("/ping")))},
                [&body](NetworkSession::Response response) { body = response.data; });
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return body.has_value(); }, 5000));
    EXPECT_EQ(body.value_or(QByteArray()), "pong");
    backend.stop();
}

TEST(PreviewDownloadTest, StopsBeforeTheDiskKeepsLessThanItsReserve)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("downloads-reserve"));
    const qint64 free = DiskSpace::available(folder);
    ASSERT_GT(free, qint64(64) << 20);
    // A reserve just under what is free now: an endless body must stop within a few MiB.
    PreviewDownloader downloader(folder, free - (qint64(8) << 20));
    EndlessHttpServer endless;
    ASSERT_TRUE(endless.isListening());
    EXPECT_EQ(download(downloader, endless.url(QStringLiteral("/endless.bin"))).saved, std::nullopt);
    EXPECT_TRUE(entries(folder).isEmpty()) << entries(folder).join(QLatin1Char(',')).toStdString();

    // A declared length that does not fit fails before the body is read.
    EndlessHttpServer declared(free);
    PreviewDownloader strict(folder, DiskSpace::downloadReserve);
    EXPECT_EQ(download(strict, declared.url(QStringLiteral("/huge.bin"))).saved, std::nullopt);
    EXPECT_TRUE(entries(folder).isEmpty()) << entries(folder).join(QLatin1Char(',')).toStdString();
}

// Only the temporary files downloads leave (made here as a download makes them) are removed, and only those older
// than the launch; a user's own hidden files of a similar shape stay.
TEST(PreviewDownloadTest, OnlyTemporaryDownloadsOfEarlierProcessesAreRemoved)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("downloads-leftovers"));
    const auto temporaryFile = [&folder] {
        QTemporaryFile file(folder + u'/' + NetworkSession::temporaryDownloadTemplate());
        file.setAutoRemove(false);
        EXPECT_TRUE(file.open());
        return QFileInfo(file.fileName()).fileName();
    };
    const QString killed = temporaryFile();
    const QString running = temporaryFile();
    EXPECT_TRUE(NetworkSession::isTemporaryDownloadName(killed)) << killed.toStdString();
    const QStringList users = {QStringLiteral(".download-backup"), QStringLiteral(".download-a1B2c3"),
        QStringLiteral(".tobrel-partial-abc123.download.txt"), QStringLiteral("x.tobrel-partial-abc123.download"),
        QStringLiteral(".tobrel-partial-toolong.download"), QStringLiteral("kept.png")};
    for (const QString &name : users)
        TestEnvironment::writeFile(folder + u'/' + name, "x");
    QDir(folder).mkdir(QStringLiteral(".tobrel-partial-dir123.download"));
    ASSERT_EQ(::symlink("kept.png",
                  QFile::encodeName(folder + QStringLiteral("/.tobrel-partial-link12.download")).constData()),
        0);
    const QDateTime launched = QDateTime::currentDateTime();
    // Everything but the download this process has just begun is older than the launch.
    const struct utimbuf old {launched.toSecsSinceEpoch() - 60, launched.toSecsSinceEpoch() - 60};
    for (const QString &name : entries(folder))
        if (name != running)
            ASSERT_EQ(::utime(QFile::encodeName(folder + u'/' + name).constData(), &old), 0) << name.toStdString();
    const struct utimbuf later {launched.toSecsSinceEpoch() + 5, launched.toSecsSinceEpoch() + 5};
    ASSERT_EQ(::utime(QFile::encodeName(folder + u'/' + running).constData(), &later), 0);

    QStringList expected = entries(folder);
    expected.removeOne(killed);
    DownloadDestination::removeLeftovers(folder, launched);
    EXPECT_EQ(entries(folder), expected);
}
