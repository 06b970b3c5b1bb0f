#include "Video/StillHelper.h"

#include "Core/Logger.h"
#include "Platform/HelperProcess.h"
#include "Platform/HelperStream.h"
#include "Video/StillProtocol.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Pending {
    quint64 generation = 0;
    bool done = false;
    bool helperGone = false;
    std::optional<QImage> image;
};

// Sends everything before the deadline; the socket never raises SIGPIPE in the program.
bool sendFully(int fd, const QByteArray &bytes, Clock::time_point deadline)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd wait {fd, POLLOUT, 0};
        ::poll(&wait, 1, int(std::min<qint64>(left, 1000)));
    }
    return true;
}

// An answer's pixels as an image; nothing when they do not arrive whole.
std::optional<QImage> readPixels(int fd, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull())
        return std::nullopt;
    const size_t rowBytes = size_t(width) * 3;
    if (size_t(image.bytesPerLine()) == rowBytes)
        return HelperStream::readFully(fd, image.bits(), rowBytes * size_t(height)) ? std::optional<QImage>(image) : std::nullopt;
    for (int y = 0; y < height; ++y)
        if (!HelperStream::readFully(fd, image.scanLine(y), rowBytes))
            return std::nullopt;
    return image;
}

} // namespace

struct StillHelper::Private {
    std::mutex mutex;
    std::condition_variable answered;
    pid_t pid = -1;
    int socket = -1;
    quint64 generation = 0;
    int starts = 0;
    quint32 nextId = 1;
    std::map<quint32, Pending *> pending;
    QString executable;

    bool start();
    void retire();
    void readAnswers(int fd, quint64 generation, pid_t pid);
};

StillHelper &StillHelper::shared()
{
    // Never destroyed: reader threads may still run while the program exits.
    static StillHelper *helper = [] {
        auto *made = new StillHelper;
        made->d = new Private;
        return made;
    }();
    return *helper;
}

QString StillHelper::executable()
{
    StillHelper &helper = shared();
    {
        std::lock_guard lock(helper.d->mutex);
        if (!helper.d->executable.isEmpty())
            return helper.d->executable;
    }
    const QString named = qEnvironmentVariable("TOBREL_STILL_HELPER");
    if (!named.isEmpty())
        return named;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tobrel-still");
}

void StillHelper::setExecutable(const QString &path)
{
    StillHelper &helper = shared();
    std::lock_guard lock(helper.d->mutex);
    helper.d->executable = path;
    helper.d->retire();
}

int StillHelper::starts() const
{
    std::lock_guard lock(d->mutex);
    return d->starts;
}

qint64 StillHelper::runningProcessId() const
{
    std::lock_guard lock(d->mutex);
    return d->pid > 0 ? d->pid : 0;
}

// With the mutex held. The helper's address space is limited before it is sent anything.
bool StillHelper::Private::start()
{
    QString program = executable;
    if (program.isEmpty()) {
        program = qEnvironmentVariable("TOBREL_STILL_HELPER");
        if (program.isEmpty())
            program = QCoreApplication::applicationDirPath() + QStringLiteral("/tobrel-still");
    }
    HelperProcess::Failure failure;
    const std::optional<HelperProcess::Started> started
        = HelperProcess::start(program, {}, memoryLimitBytes, &failure);
    if (!started) {
        Logger::error(QStringLiteral("Video stills: ") + failure.reason);
        return false;
    }
    const pid_t child = pid_t(started->pid);
    pid = child;
    socket = started->socket;
    ++generation;
    ++starts;
    std::thread([this, fd = started->socket, generation = generation, child] { readAnswers(fd, generation, child); })
        .detach();
    return true;
}

// With the mutex held: the running helper is killed, and its reader ends the requests it still had.
void StillHelper::Private::retire()
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    ::shutdown(socket, SHUT_RDWR);
    pid = -1;
    socket = -1;
}

void StillHelper::Private::readAnswers(int fd, quint64 readerGeneration, pid_t child)
{
    for (;;) {
        StillProtocol::StillAnswerHeader header;
        if (!HelperStream::readFully(fd, &header, sizeof header))
            break;
        std::optional<QImage> image;
        if (header.status == StillProtocol::ok) {
            if (header.width < 1 || header.height < 1
                || qint64(header.width) * header.height > StillProtocol::maxPixels)
                break;
            image = readPixels(fd, header.width, header.height);
            if (!image)
                break;
        }
        std::lock_guard lock(mutex);
        const auto found = pending.find(header.id);
        if (found != pending.end() && found->second->generation == readerGeneration) {
            found->second->image = std::move(image);
            found->second->done = true;
            answered.notify_all();
        }
    }
    {
        std::lock_guard lock(mutex);
        if (generation == readerGeneration && pid == child) {
            pid = -1;
            socket = -1;
        }
        for (auto &[id, request] : pending) {
            if (request->generation == readerGeneration && !request->done) {
                request->done = true;
                request->helperGone = true;
            }
        }
        answered.notify_all();
    }
    HelperProcess::kill(child);
    ::close(fd);
}

std::optional<QImage> StillHelper::grab(const QString &path, double seconds, std::optional<QSize> box,
    double timeoutSeconds)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty() || encoded.size() > qsizetype(StillProtocol::maxPathLength) || encoded.contains('\0'))
        return std::nullopt;
    const auto deadline
        = Clock::now() + std::chrono::milliseconds(qint64(std::max(timeoutSeconds, 0.0) * 1000));
    // Asked again once when the helper died under it: another request may have been what brought it down.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::unique_lock lock(d->mutex);
        if (d->pid <= 0 && !d->start())
            return std::nullopt;
        Pending request;
        request.generation = d->generation;
        StillProtocol::StillRequestHeader header;
        header.id = d->nextId++;
        header.seconds = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
        if (box && box->width() > 0 && box->height() > 0) {
            header.boxWidth = std::min(box->width(), 16384);
            header.boxHeight = std::min(box->height(), 16384);
        }
        // A still near the start decodes a handful of frames: decoder threads would cost more than they save, and
        // four stills decode side by side anyway.
        header.decoderThreads = header.seconds <= 1.0 ? 1 : 0;
        header.pathLength = quint32(encoded.size());
        QByteArray message(reinterpret_cast<const char *>(&header), sizeof header);
        message += encoded;
        d->pending[header.id] = &request;
        if (!sendFully(d->socket, message, deadline)) {
            d->pending.erase(header.id);
            d->retire();
            return std::nullopt;
        }
        const bool answered = d->answered.wait_until(lock, deadline, [&request] { return request.done; });
        d->pending.erase(header.id);
        if (!answered) {
            Logger::error(QStringLiteral("Video stills: the helper was late and is stopped"));
            if (d->generation == request.generation)
                d->retire();
            return std::nullopt;
        }
        if (!request.helperGone)
            return request.image;
    }
    return std::nullopt;
}
