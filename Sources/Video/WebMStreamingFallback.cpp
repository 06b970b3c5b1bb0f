#include "Video/WebMStreamingFallback.h"

#include "Core/Logger.h"
#include "Platform/Dispatch.h"
#include "Platform/LoopbackListener.h"
#include "Platform/SafeFile.h"
#include "Video/VideoWorkFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>

#include <memory>
#include <utility>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// The stream threads that may still run. A stopped stream's thread ends on its own and deletes itself through the
// main thread's event loop; at the program's exit that loop has ended, so a thread still here is waited for (its
// worker ends ffmpeg and removes its folder first) and deleted, never left behind.
class StreamThreads {
public:
    ~StreamThreads()
    {
        for (const QPointer<QThread> &thread : std::as_const(m_threads)) {
            if (!thread)
                continue;
            thread->quit();
            if (thread->wait(2000))
                delete thread.data();
        }
    }

    void add(QThread *thread)
    {
        m_threads.removeAll(nullptr);
        m_threads.append(thread);
    }

private:
    QList<QPointer<QThread>> m_threads;
};

StreamThreads &streamThreads()
{
    static StreamThreads threads;
    return threads;
}

} // namespace

// What the owner on the main thread and the worker on the stream thread share: whether the stream was stopped and
// the completion still to be called.
struct WebMStreamingFallback::Shared {
    std::atomic<bool> stopped {false};
    Completion completion;
    std::function<void()> conversionFailed;

    // Any thread: tells the owner on the main thread that the conversion died, unless stopped by then.
    static void fail(const std::shared_ptr<Shared> &shared)
    {
        Dispatch::main([shared] {
            if (shared->stopped || !shared->conversionFailed)
                return;
            std::function<void()> failed = std::move(shared->conversionFailed);
            shared->conversionFailed = nullptr;
            failed();
        });
    }

    // Any thread: hands the result to the main thread, where it is given only while not stopped.
    static void deliver(const std::shared_ptr<Shared> &shared, std::optional<QUrl> url)
    {
        Dispatch::main([shared, url] {
            if (shared->stopped || !shared->completion)
                return;
            Completion completion = std::move(shared->completion);
            shared->completion = nullptr;
            completion(url);
        });
    }
};

namespace {

bool isSegmentName(QStringView name)
{
    if (!name.startsWith(u"segment_") || !name.endsWith(u".ts"))
        return false;
    const QStringView digits = name.mid(8, name.size() - 8 - 3);
    if (digits.isEmpty())
        return false;
    for (QChar c : digits)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Whether `target` starts with `prefix`, compared in a time that does not depend on where they differ.
bool carriesToken(const QString &target, const QString &prefix)
{
    if (target.size() < prefix.size())
        return false;
    char16_t difference = 0;
    for (qsizetype i = 0; i < prefix.size(); ++i)
        difference |= target.at(i).unicode() ^ prefix.at(i).unicode();
    return difference == 0;
}

QByteArray reply(const QByteArray &status, const QByteArray &type, const QByteArray &body, qint64 length)
{
    QByteArray text = "HTTP/1.1 " + status + "\r\nContent-Type: " + type
        + "\r\nContent-Length: " + QByteArray::number(length)
        + "\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n";
    return text + body;
}

QString newToken()
{
    QString token;
    for (int i = 0; i < 4; ++i)
        token += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    return token;
}

// The server, ffmpeg and the readiness check of one stream; lives on the stream thread.
class StreamWorker : public QObject {
public:
    StreamWorker(std::shared_ptr<WebMStreamingFallback::Shared> shared, QString source, QString ffmpeg,
        QString directory)
        : m_shared(std::move(shared))
        , m_source(std::move(source))
        , m_ffmpeg(std::move(ffmpeg))
        , m_directory(std::move(directory))
        , m_token(newToken())
    {
    }

    ~StreamWorker() override { m_listener.reset(); }

    void begin()
    {
        if (m_shared->stopped)
            return;
        // Only the player (a process of this user) has any business here. The listener's own thread turns away
        // another user's connections, so they never wait in this thread's queue with the player's.
        m_listener = std::make_unique<LoopbackListener>([this](int descriptor) { handOver(descriptor); });
        if (!m_listener->listen()) {
            Logger::error(QStringLiteral("WebM streaming server failed: no listening socket on 127.0.0.1"));
            m_listener.reset();
            WebMStreamingFallback::Shared::deliver(m_shared, std::nullopt);
            return;
        }
        beginTranscoding(m_listener->port());
    }

    void shutdown()
    {
        m_listener.reset();
        if (m_poll)
            m_poll->stop();
        if (m_process) {
            m_process->disconnect(this);
            if (m_process->state() != QProcess::NotRunning) {
                m_process->terminate();
                if (!m_process->waitForFinished(2000)) {
                    m_process->kill();
                    m_process->waitForFinished(2000);
                }
            }
            delete m_process;
            m_process = nullptr;
        }
        VideoWorkFolders::remove(m_directory);
    }

private:
    void beginTranscoding(quint16 port)
    {
        if (m_process)
            return;
        m_port = port;
        m_process = new QProcess(this);
        m_process->setStandardInputFile(QProcess::nullDevice());
        m_process->setStandardOutputFile(QProcess::nullDevice());
        m_process->setStandardErrorFile(QProcess::nullDevice());
        // This thread lives until ffmpeg was ended; should the whole process die first, ffmpeg goes with it.
        m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        QObject::connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
            if (m_shared->stopped || (status == QProcess::NormalExit && code == 0))
                return;
            Logger::error(QStringLiteral("WebM streaming conversion exited with code ") + QString::number(code));
            // Before the address went out, the readiness check reports it; after, the player would wait for
            // segments that never come: the playlist ends where the conversion stopped, and the owner hears of it.
            if (m_delivered) {
                endPlaylist();
                WebMStreamingFallback::Shared::fail(m_shared);
            }
        });
        m_process->start(m_ffmpeg, WebMStreamingFallback::ffmpegArguments(m_source, m_directory));
        if (!m_process->waitForStarted(5000)) {
            Logger::error(QStringLiteral("WebM streaming conversion failed to start: ") + m_process->errorString());
            delete m_process;
            m_process = nullptr;
            WebMStreamingFallback::Shared::deliver(m_shared, std::nullopt);
            return;
        }
        m_started.start();
        m_poll = new QTimer(this);
        m_poll->setInterval(WebMStreamingFallback::readinessIntervalMs);
        QObject::connect(m_poll, &QTimer::timeout, this, [this] { checkReadiness(); });
        m_poll->start();
    }

    void checkReadiness()
    {
        if (m_shared->stopped) {
            m_poll->stop();
            return;
        }
        QFile playlist(QDir(m_directory).filePath(QStringLiteral("index.m3u8")));
        if (playlist.open(QIODevice::ReadOnly)) {
            const std::optional<QString> segment
                = WebMStreamingFallback::playableSegment(QString::fromUtf8(playlist.readAll()));
            if (segment && isSegmentName(*segment) && QFileInfo::exists(QDir(m_directory).filePath(*segment))) {
                m_poll->stop();
                m_delivered = true;
                WebMStreamingFallback::Shared::deliver(m_shared,
                    QUrl(QStringLiteral("http://127.0.0.1:%1/%2/index.m3u8").arg(m_port).arg(m_token)));
                return;
            }
        }
        const bool exited = !m_process || m_process->state() == QProcess::NotRunning;
        if (exited || m_started.elapsed() >= qint64(WebMStreamingFallback::readinessTimeout * 1000)) {
            m_poll->stop();
            WebMStreamingFallback::Shared::deliver(m_shared, std::nullopt);
        }
    }

    // Appends the end mark to the playlist ffmpeg left unfinished.
    void endPlaylist()
    {
        const QString playlist = QDir(m_directory).filePath(QStringLiteral("index.m3u8"));
        const SafeFile::ReadResult read = SafeFile::read(playlist, 64 << 20);
        if (!read.isOk() || read.data.contains("#EXT-X-ENDLIST"))
            return;
        const QByteArray &text = read.data;
        SafeFile::append(playlist, text.endsWith('\n') || text.isEmpty() ? "#EXT-X-ENDLIST\n" : "\n#EXT-X-ENDLIST\n");
    }

    // On the listener's thread: passes a connection of this user to the stream thread. The descriptor is closed
    // should the worker be gone before it arrives.
    void handOver(int descriptor)
    {
        const std::shared_ptr<int> held(new int(descriptor), [](int *fd) {
            if (*fd >= 0)
                ::close(*fd);
            delete fd;
        });
        QMetaObject::invokeMethod(this, [this, held] { adopt(std::exchange(*held, -1)); }, Qt::QueuedConnection);
    }

    void adopt(int descriptor)
    {
        auto *socket = new QTcpSocket(this);
        if (m_shared->stopped || !m_listener || !socket->setSocketDescriptor(descriptor)) {
            ::close(descriptor);
            delete socket;
            return;
        }
        // Every connection holds a descriptor of the whole process, so few wait for their request line at
        // once. A new one makes room by closing the oldest that still waits, so clients that connect and
        // say nothing can never keep the player out.
        if (m_waiting.size() >= WebMStreamingFallback::maxConnections)
            closeOldestWaiting();
        m_waiting.append(socket);
        QObject::connect(socket, &QObject::destroyed, this, [this, socket] { m_waiting.removeOne(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        // A client that sends nothing, or dribbles, loses its connection once its request line is late.
        auto *late = new QTimer(socket);
        late->setObjectName(QStringLiteral("requestLine"));
        late->setSingleShot(true);
        QObject::connect(late, &QTimer::timeout, socket, [this, socket] { close(socket); });
        late->start(WebMStreamingFallback::requestLineTimeoutMs);
        QTimer::singleShot(WebMStreamingFallback::connectionLifetimeMs, socket, [this, socket] { close(socket); });
        // The request may have come with the connection: read it now (readyRead serves it), before more
        // connections are handed over.
        socket->waitForReadyRead(0);
    }

    // Closes the waiting connection that has shown the least sign of being the player's: the oldest that has sent
    // nothing, else the oldest. Bytes the kernel holds for a connection are read first, so a request that has
    // arrived but was not yet read (a busy thread) is answered rather than cut.
    void closeOldestWaiting()
    {
        const QList<QTcpSocket *> waiting = m_waiting;
        for (QTcpSocket *socket : waiting)
            if (m_waiting.contains(socket) && socket->state() == QAbstractSocket::ConnectedState)
                socket->waitForReadyRead(0);
        if (m_waiting.size() < WebMStreamingFallback::maxConnections)
            return;
        QTcpSocket *victim = nullptr;
        for (QTcpSocket *socket : std::as_const(m_waiting))
            if (socket->property("received").toByteArray().isEmpty()) {
                victim = socket;
                break;
            }
        close(victim ? victim : m_waiting.constFirst());
    }

    void close(QTcpSocket *socket)
    {
        m_waiting.removeOne(socket);
        socket->abort();
        socket->deleteLater();
    }

    // One request line, one reply: the server reads until the request line is whole (or too long) and never
    // reads after answering.
    void serve(QTcpSocket *socket)
    {
        QByteArray received = socket->property("received").toByteArray();
        received += socket->read(WebMStreamingFallback::maxRequestBytes - received.size());
        const bool whole = received.contains('\n');
        if (!whole && received.size() < WebMStreamingFallback::maxRequestBytes) {
            socket->setProperty("received", received);
            return;
        }
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        m_waiting.removeOne(socket);
        if (QTimer *late = socket->findChild<QTimer *>(QStringLiteral("requestLine")))
            late->stop();
        const QByteArray answer = whole ? WebMStreamingFallback::httpReply(received, m_directory, m_token)
                                        : QByteArray();
        if (answer.isEmpty()) {
            close(socket);
            return;
        }
        socket->write(answer);
        socket->disconnectFromHost();
    }

    std::shared_ptr<WebMStreamingFallback::Shared> m_shared;
    const QString m_source;
    const QString m_ffmpeg;
    const QString m_directory;
    const QString m_token;
    std::unique_ptr<LoopbackListener> m_listener;
    QProcess *m_process = nullptr;
    QTimer *m_poll = nullptr;
    QElapsedTimer m_started;
    quint16 m_port = 0;
    // Connections whose request line has not arrived whole, oldest first.
    QList<QTcpSocket *> m_waiting;
    bool m_delivered = false;
};

} // namespace

WebMStreamingFallback::WebMStreamingFallback(const QString &sourcePath, const QString &ffmpegPath)
    : m_sourcePath(sourcePath)
    , m_ffmpegPath(ffmpegPath)
    , m_directory(VideoWorkFolders::newFolderPath(VideoWorkFolders::streamPrefix))
    , m_shared(std::make_shared<Shared>())
{
}

WebMStreamingFallback::~WebMStreamingFallback()
{
    stop();
}

void WebMStreamingFallback::start(Completion completion)
{
    m_shared->completion = std::move(completion);
    m_shared->conversionFailed = onConversionFailed;
    if (m_thread || m_stopped)
        return;
    if (!VideoWorkFolders::create(m_directory)) {
        Logger::error(QStringLiteral("WebM streaming server failed: the working folder could not be created"));
        Shared::deliver(m_shared, std::nullopt);
        return;
    }
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("com.tobrel.webm-stream"));
    auto *worker = new StreamWorker(m_shared, m_sourcePath, m_ffmpegPath, m_directory);
    worker->moveToThread(m_thread);
    // The worker is deleted on its own thread as the thread ends, directly: a deleteLater() posted then is never
    // delivered once the application object is gone (a thread still ending at the program's exit, StreamThreads).
    QObject::connect(m_thread, &QThread::finished, [worker] { delete worker; });
    QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start();
    streamThreads().add(m_thread);
    QMetaObject::invokeMethod(worker, [worker] { worker->begin(); }, Qt::QueuedConnection);
    m_worker = worker;
}

void WebMStreamingFallback::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_shared->stopped = true;
    m_shared->completion = nullptr;
    m_shared->conversionFailed = nullptr;
    if (!m_thread) {
        VideoWorkFolders::remove(m_directory);
        return;
    }
    QThread *thread = m_thread;
    QObject *worker = m_worker;
    m_thread = nullptr;
    m_worker = nullptr;
    // The worker ends ffmpeg and removes the folder on its own thread; the main thread never waits for it.
    QMetaObject::invokeMethod(
        worker,
        [worker, thread] {
            static_cast<StreamWorker *>(worker)->shutdown();
            thread->quit();
        },
        Qt::QueuedConnection);
}

QStringList WebMStreamingFallback::ffmpegArguments(const QString &sourcePath, const QString &directory)
{
    const QDir folder(directory);
    return {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
        QStringLiteral("error"), QStringLiteral("-protocol_whitelist"), QStringLiteral("file"), QStringLiteral("-i"),
        QFileInfo(sourcePath).absoluteFilePath(), QStringLiteral("-map"), QStringLiteral("0:v:0"),
        QStringLiteral("-map"), QStringLiteral("0:a?"), QStringLiteral("-sn"), QStringLiteral("-c:v"),
        QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-crf"),
        QStringLiteral("23"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
        QStringLiteral("-force_key_frames"), QStringLiteral("expr:gte(t,n_forced*1)"), QStringLiteral("-c:a"),
        QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k"),
        // MPEG-TS otherwise starts its clock half a second before the first picture, and GStreamer's position
        // would run that far ahead of the source's own time: captures and seeks would land on other frames.
        QStringLiteral("-muxdelay"), QStringLiteral("0"), QStringLiteral("-muxpreload"), QStringLiteral("0"),
        QStringLiteral("-f"), QStringLiteral("hls"), QStringLiteral("-hls_time"), QStringLiteral("1"), QStringLiteral("-hls_list_size"),
        QStringLiteral("0"), QStringLiteral("-hls_playlist_type"), QStringLiteral("event"),
        QStringLiteral("-hls_flags"), QStringLiteral("temp_file+independent_segments"),
        QStringLiteral("-hls_segment_filename"), folder.filePath(QStringLiteral("segment_%05d.ts")),
        folder.filePath(QStringLiteral("index.m3u8"))};
}

std::optional<QString> WebMStreamingFallback::playableSegment(const QString &playlistText)
{
    QString last;
    for (const QString &line : playlistText.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.startsWith(QLatin1String("segment_")))
            last = line;
    if (last.isEmpty())
        return std::nullopt;
    if (playlistText.count(QLatin1String("#EXTINF")) < 3 && !playlistText.contains(QLatin1String("#EXT-X-ENDLIST")))
        return std::nullopt;
    return last;
}

QByteArray WebMStreamingFallback::httpReply(const QByteArray &received, const QString &directory, const QString &token)
{
    if (received.isEmpty())
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(received);
    if (decoder.hasError())
        return {};
    const QStringList parts = text.section(QLatin1Char('\n'), 0, 0).trimmed().split(QLatin1Char(' '),
                                                                                     Qt::SkipEmptyParts);
    // The token first: a request without it learns nothing, not even whether its method would do.
    const QString prefix = QLatin1Char('/') + token + QLatin1Char('/');
    if (token.isEmpty() || parts.size() < 2 || !carriesToken(parts[1], prefix))
        return {};
    if (parts[0] != QLatin1String("GET") && parts[0] != QLatin1String("HEAD"))
        return reply("405 Method Not Allowed", "text/plain", {}, 0);
    const bool headOnly = parts[0] == QLatin1String("HEAD");
    const QString name = parts[1].section(QLatin1Char('?'), 0, 0).mid(prefix.size());
    const bool playlist = name == QLatin1String("index.m3u8");
    if (!playlist && !isSegmentName(name))
        return reply("404 Not Found", "text/plain", {}, 0);
    QFile file(QDir(directory).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return reply("404 Not Found", "text/plain", {}, 0);
    const QByteArray body = file.readAll();
    const QByteArray type = playlist ? "application/vnd.apple.mpegurl" : "video/mp2t";
    return reply("200 OK", type, headOnly ? QByteArray() : body, body.size());
}
