// tobrel-still: the program's video still helper. It reads requests on standard input and writes answers on
// standard output (Video/StillProtocol.h), each request on a thread of its own so that several stills decode at
// once, and ends when its input closes. The program starts it with a memory limit, restarts it when it dies and
// kills it when an answer is late; nothing here has to guard against that.
#include "StillDecoder.h"
#include "Platform/HelperStream.h"
#include "Platform/LeakCheck.h"
#include "Video/StillProtocol.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {

std::mutex writeMutex;
// Decodes under way: a still decoded alone takes more than one core.
std::atomic<int> decoding {0};

void answer(const StillProtocol::StillAnswerHeader &header, const std::vector<std::uint8_t> &pixels)
{
    std::lock_guard lock(writeMutex);
    // A program that went away cannot be told anything; the next read sees the end of the input.
    if (HelperStream::writeFully(STDOUT_FILENO, &header, sizeof header) && !pixels.empty())
        HelperStream::writeFully(STDOUT_FILENO, pixels.data(), pixels.size());
}

void serve(StillProtocol::StillRequestHeader request, std::string path)
{
    const bool alone = decoding.fetch_add(1) == 0;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    StillDecoder::Frame frame = StillDecoder::decode(path, request.seconds, request.boxWidth, request.boxHeight,
        request.decoderThreads, alone ? std::min(4, cores / 2) : 0);
    decoding.fetch_sub(1);
    StillProtocol::StillAnswerHeader header;
    header.id = request.id;
    header.status = frame.status;
    if (frame.status == StillProtocol::ok) {
        header.width = frame.width;
        header.height = frame.height;
    } else {
        frame.rgb.clear();
    }
    answer(header, frame.rgb);
    // Stills decode side by side: what one left behind is found once it is done.
    LeakCheck::now();
}

} // namespace

int main()
{
    std::signal(SIGPIPE, SIG_IGN);
    av_log_set_level(AV_LOG_QUIET);
    for (;;) {
        StillProtocol::StillRequestHeader request;
        if (!HelperStream::readFully(STDIN_FILENO, &request, sizeof request))
            break;
        // Out of step with the program: nothing that follows can be trusted to start a request.
        if (request.magic != StillProtocol::requestMagic || request.pathLength == 0
            || request.pathLength > StillProtocol::maxPathLength)
            break;
        std::string path(request.pathLength, '\0');
        if (!HelperStream::readFully(STDIN_FILENO, path.data(), path.size()))
            break;
        if (path.find('\0') != std::string::npos || request.boxWidth < 0 || request.boxHeight < 0
            || request.boxWidth > 16384 || request.boxHeight > 16384) {
            StillProtocol::StillAnswerHeader header;
            header.id = request.id;
            header.status = StillProtocol::badRequest;
            answer(header, {});
            continue;
        }
        std::thread(serve, request, std::move(path)).detach();
    }
    // Detached decodes may still run; none of them owns anything that must be closed.
    LeakCheck::now();
    _exit(0);
}
