// tobrel-picture: the program's picture helper. It draws the pictures whose readers the program cannot bound from
// inside (SVG: the renderer recurses once per reference and its style parser can take minutes and gigabytes), one
// at a time, reading requests on standard input and writing answers on standard output (Media/PictureProtocol.h),
// and ends when its input closes. The program limits its address space and, before each job, its processor time,
// and ends it when an answer is late: nothing here has to guard against that.
#include "Media/PictureProtocol.h"
#include "Media/SvgDrawing.h"
#include "Platform/HelperStream.h"
#include "Platform/LeakCheck.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <new>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// The inflated bytes of a gzip stream, nothing when it is broken or inflates past the limit.
std::optional<QByteArray> inflated(const QByteArray &compressed)
{
    z_stream stream {};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    QByteArray out;
    int result = Z_OK;
    while (result == Z_OK) {
        if (quint64(out.size()) >= PictureProtocol::maxBytes) {
            inflateEnd(&stream);
            return std::nullopt;
        }
        const qsizetype had = out.size();
        out.resize(had + 65536);
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + had);
        stream.avail_out = 65536;
        result = inflate(&stream, Z_NO_FLUSH);
        out.resize(out.size() - qsizetype(stream.avail_out));
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    return out;
}

PictureProtocol::Status statusOf(SvgDrawing::Refusal refusal)
{
    switch (refusal) {
    case SvgDrawing::Refusal::none:
        return PictureProtocol::ok;
    case SvgDrawing::Refusal::notWellFormed:
        return PictureProtocol::notWellFormed;
    case SvgDrawing::Refusal::namesOtherFiles:
        return PictureProtocol::namesOtherFiles;
    case SvgDrawing::Refusal::tooComplex:
        return PictureProtocol::tooComplex;
    case SvgDrawing::Refusal::overBudget:
        return PictureProtocol::overBudget;
    }
    return PictureProtocol::badRequest;
}

bool answer(PictureProtocol::Status status, const QImage &image = {}, std::int32_t notes = 0)
{
    PictureProtocol::AnswerHeader header;
    header.status = status;
    if (status == PictureProtocol::ok) {
        header.width = image.width();
        header.height = image.height();
        header.notes = notes;
    }
    if (!HelperStream::writeFully(STDOUT_FILENO, &header, sizeof header))
        return false;
    if (status != PictureProtocol::ok)
        return true;
    const size_t rowBytes = size_t(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y)
        if (!HelperStream::writeFully(STDOUT_FILENO, image.constScanLine(y), rowBytes))
            return false;
    return true;
}

// The drawing's answer: the image, or why there is none.
bool answer(const SvgDrawing::Drawing &drawing)
{
    const QImage image = drawing.ok() ? drawing.image.convertToFormat(QImage::Format_ARGB32_Premultiplied) : QImage();
    return answer(drawing.ok() && !image.isNull() ? PictureProtocol::ok
                      : drawing.ok()                ? PictureProtocol::tooComplex
                                                    : statusOf(drawing.refusal),
        image, drawing.pictureFormatLeftOut ? PictureProtocol::pictureFormatLeftOut : 0);
}

// Processor time the drawing may leave to the kernel's bound, for the last step it takes before it looks again.
constexpr qint64 kernelMarginMs = 300;

// The budget a drawing keeps to: what the request asks, but always short of the processor limit the program set on
// this process for the job. The kernel counts that limit in whole seconds, so it may stand less than a second above
// the request's share; a drawing that ran into it would be killed as if it could not be stopped, where it should be
// refused as over its budget (and this helper live on).
int budgetWithinLimit(int askedMs)
{
    rlimit limit {};
    timespec used {};
    if (::getrlimit(RLIMIT_CPU, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
        || ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0)
        return askedMs;
    const qint64 leftMs = qint64(limit.rlim_cur) * 1000 - (qint64(used.tv_sec) * 1000 + used.tv_nsec / 1000000);
    return int(std::clamp<qint64>(leftMs - kernelMarginMs, 1, askedMs));
}

// Reads the picture once and answers the request: its preview first when one is asked for (nothing more when that
// is refused), then the drawing at the size asked. False when the program is gone.
bool answerRequest(const PictureProtocol::RequestHeader &request, QByteArray &bytes)
{
    const SvgDrawing::Reading reading(bytes, request.largestSide, budgetWithinLimit(request.budgetMilliseconds));
    bytes = QByteArray();
    if (request.previewSide <= 0)
        return answer(reading.draw(request.largestSide));
    const int previewSide = std::min(request.previewSide, request.largestSide);
    const SvgDrawing::Drawing preview = reading.draw(previewSide);
    if (!answer(preview))
        return false;
    if (!preview.ok())
        return true;
    // A picture no larger than its preview is drawn once.
    if (reading.sizeAt(request.largestSide) == preview.image.size())
        return answer(preview);
    return answer(reading.draw(request.largestSide));
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    // One heap for every thread: each thread's own arena would reserve 64 MiB of the address space the program
    // limits.
    mallopt(M_ARENA_MAX, 1);
    // Out of the address space the program allows: the job is over, and so is this helper; it ends without a word
    // (the program sees the stream end and says why).
    std::set_new_handler([] { _exit(PictureProtocol::outOfMemoryStatus); });
    // Qt's containers throw std::bad_alloc themselves when an allocation fails, without the handler above: the same
    // bound, said the same way (an abort would read as a crash, which the program tries again).
    std::set_terminate([] {
        if (const std::exception_ptr thrown = std::current_exception()) {
            try {
                std::rethrow_exception(thrown);
            } catch (const std::bad_alloc &) {
                _exit(PictureProtocol::outOfMemoryStatus);
            } catch (...) {
            }
        }
        std::abort();
    });
    // Fonts for text in a drawing, and nothing of the desktop: no display, no accessibility, no session.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "0", 1);
    unsetenv("SESSION_MANAGER");
    QGuiApplication application(argc, argv);

    for (;;) {
        // Before each job, so after the last one (this helper may be killed while it waits for the next).
        LeakCheck::now();
        PictureProtocol::RequestHeader request;
        if (!HelperStream::readFully(STDIN_FILENO, &request, sizeof request))
            break;
        // Out of step with the program: nothing that follows can be trusted to start a request.
        if (request.magic != PictureProtocol::requestMagic || request.length > PictureProtocol::maxBytes)
            break;
        QByteArray bytes(qsizetype(request.length), Qt::Uninitialized);
        if (!HelperStream::readFully(STDIN_FILENO, bytes.data(), size_t(bytes.size())))
            break;
        if ((request.kind != PictureProtocol::svg && request.kind != PictureProtocol::svgz) || request.largestSide < 1
            || request.largestSide > PictureProtocol::maxSide || request.budgetMilliseconds < 1
            || request.previewSide < 0) {
            if (!answer(PictureProtocol::badRequest))
                break;
            continue;
        }
        if (request.kind == PictureProtocol::svgz) {
            std::optional<QByteArray> plain = inflated(bytes);
            if (!plain) {
                if (!answer(PictureProtocol::notWellFormed))
                    break;
                continue;
            }
            bytes = std::move(*plain);
        }
        if (!answerRequest(request, bytes))
            break;
        // A warm helper waits between jobs holding only what it started with.
        malloc_trim(0);
    }
    // The program is gone or out of step: nothing of this process is worth tearing down one piece at a time.
    LeakCheck::now();
    _exit(0);
}
