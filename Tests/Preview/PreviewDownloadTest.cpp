#include "Preview/DownloadDestination.h"
#include "Preview/PreviewDownloader.h"

#include "FakeBackend/FakeBackend.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <unistd.h>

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
        {"encoded slash", "https://h/x/..%2Fetc%2Fpasswd", "..etcpasswd"},
        {"control characters", "https://h/x/a%0Ab%07.txt", "ab.txt"},
        {"trailing slash", "https://h/x/dir/", "dir"},
        {"no path", "https://h", "download"},
        {"unicode", "https://h/%E5%9B%BE.png", "图.png"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(DownloadDestination::fileName(QUrl(QString::fromUtf8(row.url))), QString::fromUtf8(row.expected))
            << row.name;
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
