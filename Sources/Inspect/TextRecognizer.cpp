#include "Inspect/TextRecognizer.h"

#include "Inspect/TextRecognitionProtocol.h"
#include "Platform/Dispatch.h"
#include "Platform/HelperProcess.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <cmath>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool isCJK(QChar c)
{
    const char16_t u = c.unicode();
    return c.script() == QChar::Script_Han || (u >= 0x3001 && u <= 0x303F) || (u >= 0xFF00 && u <= 0xFFEF);
}

using Clock = std::chrono::steady_clock;

// How a wait on the helper ended.
enum class Wait { ready, cancelled, late, broken };

// Waits until `fd` can be read or written, asking every 50 ms whether the request was cancelled or is late.
Wait waitFor(int fd, short events, const std::atomic_bool &cancelled, Clock::time_point deadline)
{
    for (;;) {
        if (cancelled.load())
            return Wait::cancelled;
        if (Clock::now() >= deadline)
            return Wait::late;
        pollfd wait {fd, events, 0};
        const int ready = ::poll(&wait, 1, 50);
        if (ready < 0 && errno != EINTR)
            return Wait::broken;
        if (ready > 0)
            return (wait.revents & events) ? Wait::ready : Wait::broken;
    }
}

// Moves `size` bytes to or from the helper, giving up as soon as the request is cancelled or late.
Wait transfer(int fd, bool sending, char *bytes, size_t size, const std::atomic_bool &cancelled,
    Clock::time_point deadline)
{
    while (size > 0) {
        const Wait waited = waitFor(fd, sending ? POLLOUT : POLLIN, cancelled, deadline);
        if (waited != Wait::ready)
            return waited;
        const ssize_t n = sending ? ::send(fd, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                                  : ::recv(fd, bytes, size, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            return Wait::broken;
        bytes += n;
        size -= size_t(n);
    }
    return Wait::ready;
}

} // namespace

struct TextRecognizer::Private {
    SerialQueue queue {QStringLiteral("com.tobrel.text-recognition")};
    // The helper reading pages for this recognizer; touched on the worker only, but for the numbers tests read.
    std::atomic<qint64> helperPid {0};
    std::atomic_int helperStarts {0};
    int helperSocket = -1;
    // Main thread only: each owner's latest request, so a newer one can cancel it.
    QHash<QObject *, std::shared_ptr<std::atomic_bool>> latestByOwner;

    TextRecognizer::Result run(const QImage &image, const std::shared_ptr<std::atomic_bool> &cancelled);
    void stopHelper();
};

TextRecognizer::TextRecognizer() : d(std::make_unique<Private>()) {}

TextRecognizer::~TextRecognizer()
{
    for (const auto &request : std::as_const(d->latestByOwner))
        request->store(true);
    d->queue.waitUntilIdle();
    // No page is under way: the helper is let end as an idle one ends (checked for leaks in a sanitized build).
    d->queue.sync([this] {
        if (const qint64 pid = d->helperPid.exchange(0); pid > 0)
            HelperProcess::endIdle({{pid, d->helperSocket}});
        else if (d->helperSocket >= 0)
            ::close(d->helperSocket);
        d->helperSocket = -1;
    });
}

QString TextRecognizer::helperExecutable()
{
    const QString named = qEnvironmentVariable("TOBREL_OCR_HELPER");
    return named.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/tobrel-ocr") : named;
}

qint64 TextRecognizer::helperProcessId() const
{
    return d->helperPid.load();
}

int TextRecognizer::helperStarts() const
{
    return d->helperStarts.load();
}

TextRecognizer &TextRecognizer::shared()
{
    static TextRecognizer recognizer;
    return recognizer;
}

QString TextRecognizer::tesseractLanguages(const QStringList &languages)
{
    QStringList codes;
    for (const QString &language : languages) {
        if (language.startsWith(u"zh-Hans") || language == u"zh-CN")
            codes << QStringLiteral("chi_sim");
        else if (language.startsWith(u"en"))
            codes << QStringLiteral("eng");
    }
    codes.removeDuplicates();
    return codes.join(u'+');
}

QString TextRecognizer::joinedText(const QStringList &lines)
{
    QStringList kept;
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        QString out;
        out.reserve(trimmed.size());
        for (qsizetype i = 0; i < trimmed.size(); ++i) {
            const QChar c = trimmed.at(i);
            if (c.isSpace() && !out.isEmpty() && isCJK(out.back())) {
                qsizetype next = i;
                while (next < trimmed.size() && trimmed.at(next).isSpace())
                    ++next;
                if (next < trimmed.size() && isCJK(trimmed.at(next))) {
                    i = next - 1;
                    continue;
                }
            }
            out.append(c);
        }
        kept << out;
    }
    return kept.join(u'\n');
}

void TextRecognizer::Private::stopHelper()
{
    if (helperPid.load() > 0)
        HelperProcess::kill(helperPid.exchange(0));
    if (helperSocket >= 0)
        ::close(helperSocket);
    helperSocket = -1;
}

TextRecognizer::Result TextRecognizer::Private::run(const QImage &image,
                                                    const std::shared_ptr<std::atomic_bool> &cancelled)
{
    using namespace TextRecognitionProtocol;
    Result result;
    const auto deadline = Clock::now() + std::chrono::milliseconds(TextRecognizer::timeLimitMs);
    const QImage pixels = preparedInput(image);
    if (pixels.isNull()) {
        result.error = QStringLiteral("the image could not be prepared");
        return result;
    }
    const QString languages = tesseractLanguages({QStringLiteral("zh-Hans"), QStringLiteral("en-US")});
    if (helperPid.load() <= 0) {
        HelperProcess::Failure failure;
        const std::optional<HelperProcess::Started> started
            = HelperProcess::start(helperExecutable(), {languages}, std::nullopt, &failure);
        if (!started) {
            result.error = QStringLiteral("the recognition helper could not be started: ") + failure.reason;
            return result;
        }
        helperPid = started->pid;
        helperSocket = started->socket;
        ++helperStarts;
    }

    // The page, then its answer. A cancel or the time limit ends the helper in the middle of either: the next
    // page gets a new one.
    RecognitionRequest request;
    request.width = pixels.width();
    request.height = pixels.height();
    QByteArray message(reinterpret_cast<const char *>(&request), sizeof request);
    const qsizetype rowBytes = qsizetype(pixels.width()) * 3;
    message.reserve(message.size() + rowBytes * pixels.height());
    for (int y = 0; y < pixels.height(); ++y)
        message.append(reinterpret_cast<const char *>(pixels.constScanLine(y)), rowBytes);
    RecognitionAnswer answer;
    QByteArray text;
    Wait waited = transfer(helperSocket, true, message.data(), size_t(message.size()), *cancelled, deadline);
    if (waited == Wait::ready)
        waited = transfer(helperSocket, false, reinterpret_cast<char *>(&answer), sizeof answer, *cancelled, deadline);
    if (waited == Wait::ready && answer.textLength > maxTextLength)
        waited = Wait::broken;
    if (waited == Wait::ready) {
        text.resize(qsizetype(answer.textLength));
        waited = transfer(helperSocket, false, text.data(), size_t(text.size()), *cancelled, deadline);
    }
    switch (waited) {
    case Wait::ready:
        break;
    case Wait::cancelled:
        stopHelper();
        result.error = QStringLiteral("cancelled");
        return result;
    case Wait::late:
        stopHelper();
        result.error = QStringLiteral("recognition took longer than %1 s").arg(TextRecognizer::timeLimitMs / 1000);
        return result;
    case Wait::broken:
        stopHelper();
        result.error = QStringLiteral("the recognition helper stopped");
        return result;
    }
    if (answer.status == noData) {
        result.error = QStringLiteral("the recognition data for %1 could not be loaded").arg(languages);
        return result;
    }
    if (answer.status != ok) {
        result.error = QStringLiteral("tesseract could not recognize the image");
        return result;
    }
    result.ok = true;
    result.text = joinedText(QString::fromUtf8(text).split(u'\n'));
    return result;
}

QImage TextRecognizer::preparedInput(const QImage &image)
{
    QSize size = image.size();
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > maximumPixels) {
        const double scale = std::sqrt(double(maximumPixels) / double(pixels));
        size = QSize(qMax(1, int(size.width() * scale)), qMax(1, int(size.height() * scale)));
    }
    QImage prepared(size, QImage::Format_RGB888);
    if (prepared.isNull())
        return prepared;
    // Transparent pixels read as paper, not as black.
    prepared.fill(Qt::white);
    QPainter painter(&prepared);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), image);
    return prepared;
}

void TextRecognizer::cancel(QObject *owner)
{
    if (auto request = d->latestByOwner.take(owner))
        request->store(true);
}

void TextRecognizer::recognize(const QImage &image, QObject *owner, std::function<void(const Result &)> completion)
{
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    if (owner) {
        if (auto previous = d->latestByOwner.value(owner))
            previous->store(true);
        if (!owner->property("tobrelRecognizerWatch").toBool()) {
            owner->setProperty("tobrelRecognizerWatch", true);
            QObject::connect(owner, &QObject::destroyed, [this, owner] {
                if (auto request = d->latestByOwner.take(owner))
                    request->store(true);
            });
        }
        d->latestByOwner.insert(owner, cancelled);
    }
    QPointer<QObject> guard(owner);
    d->queue.async([this, image, cancelled, guard, owner, completion = std::move(completion)] {
        const Result result = cancelled->load() ? Result {false, {}, QStringLiteral("cancelled")}
                                                : d->run(image, cancelled);
        Dispatch::main([this, guard, owner, cancelled, result, completion] {
            if (owner && d->latestByOwner.value(owner) == cancelled)
                d->latestByOwner.remove(owner);
            if (cancelled->load() || (owner && !guard))
                return;
            completion(result);
        });
    });
}
