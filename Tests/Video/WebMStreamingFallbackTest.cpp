#include "Video/WebMStreamingFallback.h"

#include "Media/VideoProbe.h"
#include "Support/ForeignUserFlood.h"
#include "Support/TestEnvironment.h"
#include "VideoTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString token = QStringLiteral("00112233445566778899aabbccddeeff");

QString streamFolder()
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("stream"));
    TestEnvironment::writeFile(folder + QStringLiteral("/index.m3u8"), "#EXTM3U\n#EXTINF:1.0,\nsegment_00000.ts\n");
    TestEnvironment::writeFile(folder + QStringLiteral("/segment_00000.ts"), QByteArray(188, 'G'));
    return folder;
}

QByteArray statusLine(const QByteArray &reply)
{
    return reply.left(reply.indexOf("\r\n"));
}

QByteArray header(const QByteArray &reply, const QByteArray &name)
{
    for (const QByteArray &line : reply.left(reply.indexOf("\r\n\r\n")).split('\n'))
        if (line.startsWith(name + ": "))
            return line.mid(name.size() + 2).trimmed();
    return {};
}

QByteArray body(const QByteArray &reply)
{
    return reply.mid(reply.indexOf("\r\n\r\n") + 4);
}

} // namespace

TEST(WebMStreamingFallbackTest, AnswersOnlyThePlaylistAndSegmentsUnderTheToken)
{
    const QString folder = streamFolder();
    const QByteArray base = "/" + token.toLatin1();
    struct Row {
        const char *name;
        QByteArray request;
        QByteArray status;
        QByteArray type;
        qint64 length;
        bool hasBody;
    };
    const Row rows[] = {
        {"playlist with a query", "GET " + base + "/index.m3u8?x=1 HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 200 OK",
            "application/vnd.apple.mpegurl", 38, true},
        {"segment", "GET " + base + "/segment_00000.ts HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", "video/mp2t", 188, true},
        {"segment not written yet", "GET " + base + "/segment_00003.ts HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found",
            "text/plain", 0, false},
        {"head sends the length only", "HEAD " + base + "/index.m3u8 HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK",
            "application/vnd.apple.mpegurl", 38, false},
        {"post", "POST " + base + "/index.m3u8 HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed", "text/plain", 0,
            false},
        {"lower-case method", "get " + base + "/index.m3u8 HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed",
            "text/plain", 0, false},
        {"letters for digits", "GET " + base + "/segment_abc.ts HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found",
            "text/plain", 0, false},
        {"no digits", "GET " + base + "/segment_.ts HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", "text/plain", 0,
            false},
        {"non-ASCII digits", "GET " + base + "/segment_\xd9\xa3.ts HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found",
            "text/plain", 0, false},
        {"parent folder", "GET " + base + "/../etc HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", "text/plain", 0,
            false},
        {"other file", "GET " + base + "/other.txt HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", "text/plain", 0,
            false},
    };
    for (const Row &row : rows) {
        const QByteArray reply = WebMStreamingFallback::httpReply(row.request, folder, token);
        EXPECT_EQ(statusLine(reply), row.status) << row.name;
        EXPECT_EQ(header(reply, "Content-Type"), row.type) << row.name;
        EXPECT_EQ(header(reply, "Content-Length"), QByteArray::number(row.length)) << row.name;
        EXPECT_EQ(header(reply, "Connection"), "close") << row.name;
        EXPECT_EQ(header(reply, "Cache-Control"), "no-cache") << row.name;
        EXPECT_EQ(body(reply).size(), row.hasBody ? row.length : 0) << row.name;
    }
    // Without the token nothing is answered at all, whatever the method.
    const struct {
        const char *name;
        QByteArray request;
        QString token;
    } closed[] = {
        {"nothing received", QByteArray(), token},
        {"not UTF-8", "GET /\xff\xfe HTTP/1.1\r\n\r\n", token},
        {"method only", "GET\r\n\r\n", token},
        {"no token", "GET /index.m3u8 HTTP/1.1\r\n\r\n", token},
        {"no token, other method", "DELETE /index.m3u8 HTTP/1.1\r\n\r\n", token},
        {"wrong token", "GET /ffeeddccbbaa99887766554433221100/index.m3u8 HTTP/1.1\r\n\r\n", token},
        {"token without its slash", "GET " + base + "index.m3u8 HTTP/1.1\r\n\r\n", token},
        {"shortened token", "GET " + base.left(20) + "/index.m3u8 HTTP/1.1\r\n\r\n", token},
        {"empty token", "GET //index.m3u8 HTTP/1.1\r\n", QString()},
    };
    for (const auto &row : closed)
        EXPECT_TRUE(WebMStreamingFallback::httpReply(row.request, folder, row.token).isEmpty()) << row.name;
}

TEST(WebMStreamingFallbackTest, APlaylistIsPlayableFromThreeSegmentsOrWhenEnded)
{
    const auto entry = [](int n) { return QStringLiteral("#EXTINF:1.0,\nsegment_%1.ts\n").arg(n, 5, 10, QLatin1Char('0')); };
    const QString head = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:6\n#EXT-X-TARGETDURATION:1\n");
    EXPECT_EQ(WebMStreamingFallback::playableSegment(head), std::nullopt) << "no segment";
    EXPECT_EQ(WebMStreamingFallback::playableSegment(head + entry(0) + entry(1)), std::nullopt) << "two, going on";
    EXPECT_EQ(WebMStreamingFallback::playableSegment(head + entry(0) + entry(1) + entry(2)),
        QStringLiteral("segment_00002.ts"))
        << "three";
    EXPECT_EQ(WebMStreamingFallback::playableSegment(head + entry(0) + QStringLiteral("#EXT-X-ENDLIST\n")),
        QStringLiteral("segment_00000.ts"))
        << "one, ended";
    EXPECT_EQ(WebMStreamingFallback::playableSegment(QStringLiteral("#EXT-X-ENDLIST\n")), std::nullopt)
        << "ended without segments";
}

TEST(WebMStreamingFallbackTest, ArgumentsReadTheSourceOnlyAsAFile)
{
    const QStringList arguments
        = WebMStreamingFallback::ffmpegArguments(QStringLiteral("/v/clip.webm"), QStringLiteral("/t/s"));
    EXPECT_EQ(arguments.size(), 44);
    const qsizetype input = arguments.indexOf(QStringLiteral("-i"));
    ASSERT_GE(input, 2);
    EXPECT_EQ(arguments.mid(input - 2, 4),
        QStringList({QStringLiteral("-protocol_whitelist"), QStringLiteral("file"), QStringLiteral("-i"),
            QStringLiteral("/v/clip.webm")}));
    EXPECT_EQ(arguments.mid(arguments.size() - 3),
        QStringList({QStringLiteral("-hls_segment_filename"), QStringLiteral("/t/s/segment_%05d.ts"),
            QStringLiteral("/t/s/index.m3u8")}));
}

// Real ffmpeg: a short clip becomes ready through the end of its playlist, and the server answers over TCP.
TEST(WebMStreamingFallbackTest, AShortClipIsServedOnceReady)
{
    const std::optional<QString> ffmpeg = VideoProbe::ffmpegPath();
    ASSERT_TRUE(ffmpeg);
    WebMStreamingFallback fallback(VideoTestSupport::webmClip(QSize(320, 240), 2.0), *ffmpeg);
    std::optional<std::optional<QUrl>> result;
    fallback.start([&result](std::optional<QUrl> url) { result = url; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return result.has_value(); }, 15000));
    ASSERT_TRUE(result->has_value());
    const QUrl url = **result;
    EXPECT_EQ(url.host(), QStringLiteral("127.0.0.1"));
    const QStringList pieces = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[0].size(), 32) << "a token of 128 bits in hex";
    EXPECT_EQ(pieces[1], QStringLiteral("index.m3u8"));
    EXPECT_TRUE(QFileInfo(fallback.directory()).path().endsWith(QStringLiteral("/.cache/Tobrel/large-tmp")));
    EXPECT_EQ(QFileInfo(fallback.directory()).permissions() & 0x0077, 0) << "private to the user";

    const auto request = [&url](const QByteArray &text) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(url.port()));
        EXPECT_TRUE(socket.waitForConnected(3000));
        socket.write(text);
        QByteArray answer;
        while (socket.waitForReadyRead(3000))
            answer += socket.readAll();
        return answer;
    };
    const QByteArray playlist = request("GET " + url.path().toLatin1() + " HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(statusLine(playlist), "HTTP/1.1 200 OK");
    EXPECT_TRUE(body(playlist).contains("segment_00000.ts"));
    const QByteArray other = request("GET /" + QByteArray(32, '0') + "/index.m3u8 HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(other.isEmpty()) << "closed without an answer";

    const QString folder = fallback.directory();
    fallback.stop();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !QFileInfo::exists(folder); }, 5000));
    EXPECT_TRUE(TestEnvironment::waitFor([] { return VideoTestSupport::childProcesses(QStringLiteral("ffmpeg")) == 0; }, 5000));
}

TEST(WebMStreamingFallbackTest, AnUndecodableFileDeliversNothingBeforeTheLimit)
{
    WebMStreamingFallback fallback(VideoTestSupport::undecodableFile(), *VideoProbe::ffmpegPath());
    std::optional<std::optional<QUrl>> result;
    QElapsedTimer clock;
    clock.start();
    fallback.start([&result](std::optional<QUrl> url) { result = url; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return result.has_value(); }, 15000));
    EXPECT_FALSE(result->has_value());
    // ffmpeg's exit ends the wait, not the readiness limit (ffmpeg alone may take seconds on a busy machine).
    EXPECT_LT(clock.elapsed(), qint64(WebMStreamingFallback::readinessTimeout * 1000));
    fallback.stop();
}

TEST(WebMStreamingFallbackTest, StopBeforeReadyLeavesNoCompletionProcessOrFolder)
{
    // A conversion that is never ready: the real ffmpeg converts a short clip whole in a moment, and could end (and
    // be ready) before this test saw it run. It ends at once when told to.
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("slow-ffmpeg"));
    const QString script = TestEnvironment::writeFile(folder + QStringLiteral("/ffmpeg"),
        "#!/bin/sh\n"
        "trap 'exit 0' TERM\n"
        "while :; do sleep 0.1; done\n");
    ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    WebMStreamingFallback fallback(TestEnvironment::writeFile(folder + QStringLiteral("/clip.webm"), "x"), script);
    bool called = false;
    fallback.start([&called](std::optional<QUrl>) { called = true; });
    // ffmpeg can take seconds to appear on a small machine busy with sanitized builds.
    ASSERT_TRUE(TestEnvironment::waitFor(
        [] { return VideoTestSupport::childProcesses(QStringLiteral("ffmpeg")) == 1; }, 15000));
    const QString work = fallback.directory();
    fallback.stop();
    EXPECT_TRUE(TestEnvironment::waitFor(
        [&] { return !QFileInfo::exists(work) && VideoTestSupport::childProcesses(QStringLiteral("ffmpeg")) == 0; },
        5000));
    TestEnvironment::waitFor([] { return false; }, 300);
    EXPECT_FALSE(called);
}

// Idle clients cannot hold the process's descriptors: a few connections at a time, each closed when its request
// line is late; a player asking properly is served meanwhile.
TEST(WebMStreamingFallbackTest, IdleConnectionsAreFewAndShortLived)
{
    WebMStreamingFallback fallback(VideoTestSupport::webmClip(QSize(320, 240), 2.0), *VideoProbe::ffmpegPath());
    std::optional<std::optional<QUrl>> result;
    fallback.start([&result](std::optional<QUrl> url) { result = url; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return result.has_value(); }, 15000));
    ASSERT_TRUE(result->has_value());
    const QUrl url = **result;

    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 3 * WebMStreamingFallback::maxConnections; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QStringLiteral("127.0.0.1"), quint16(url.port()));
        ASSERT_TRUE(idle.back()->waitForConnected(3000));
        if (i % 2)
            idle.back()->write("GET /"); // a request line that never ends
    }
    const auto open = [&idle] {
        int count = 0;
        for (const auto &socket : idle)
            if (socket->state() == QAbstractSocket::ConnectedState)
                ++count;
        return count;
    };
#ifdef TOBREL_SANITIZE
    constexpr int slowdown = 3; // each accepted connection's owner check runs several times slower
#else
    constexpr int slowdown = 1;
#endif
    EXPECT_TRUE(
        TestEnvironment::waitFor([&] { return open() <= WebMStreamingFallback::maxConnections; }, 1500 * slowdown))
        << open() << " still open";
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return open() == 0; }, 6000)) << open() << " still open";

    // Slots free again: a request sent in pieces, each within the time-out, is answered.
    QTcpSocket player;
    player.connectToHost(QStringLiteral("127.0.0.1"), quint16(url.port()));
    ASSERT_TRUE(player.waitForConnected(3000));
    const QByteArray line = "GET " + url.path().toLatin1() + " HTTP/1.1\r\nHost: x\r\n\r\n";
    player.write(line.left(10));
    player.waitForBytesWritten(1000);
    TestEnvironment::waitFor([] { return false; }, 300);
    player.write(line.mid(10));
    QByteArray answer;
    while (player.waitForReadyRead(3000))
        answer += player.readAll();
    EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK");
    fallback.stop();
}

namespace {

// A ready stream of a short clip and its playlist address.
std::optional<QUrl> readyStream(WebMStreamingFallback &fallback)
{
    std::optional<std::optional<QUrl>> result;
    fallback.start([&result](std::optional<QUrl> url) { result = url; });
    if (!TestEnvironment::waitFor([&] { return result.has_value(); }, 15000))
        return std::nullopt;
    return *result;
}

// Asks for the playlist as the player does (the whole request once connected), without blocking the event loop.
QByteArray askForPlaylist(const QUrl &url)
{
    QTcpSocket player;
    QByteArray answer;
    QObject::connect(&player, &QTcpSocket::connected, [&] {
        player.write("GET " + url.path().toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    });
    QObject::connect(&player, &QTcpSocket::readyRead, [&] { answer += player.readAll(); });
    player.connectToHost(QStringLiteral("127.0.0.1"), quint16(url.port()));
    TestEnvironment::waitFor([&] { return player.state() == QAbstractSocket::UnconnectedState; }, 5000);
    return answer;
}

} // namespace

// Clients that connect, say nothing and connect again as soon as they are closed fill every slot, yet each of the
// player's requests is answered: a new connection closes the oldest silent one.
TEST(WebMStreamingFallbackTest, IdleClientsReconnectingNeverKeepThePlayerOut)
{
    WebMStreamingFallback fallback(VideoTestSupport::webmClip(QSize(320, 240), 2.0), *VideoProbe::ffmpegPath());
    const std::optional<QUrl> url = readyStream(fallback);
    ASSERT_TRUE(url);

    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < WebMStreamingFallback::maxConnections; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QTcpSocket *raw = socket.get();
        QObject::connect(raw, &QTcpSocket::disconnected, raw,
            [raw, port = quint16(url->port())] { raw->connectToHost(QStringLiteral("127.0.0.1"), port); },
            Qt::QueuedConnection);
        raw->connectToHost(QStringLiteral("127.0.0.1"), quint16(url->port()));
        idle.push_back(std::move(socket));
    }
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        return std::all_of(idle.begin(), idle.end(),
            [](const auto &socket) { return socket->state() == QAbstractSocket::ConnectedState; });
    }));

    int answered = 0;
    for (int request = 0; request < 10; ++request)
        if (statusLine(askForPlaylist(*url)) == "HTTP/1.1 200 OK")
            ++answered;
    EXPECT_EQ(answered, 10);
    for (const auto &socket : idle)
        socket->disconnect();
    fallback.stop();
}

// Another user's process is closed without an answer, even with the stream's own address. Needs root to make a
// process of another user.
TEST(WebMStreamingFallbackTest, AnotherUsersClientIsClosedWithoutAnAnswer)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a process of another user needs root";
    WebMStreamingFallback fallback(VideoTestSupport::webmClip(QSize(320, 240), 2.0), *VideoProbe::ffmpegPath());
    const std::optional<QUrl> url = readyStream(fallback);
    ASSERT_TRUE(url);
    const QByteArray request = "GET " + url->path().toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const quint16 port = quint16(url->port());

    // The child uses system calls only. Exit status: 0 closed without a byte, 1 answered, 2 could not ask.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(8);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(2);
        (void)!::write(fd, request.constData(), size_t(request.size()));
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        ::_exit(got > 0 ? 1 : 0);
    }
    int status = -1;
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the other user was answered; 2: it could not connect";
    // The same request from this user is answered.
    EXPECT_EQ(statusLine(askForPlaylist(*url)), "HTTP/1.1 200 OK");
    fallback.stop();
}

// Another user's connections cost the player nothing: while processes of another user, each holding a thousand
// loopback connections of its own, flood the port with 10,000 connections, every one of the player's requests is
// answered, and none waited in a full queue (a dropped connection attempt is repeated only after a second). The
// strangers get not a byte.
TEST(WebMStreamingFallbackTest, AnotherUsersFloodNeverQueuesThePlayer)
{
    if (!ForeignUserFlood::possible())
        GTEST_SKIP() << "making a process of another user needs root";
    WebMStreamingFallback fallback(VideoTestSupport::webmClip(QSize(320, 240), 2.0), *VideoProbe::ffmpegPath());
    const std::optional<QUrl> url = readyStream(fallback);
    ASSERT_TRUE(url);

    ForeignUserFlood::Options options;
    options.port = quint16(url->port());
    options.processes = 4;
    options.connectionsEach = 2500;
    options.heldPairs = 1000;
    ForeignUserFlood flood(options);
    ASSERT_TRUE(flood.waitUntilFlooding(30000));
    std::vector<qint64> waits;
    int answered = 0;
    for (int request = 0; request < 10; ++request) {
        QElapsedTimer clock;
        clock.start();
        if (statusLine(askForPlaylist(*url)) == "HTTP/1.1 200 OK")
            ++answered;
        waits.push_back(clock.elapsed());
    }
    EXPECT_EQ(answered, 10);
    std::sort(waits.begin(), waits.end());
    EXPECT_LT(waits[waits.size() / 2], 1000) << "median wait in ms; the slowest took " << waits.back();
    const ForeignUserFlood::Outcome outcome = flood.finish(60000);
    EXPECT_TRUE(outcome.complete) << "the flood did not get its connections made within a minute";
    EXPECT_GE(outcome.connections, 10000);
    EXPECT_EQ(outcome.answered, 0);
    fallback.stop();
}

// A conversion that dies after the first segments ends the playlist and tells the owner.
TEST(WebMStreamingFallbackTest, AConversionDyingAfterTheStartEndsTheStream)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("dying-ffmpeg"));
    const QString script = TestEnvironment::writeFile(folder + QStringLiteral("/ffmpeg"),
        "#!/bin/sh\n"
        "for last; do :; done\n"
        "dir=$(dirname \"$last\")\n"
        "for n in 0 1 2; do printf G > \"$dir/segment_0000$n.ts\"; done\n"
        "printf '#EXTM3U\\n#EXT-X-TARGETDURATION:1\\n#EXTINF:1.0,\\nsegment_00000.ts\\n#EXTINF:1.0,\\n"
        "segment_00001.ts\\n#EXTINF:1.0,\\nsegment_00002.ts\\n' > \"$dir/index.m3u8\"\n"
        "sleep 1\n"
        "exit 1\n");
    ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    WebMStreamingFallback fallback(TestEnvironment::writeFile(folder + QStringLiteral("/clip.webm"), "x"), script);
    std::optional<std::optional<QUrl>> result;
    bool failed = false;
    fallback.onConversionFailed = [&failed] { failed = true; };
    fallback.start([&result](std::optional<QUrl> url) { result = url; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return result.has_value(); }, 10000));
    ASSERT_TRUE(result->has_value());
    EXPECT_FALSE(failed);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return failed; }, 10000));
    QFile playlist(QDir(fallback.directory()).filePath(QStringLiteral("index.m3u8")));
    ASSERT_TRUE(playlist.open(QIODevice::ReadOnly));
    EXPECT_TRUE(playlist.readAll().endsWith("segment_00002.ts\n#EXT-X-ENDLIST\n"));
    fallback.stop();
}
