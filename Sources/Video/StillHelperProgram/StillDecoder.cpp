#include "StillDecoder.h"

#include "Video/StillProtocol.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

using StillDecoder::Frame;

struct FormatCloser {
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct ScalerFreer {
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};
using FramePointer = std::unique_ptr<AVFrame, FrameFreer>;

Frame failure(int status)
{
    Frame frame;
    frame.status = status;
    return frame;
}

enum class Turn { none, clockwise, counterClockwise, halfTurn };

// How the ffmpeg program stands a stream upright: the display matrix's angle, rounded to whole degrees, as a
// quarter turn. Angles between quarter turns are left alone.
Turn turnOf(const AVStream *stream)
{
    const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return Turn::none;
    double theta = -std::round(av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix)));
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    if (std::fabs(theta - 90) < 1.0)
        return Turn::clockwise;
    if (std::fabs(theta - 180) < 1.0)
        return Turn::halfTurn;
    if (std::fabs(theta - 270) < 1.0)
        return Turn::counterClockwise;
    return Turn::none;
}

// Whether a frame's planes can be turned as they are (as ffmpeg's transpose filter does before scaling): planar,
// whole bytes per sample, chroma subsampled alike in both directions.
bool turnsInPlace(const AVPixFmtDescriptor *descriptor)
{
    if (!descriptor || !(descriptor->flags & AV_PIX_FMT_FLAG_PLANAR)
        || (descriptor->flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL))
        || descriptor->log2_chroma_w != descriptor->log2_chroma_h)
        return false;
    for (int c = 0; c < descriptor->nb_components; ++c)
        if (descriptor->comp[c].step != 1 && descriptor->comp[c].step != 2)
            return false;
    return true;
}

// The frame turned by `turn`, plane by plane in its own pixel format.
FramePointer turned(const AVFrame *source, Turn turn)
{
    const auto *descriptor = av_pix_fmt_desc_get(AVPixelFormat(source->format));
    const bool swaps = turn != Turn::halfTurn;
    FramePointer target(av_frame_alloc());
    if (!target)
        return nullptr;
    target->format = source->format;
    target->width = swaps ? source->height : source->width;
    target->height = swaps ? source->width : source->height;
    if (av_frame_get_buffer(target.get(), 0) < 0 || av_frame_copy_props(target.get(), source) < 0)
        return nullptr;
    int planeStep[4] = {0, 0, 0, 0};
    for (int c = 0; c < descriptor->nb_components; ++c)
        planeStep[descriptor->comp[c].plane] = descriptor->comp[c].step;
    const bool rgb = descriptor->flags & AV_PIX_FMT_FLAG_RGB;
    for (int plane = 0; plane < 4 && source->data[plane]; ++plane) {
        const bool chroma = !rgb && (plane == 1 || plane == 2);
        const int shift = chroma ? descriptor->log2_chroma_w : 0;
        const int width = AV_CEIL_RSHIFT(source->width, shift);
        const int height = AV_CEIL_RSHIFT(source->height, shift);
        const int step = planeStep[plane];
        const int targetWidth = swaps ? height : width;
        const int targetHeight = swaps ? width : height;
        for (int y = 0; y < targetHeight; ++y) {
            uint8_t *row = target->data[plane] + ptrdiff_t(y) * target->linesize[plane];
            for (int x = 0; x < targetWidth; ++x) {
                int sx = x;
                int sy = y;
                switch (turn) {
                case Turn::clockwise:
                    sx = y;
                    sy = height - 1 - x;
                    break;
                case Turn::counterClockwise:
                    sx = width - 1 - y;
                    sy = x;
                    break;
                case Turn::halfTurn:
                    sx = width - 1 - x;
                    sy = height - 1 - y;
                    break;
                case Turn::none:
                    break;
                }
                const uint8_t *from = source->data[plane] + ptrdiff_t(sy) * source->linesize[plane] + sx * step;
                std::copy(from, from + step, row + x * step);
            }
        }
    }
    return target;
}

// The frame in R, G, B at `width` × `height`, scaled as ffmpeg's scale filter does (bicubic, the frame's own colour
// matrix and range).
bool toRgb(const AVFrame *frame, int width, int height, Frame &out)
{
    std::unique_ptr<SwsContext, ScalerFreer> scaler(sws_getContext(frame->width, frame->height,
        AVPixelFormat(frame->format), width, height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler)
        return false;
    int *inverse = nullptr;
    int *table = nullptr;
    int sourceFull = 0;
    int targetFull = 0;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    if (sws_getColorspaceDetails(scaler.get(), &inverse, &sourceFull, &table, &targetFull, &brightness, &contrast,
            &saturation)
        >= 0) {
        int space = frame->colorspace;
        if (space < 1 || space > 10 || space == 8)
            space = AVCOL_SPC_BT470BG;
        if (frame->color_range != AVCOL_RANGE_UNSPECIFIED)
            sourceFull = frame->color_range == AVCOL_RANGE_JPEG;
        sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(space), sourceFull, table, targetFull, brightness,
            contrast, saturation);
    }
    // The scaler's vector code writes whole blocks past a row's end: it gets aligned, padded rows, which are then
    // packed tight.
    FramePointer converted(av_frame_alloc());
    if (!converted)
        return false;
    converted->format = AV_PIX_FMT_RGB24;
    converted->width = width;
    converted->height = height;
    if (av_frame_get_buffer(converted.get(), 64) < 0)
        return false;
    if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, converted->data, converted->linesize)
        != height)
        return false;
    out.width = width;
    out.height = height;
    const size_t rowBytes = size_t(width) * 3;
    out.rgb.resize(rowBytes * size_t(height));
    for (int y = 0; y < height; ++y)
        std::copy_n(converted->data[0] + ptrdiff_t(y) * converted->linesize[0], rowBytes,
            out.rgb.data() + rowBytes * size_t(y));
    return true;
}

// Whether the container's header already tells the video stream's codec and size (Matroska, WebM, MP4, QuickTime):
// such a stream needs no probing, which would decode its first frames once more before the still's own decode.
bool headerDescribes(const AVFormatContext *format, const AVStream *stream)
{
    const char *name = format->iformat ? format->iformat->name : nullptr;
    const bool known = name && (std::strstr(name, "matroska") || std::strstr(name, "mov"));
    const AVCodecParameters *parameters = stream->codecpar;
    return known && parameters->codec_type == AVMEDIA_TYPE_VIDEO && parameters->codec_id != AV_CODEC_ID_NONE
        && parameters->width > 0 && parameters->height > 0;
}

// Where an unprobed file starts, as probing would have found it: the earliest time of its first packets. Leaves
// the file read from its first packets on.
int64_t unprobedStart(AVFormatContext *format)
{
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    int64_t start = AV_NOPTS_VALUE;
    for (int read = 0; packet && read < 8 && av_read_frame(format, packet.get()) >= 0; ++read) {
        const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (time != AV_NOPTS_VALUE) {
            const int64_t at = av_rescale_q(time, format->streams[packet->stream_index]->time_base, AV_TIME_BASE_Q);
            start = start == AV_NOPTS_VALUE ? at : std::min(start, at);
        }
        av_packet_unref(packet.get());
    }
    return start;
}

// How many halvings a codec that decodes at reduced size (Motion JPEG and its kin) may take while the frame still
// covers the box: the still is then decoded at a fraction of the work.
int reducedSize(const AVCodec *codec, const AVCodecParameters *parameters, int boxWidth, int boxHeight)
{
    if (!codec || codec->max_lowres <= 0 || boxWidth <= 0 || boxHeight <= 0)
        return 0;
    // The frame may yet be turned a quarter: each side must cover the box's longer side.
    const int side = std::max(boxWidth, boxHeight);
    int halvings = 0;
    while (halvings < codec->max_lowres && (parameters->width >> (halvings + 1)) >= side
        && (parameters->height >> (halvings + 1)) >= side)
        ++halvings;
    return halvings;
}

// The box fitted as ffmpeg's "force_original_aspect_ratio=decrease" does it.
void fit(int width, int height, int boxWidth, int boxHeight, int &fittedWidth, int &fittedHeight)
{
    const int64_t byHeight = av_rescale(boxHeight, width, height);
    const int64_t byWidth = av_rescale(boxWidth, height, width);
    fittedWidth = int(std::max<int64_t>(std::min<int64_t>(byHeight, boxWidth), 1));
    fittedHeight = int(std::max<int64_t>(std::min<int64_t>(byWidth, boxHeight), 1));
}

} // namespace

Frame StillDecoder::decode(const std::string &path, double seconds, int boxWidth, int boxHeight, int decoderThreads,
    int sliceThreads)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    // Only files: a "video" that is really a playlist must not make the helper fetch addresses or open devices.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext *opened = nullptr;
    const int openResult = avformat_open_input(&opened, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (openResult < 0)
        return failure(StillProtocol::unreadable);
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    const AVCodec *codec = nullptr;
    int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    const bool probed = streamIndex < 0 || !codec || !headerDescribes(format.get(), format->streams[streamIndex]);
    if (probed) {
        if (avformat_find_stream_info(format.get(), nullptr) < 0)
            return failure(StillProtocol::unreadable);
        streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    }
    if (streamIndex < 0 || !codec)
        return failure(StillProtocol::unreadable);
    AVStream *stream = format->streams[streamIndex];
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return failure(StillProtocol::failed);
    // Slices (tiles) of one frame decode side by side without delaying it; whole frames in parallel only pay for a
    // long way to the still.
    const bool frameAtATime = sliceThreads > 1 || decoderThreads == 1;
    if (sliceThreads > 1) {
        decoder->thread_count = sliceThreads;
        decoder->thread_type = FF_THREAD_SLICE;
    } else {
        decoder->thread_count = std::max(decoderThreads, 0);
    }
    decoder->lowres = reducedSize(codec, stream->codecpar, boxWidth, boxHeight);
    decoder->pkt_timebase = stream->time_base;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return failure(StillProtocol::unreadable);

    // Times count from the file's start, as the ffmpeg program counts them.
    int64_t start = format->start_time;
    if (!probed && seconds > 0)
        start = unprobedStart(format.get());
    if (start == AV_NOPTS_VALUE)
        start = 0;
    const int64_t target = start + int64_t(std::llround(seconds * AV_TIME_BASE));
    const int64_t targetPts = av_rescale_q(target, AV_TIME_BASE_Q, stream->time_base);
    // The seek also takes an unprobed file back over the packets read to find its start.
    if (seconds > 0)
        avformat_seek_file(format.get(), -1, INT64_MIN, target, target, 0);

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    FramePointer frame(av_frame_alloc());
    if (!packet || !frame)
        return failure(StillProtocol::failed);
    bool found = false;
    bool draining = false;
    while (!found) {
        int result = avcodec_receive_frame(decoder.get(), frame.get());
        if (result == 0) {
            const int64_t pts = frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE || pts >= targetPts)
                found = true;
            else
                av_frame_unref(frame.get());
            continue;
        }
        if (result == AVERROR_EOF)
            break;
        if (result != AVERROR(EAGAIN))
            return failure(StillProtocol::failed);
        if (draining)
            break;
        result = av_read_frame(format.get(), packet.get());
        if (result < 0) {
            draining = true;
            avcodec_send_packet(decoder.get(), nullptr);
            continue;
        }
        if (packet->stream_index == streamIndex) {
            // A frame nothing refers to and shown before the time is never the still: it is not decoded. Only
            // where each packet is decoded as it is sent, so that the setting holds for that packet alone.
            if (frameAtATime)
                decoder->skip_frame = packet->pts != AV_NOPTS_VALUE && packet->pts < targetPts ? AVDISCARD_NONREF
                                                                                                : AVDISCARD_DEFAULT;
            result = avcodec_send_packet(decoder.get(), packet.get());
        }
        av_packet_unref(packet.get());
        if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_INVALIDDATA)
            return failure(StillProtocol::failed);
    }
    if (!found)
        return failure(StillProtocol::noFrame);
    if (frame->width < 1 || frame->height < 1
        || int64_t(frame->width) * frame->height > StillProtocol::maxPixels)
        return failure(StillProtocol::failed);

    const Turn turn = turnOf(stream);
    FramePointer upright;
    const AVFrame *source = frame.get();
    Frame result;
    if (turn != Turn::none && turnsInPlace(av_pix_fmt_desc_get(AVPixelFormat(frame->format)))) {
        upright = turned(frame.get(), turn);
        if (!upright)
            return failure(StillProtocol::failed);
        source = upright.get();
    } else if (turn != Turn::none) {
        // A packed or unevenly subsampled format: turned after conversion, the frame is the same up to rounding.
        Frame full;
        if (!toRgb(frame.get(), frame->width, frame->height, full))
            return failure(StillProtocol::failed);
        FramePointer packed(av_frame_alloc());
        if (!packed)
            return failure(StillProtocol::failed);
        packed->format = AV_PIX_FMT_RGB24;
        packed->width = full.width;
        packed->height = full.height;
        packed->data[0] = full.rgb.data();
        packed->linesize[0] = full.width * 3;
        upright = turned(packed.get(), turn);
        if (!upright)
            return failure(StillProtocol::failed);
        if (boxWidth <= 0 || boxHeight <= 0) {
            result.status = StillProtocol::ok;
            result.width = upright->width;
            result.height = upright->height;
            result.rgb.resize(size_t(result.width) * result.height * 3);
            for (int y = 0; y < result.height; ++y)
                std::copy_n(upright->data[0] + ptrdiff_t(y) * upright->linesize[0], result.width * 3,
                    result.rgb.data() + size_t(y) * result.width * 3);
            return result;
        }
        source = upright.get();
    }
    int width = source->width;
    int height = source->height;
    if (boxWidth > 0 && boxHeight > 0)
        fit(source->width, source->height, boxWidth, boxHeight, width, height);
    if (!toRgb(source, width, height, result))
        return failure(StillProtocol::failed);
    result.status = StillProtocol::ok;
    return result;
}
