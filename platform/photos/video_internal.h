#pragma once
// The FFmpeg side of reading videos, shared by the photo library (probes, poster frames) and the
// media layer (exact-time frames): the libraries opened when first needed, the guarded opener
// (MP4 and QuickTime local files only, size caps, a deadline) and the stream facts both need.
// Internal to the platform layer.

#include <chrono>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/parseutils.h>
#include <libswscale/swscale.h>
}

#include "platform/base/result.h"
#include "platform/gfx/image.h"

namespace photos::internal {

struct FFmpegTable {
    decltype(&::avformat_alloc_context) avformat_alloc_context = nullptr;
    decltype(&::avformat_open_input) avformat_open_input = nullptr;
    decltype(&::avformat_find_stream_info) avformat_find_stream_info = nullptr;
    decltype(&::av_find_best_stream) av_find_best_stream = nullptr;
    decltype(&::avformat_close_input) avformat_close_input = nullptr;
    decltype(&::av_read_frame) av_read_frame = nullptr;
    decltype(&::avformat_alloc_output_context2) avformat_alloc_output_context2 = nullptr;
    decltype(&::avio_closep) avio_closep = nullptr;
    decltype(&::avformat_free_context) avformat_free_context = nullptr;
    decltype(&::avformat_new_stream) avformat_new_stream = nullptr;
    decltype(&::avio_open) avio_open = nullptr;
    decltype(&::avformat_write_header) avformat_write_header = nullptr;
    decltype(&::av_interleaved_write_frame) av_interleaved_write_frame = nullptr;
    decltype(&::av_write_trailer) av_write_trailer = nullptr;
    decltype(&::avcodec_find_decoder) avcodec_find_decoder = nullptr;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
    decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context = nullptr;
    decltype(&::avcodec_open2) avcodec_open2 = nullptr;
    decltype(&::av_packet_alloc) av_packet_alloc = nullptr;
    decltype(&::avcodec_send_packet) avcodec_send_packet = nullptr;
    decltype(&::av_packet_unref) av_packet_unref = nullptr;
    decltype(&::avcodec_receive_frame) avcodec_receive_frame = nullptr;
    decltype(&::avcodec_free_context) avcodec_free_context = nullptr;
    decltype(&::av_packet_free) av_packet_free = nullptr;
    decltype(&::avcodec_find_encoder) avcodec_find_encoder = nullptr;
    decltype(&::avcodec_parameters_from_context) avcodec_parameters_from_context = nullptr;
    decltype(&::avcodec_receive_packet) avcodec_receive_packet = nullptr;
    decltype(&::av_packet_rescale_ts) av_packet_rescale_ts = nullptr;
    decltype(&::avcodec_send_frame) avcodec_send_frame = nullptr;
    decltype(&::av_strerror) av_strerror = nullptr;
    decltype(&::av_dict_set) av_dict_set = nullptr;
    decltype(&::av_dict_free) av_dict_free = nullptr;
    decltype(&::av_display_rotation_get) av_display_rotation_get = nullptr;
    decltype(&::av_dict_get) av_dict_get = nullptr;
    decltype(&::av_parse_time) av_parse_time = nullptr;
    decltype(&::av_frame_alloc) av_frame_alloc = nullptr;
    decltype(&::av_frame_free) av_frame_free = nullptr;
    decltype(&::av_log_set_callback) av_log_set_callback = nullptr;
    decltype(&::av_display_rotation_set) av_display_rotation_set = nullptr;
    decltype(&::av_frame_get_buffer) av_frame_get_buffer = nullptr;
    decltype(&::av_frame_make_writable) av_frame_make_writable = nullptr;
    decltype(&::sws_getContext) sws_getContext = nullptr;
    decltype(&::sws_getCoefficients) sws_getCoefficients = nullptr;
    decltype(&::sws_setColorspaceDetails) sws_setColorspaceDetails = nullptr;
    decltype(&::sws_scale) sws_scale = nullptr;
    decltype(&::sws_freeContext) sws_freeContext = nullptr;
#if LIBAVFORMAT_VERSION_MAJOR >= 61
    decltype(&::av_packet_side_data_get) av_packet_side_data_get = nullptr;
    decltype(&::av_packet_side_data_new) av_packet_side_data_new = nullptr;
#else
    decltype(&::av_stream_get_side_data) av_stream_get_side_data = nullptr;
    decltype(&::av_stream_new_side_data) av_stream_new_side_data = nullptr;
#endif
    decltype(&::avcodec_find_encoder_by_name) avcodec_find_encoder_by_name = nullptr;
    decltype(&::av_seek_frame) av_seek_frame = nullptr;
    decltype(&::avcodec_flush_buffers) avcodec_flush_buffers = nullptr;
    decltype(&::av_frame_unref) av_frame_unref = nullptr;
    decltype(&::av_frame_move_ref) av_frame_move_ref = nullptr;
    decltype(&::av_frame_ref) av_frame_ref = nullptr;
    decltype(&::av_index_search_timestamp) av_index_search_timestamp = nullptr;
    decltype(&::avformat_index_get_entry) avformat_index_get_entry = nullptr;
    decltype(&::av_rescale_q_rnd) av_rescale_q_rnd = nullptr;
    std::string error;   // why FFmpeg cannot be used; empty when every function was found
};

// The functions; call only after ffmpegError() said none.
const FFmpegTable& ff();
// Why videos cannot be read or written here; empty when they can.
const std::string& ffmpegError();
// FFmpeg's text for an error code.
std::string avError(int code);

struct Deadline {
    std::chrono::steady_clock::time_point end;
};

struct FormatCloser {
    void operator()(AVFormatContext* f) const { ff().avformat_close_input(&f); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { ff().avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { ff().av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { ff().av_packet_free(&p); }
};
struct SwsFreer {
    void operator()(SwsContext* s) const { ff().sws_freeContext(s); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFreer>;

// An opened container with its deadline (the interrupt callback points into it, so it stays put).
// An opened container with its deadline (the interrupt callback points into it, so it stays put).
struct OpenedVideo {
    std::unique_ptr<Deadline> deadline;
    FormatPtr format;
    int stream = -1;
};


// FFmpeg's own messages about damaged files would duplicate the errors returned here; only its
// fatal messages are kept, as warnings.
void quietFFmpegLogging();

// Opens a local MP4 or QuickTime file and finds its best video stream, refusing pictures over the
// size caps. Reading gives up once `timeoutSeconds` of real time have passed since opening.
base::Result<OpenedVideo> openVideo(const std::string& path, double timeoutSeconds);

// The clockwise turn (0, 90, 180 or 270) a player applies: the display matrix, else the older
// "rotate" tag.
int clockwiseRotation(const AVStream* st);
// The stored picture's width as shown (non-square pixels widened or narrowed), kept within bounds.
int displayWidth(const AVStream* st, const AVCodecParameters* par);
// The container's duration, else the stream's, in seconds; 0 when neither is known.
double durationSeconds(const AVFormatContext* f, const AVStream* st);
// The decoded frame converted and scaled to dw x dh in one pass: an opaque sRGB bitmap
// (NoneSkipFirst), BT.709 for high definition and BT.601 otherwise.
base::Result<gfx::BitmapPtr> convertFrame(const AVFrame* frame, int dw, int dh);
// The image orientation that shows a stored picture turned clockwise by `degrees`.
gfx::Orientation orientationForClockwise(int degrees);

}  // namespace photos::internal
