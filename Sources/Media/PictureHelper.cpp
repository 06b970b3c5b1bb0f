#include "Media/PictureHelper.h"

#include "Core/Logger.h"
#include "Media/PictureProtocol.h"
#include "Platform/BoundedHelperPool.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <poll.h>

namespace {

// Pictures refused lately, by a digest of their bytes and the budget, with the side they were asked at: a drawing
// refused at one side is refused at any larger one (drawing it larger costs no less), never at a smaller one.
class RecentRefusals {
public:
    std::optional<PictureHelper::Refusal> find(const QByteArray &key, int side)
    {
        std::lock_guard lock(m_mutex);
        for (const Entry &entry : m_refused)
            if (entry.key == key && side >= entry.side)
                return entry.refusal;
        return std::nullopt;
    }
    void add(const QByteArray &key, int side, PictureHelper::Refusal refusal)
    {
        std::lock_guard lock(m_mutex);
        m_refused.push_back({key, side, refusal});
        if (m_refused.size() > 32)
            m_refused.pop_front();
    }

private:
    struct Entry {
        QByteArray key;
        int side = 0;
        PictureHelper::Refusal refusal = PictureHelper::Refusal::none;
    };
    std::mutex m_mutex;
    std::deque<Entry> m_refused;
};

RecentRefusals &recentRefusals()
{
    static RecentRefusals *refusals = new RecentRefusals;
    return *refusals;
}

PictureHelper::Refusal refusalOf(std::int32_t status)
{
    switch (status) {
    case PictureProtocol::notWellFormed:
        return PictureHelper::Refusal::notWellFormed;
    case PictureProtocol::namesOtherFiles:
        return PictureHelper::Refusal::namesOtherFiles;
    case PictureProtocol::overBudget:
        return PictureHelper::Refusal::overBudget;
    default:
        return PictureHelper::Refusal::tooComplex;
    }
}

// Lets one drawing of a kind run at a time. A caller that is no longer wanted stops waiting for its turn.
class OneAtATime {
public:
    bool enter(const std::function<bool()> &wanted)
    {
        std::unique_lock lock(m_mutex);
        while (m_busy) {
            if (wanted && !wanted())
                return false;
            m_freed.wait_for(lock, std::chrono::milliseconds(100));
        }
        m_busy = true;
        return true;
    }
    void leave()
    {
        {
            std::lock_guard lock(m_mutex);
            m_busy = false;
        }
        m_freed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    bool m_busy = false;
};

// The pages' pictures drawn with the long budget: one at a time, whatever the pages hold.
OneAtATime &onScreenDrawings()
{
    static OneAtATime *turn = new OneAtATime;
    return *turn;
}

// Waits until the helper has begun an answer, asking `wanted` every 100 ms meanwhile: false once nobody wants the
// drawing (`gaveUp`), or when the deadline passed or the socket failed.
bool awaitAnswer(int socket, BoundedHelperPool::Clock::time_point deadline, const std::function<bool()> &wanted,
                 bool &gaveUp)
{
    while (BoundedHelperPool::Clock::now() < deadline) {
        if (!wanted()) {
            gaveUp = true;
            return false;
        }
        pollfd wait {socket, POLLIN, 0};
        const int ready = ::poll(&wait, 1, 100);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
    return false;
}

QString refusalText(PictureHelper::Refusal refusal)
{
    using Refusal = PictureHelper::Refusal;
    switch (refusal) {
    case Refusal::tooComplex:
        return QStringLiteral("past the drawing's bounds");
    case Refusal::overBudget:
        return QStringLiteral("past its processor time");
    case Refusal::tooLarge:
        return QStringLiteral("larger than a picture may be");
    case Refusal::unwanted:
        return QStringLiteral("nobody waited for it any more");
    case Refusal::namesOtherFiles:
        return QStringLiteral("it names other files");
    case Refusal::notWellFormed:
        return QStringLiteral("not well-formed");
    case Refusal::noHelper:
        return QStringLiteral("no helper came free");
    case Refusal::helperMissing:
        return QStringLiteral("no helper program");
    case Refusal::helperFailed:
        return QStringLiteral("its helper died twice");
    case Refusal::none:
        break;
    }
    return {};
}

void logRefusal(PictureHelper::Refusal refusal, bool again)
{
    Logger::info(QStringLiteral("Pictures: an SVG was not drawn: ") + refusalText(refusal)
        + (again ? QStringLiteral(" (refused a moment ago)") : QString()));
}

bool isGzip(const QByteArray &bytes)
{
    return bytes.size() >= 2 && uchar(bytes[0]) == 0x1f && uchar(bytes[1]) == 0x8b;
}

} // namespace

QString PictureHelper::executable()
{
    const QString named = qEnvironmentVariable("TOBREL_PICTURE_HELPER");
    if (!named.isEmpty())
        return named;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tobrel-picture");
}

BoundedHelperPool &PictureHelper::pool()
{
    // Never destroyed: a job may still run on a worker thread while the program exits.
    static BoundedHelperPool *pool = [] {
        BoundedHelperPool::Bounds bounds;
        bounds.addressSpaceBytes = memoryLimitBytes;
        bounds.processorMilliseconds = processorMilliseconds;
        bounds.wallMilliseconds = wallMilliseconds;
        bounds.processes = 2;
        bounds.keptIdle = 2;
        bounds.outOfMemoryStatus = PictureProtocol::outOfMemoryStatus;
        return new BoundedHelperPool(&PictureHelper::executable, bounds);
    }();
    return *pool;
}

bool PictureHelper::isHelperFormat(const QByteArray &format)
{
    return format == "svg" || format == "svgz";
}

PictureHelper::Drawing PictureHelper::drawSvg(const QByteArray &bytes, int largestSide, Purpose purpose,
                                              const std::function<bool()> &wanted)
{
    return draw(bytes, largestSide, purpose, 0, {}, wanted);
}

PictureHelper::Drawing PictureHelper::drawSvgWithPreview(const QByteArray &bytes, int largestSide, int previewSide,
                                                         const std::function<void(const QImage &)> &preview)
{
    return draw(bytes, largestSide, Purpose::opened, previewSide, preview, {});
}

PictureHelper::Drawing PictureHelper::draw(const QByteArray &bytes, int largestSide, Purpose purpose,
                                           int previewSide, const std::function<void(const QImage &)> &preview,
                                           const std::function<bool()> &wanted)
{
    if (bytes.isEmpty() || quint64(bytes.size()) > PictureProtocol::maxBytes)
        return {{}, bytes.isEmpty() ? Refusal::notWellFormed : Refusal::tooLarge};
    // The long budget: the opened picture's, and a page's picture on screen that passed the short one.
    const bool longBudget = purpose != Purpose::small;
    const int side = std::clamp(largestSide, 1, int(PictureProtocol::maxSide));
    // Two hashes of the bytes with the size and the budget: cheap for 64 MiB, and no two pictures a user meets share
    // it. A refusal at the short budget says nothing of the long one.
    const QByteArray key = QByteArray::number(qHash(bytes, 0)) + '/' + QByteArray::number(qHash(bytes, 0x9e3779b9))
        + '/' + QByteArray::number(bytes.size()) + (longBudget ? "/opened" : "");
    if (const std::optional<Refusal> refused = recentRefusals().find(key, side)) {
        logRefusal(*refused, true);
        return {{}, *refused};
    }
    // A page's slow picture waits for the one before it to end.
    struct Turn {
        bool held = false;
        ~Turn()
        {
            if (held)
                onScreenDrawings().leave();
        }
    } turn;
    if (purpose == Purpose::onScreen) {
        if (!onScreenDrawings().enter(wanted))
            return {{}, Refusal::unwanted};
        turn.held = true;
    }

    PictureProtocol::RequestHeader request;
    request.kind = isGzip(bytes) ? PictureProtocol::svgz : PictureProtocol::svg;
    request.largestSide = side;
    request.budgetMilliseconds = longBudget ? openedDrawingBudgetMilliseconds : drawingBudgetMilliseconds;
    request.length = quint64(bytes.size());
    if (preview && previewSide > 0 && previewSide < side)
        request.previewSide = previewSide;
    BoundedHelperPool::Job job;
    if (longBudget) {
        job.urgent = purpose == Purpose::opened;
        job.processorMilliseconds = openedProcessorMilliseconds;
        job.wallMilliseconds = openedWallMilliseconds;
    }
    Drawing drawing;
    bool previewCame = false;
    bool gaveUp = false;
    // One answer of at most `largest` pixels a side into `into`; false when it was not whole and well-formed.
    const auto receiveAnswer = [&wanted, &gaveUp](int socket, BoundedHelperPool::Clock::time_point deadline,
                                                  int largest, Drawing &into) {
        if (wanted && !awaitAnswer(socket, deadline, wanted, gaveUp))
            return false;
        PictureProtocol::AnswerHeader answer;
        if (!BoundedHelperPool::receive(socket, &answer, sizeof answer, deadline))
            return false;
        if (answer.status != PictureProtocol::ok) {
            into.refusal = refusalOf(answer.status);
            return true;
        }
        if (answer.width < 1 || answer.height < 1 || answer.width > largest || answer.height > largest)
            return false;
        QImage image(answer.width, answer.height, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return false;
        const size_t rowBytes = size_t(answer.width) * 4;
        for (int y = 0; y < answer.height; ++y)
            if (!BoundedHelperPool::receive(socket, image.scanLine(y), rowBytes, deadline))
                return false;
        into.pictureFormatLeftOut = answer.notes & PictureProtocol::pictureFormatLeftOut;
        if (into.pictureFormatLeftOut)
            image.setText(QString::fromLatin1(leftOutFormatKey), QStringLiteral("1"));
        into.image = std::move(image);
        return true;
    };
    const auto exchange = [&](int socket, BoundedHelperPool::Clock::time_point deadline) {
        if (!BoundedHelperPool::send(socket, &request, sizeof request, deadline)
            || !BoundedHelperPool::send(socket, bytes.constData(), size_t(bytes.size()), deadline))
            return false;
        if (request.previewSide > 0) {
            Drawing first;
            if (!receiveAnswer(socket, deadline, request.previewSide, first))
                return false;
            if (!first.ok()) {
                drawing.refusal = first.refusal;
                return true;
            }
            previewCame = true;
            preview(first.image);
        }
        return receiveAnswer(socket, deadline, side, drawing);
    };
    // A helper that died of something other than our bounds says nothing of the picture: one more try.
    BoundedHelperPool::Outcome outcome = pool().run(exchange, job);
    if (gaveUp) {
        Logger::info(QStringLiteral("Pictures: a drawing nobody waits for any more was given up"));
        return {{}, Refusal::unwanted};
    }
    if (outcome == BoundedHelperPool::Outcome::failed) {
        Logger::info(QStringLiteral("Pictures: a helper died while drawing; trying once more"));
        drawing = {};
        if (previewCame)
            request.previewSide = 0;
        outcome = pool().run(exchange, job);
        if (gaveUp)
            return {{}, Refusal::unwanted};
    }
    switch (outcome) {
    case BoundedHelperPool::Outcome::done:
        break;
    case BoundedHelperPool::Outcome::noHelper: {
        const QString why = pool().lastStartFailure();
        Logger::error(QStringLiteral("Pictures: no picture helper")
            + (why.isEmpty() ? QStringLiteral(" came free in time") : QStringLiteral(": ") + why));
        const bool missing = !QFileInfo(executable()).isExecutable();
        return {{}, missing ? Refusal::helperMissing : Refusal::noHelper};
    }
    case BoundedHelperPool::Outcome::failed:
        Logger::info(QStringLiteral("Pictures: a drawing's helper died again"));
        return {{}, Refusal::helperFailed};
    case BoundedHelperPool::Outcome::overBound:
        Logger::info(QStringLiteral("Pictures: a drawing passed its bound and its helper was ended"));
        drawing = {{}, Refusal::tooComplex};
        break;
    }
    if (!drawing.ok()) {
        recentRefusals().add(key, side, drawing.refusal);
        logRefusal(drawing.refusal, false);
    } else if (drawing.pictureFormatLeftOut) {
        Logger::info(QStringLiteral("Pictures: an SVG was drawn without a picture inside it whose format is not "
                                    "drawn"));
    }
    return drawing;
}
