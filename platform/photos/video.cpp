/*
 * Reads facts and poster pictures from MP4 and QuickTime files through FFmpeg, and writes small
 * marked videos for tests. FFmpeg functions are called through ff(), a table filled once by dlopen
 * and dlsym, so its error text must be found empty before the first call. openVideo does that
 * check, sets a deadline and hands back an open container with its chosen stream; probeVideo and
 * posterFrame both start there. posterFrame then feeds packets to a decoder until one frame comes
 * out, and converts, reduces and turns it. writeTestVideo runs the other way, from drawn frames
 * through an encoder to a muxer, and readTestVideoIndex decodes the mark it draws.
 */
#include "platform/photos/video.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include <dlfcn.h>

#include "platform/base/log.h"
#include "platform/photos/video_internal.h"

namespace photos {

namespace internal {

// ---- FFmpeg, loaded when first needed --------------------------------------------------------------
//
// FFmpeg and the hundred libraries its codecs pull in cost a program's start-up more time and
// memory than all the others together, and most runs never touch a video: the libraries are opened
// on the first call that needs them, by the sonames of the headers built against.

#define VL_AV_STR2(x) #x
// Two steps are needed because # turns its argument into text unexpanded. Going through VL_AV_STR2
// expands the version macro first, so a major of 61 gives "libavformat.so.61" and not the macro's
// own name.
#define VL_AV_STR(x) VL_AV_STR2(x)

// Builds the table once; C++ makes concurrent first callers wait for the static's initialisation.
// A failure is kept as well: the error text stays for the rest of the run and loading is not tried
// again.
const FFmpegTable& ffmpegTable() {
    static const FFmpegTable table = [] {
        FFmpegTable t;
        auto open = [&t](const char* soname) -> void* {
            // RTLD_NOW resolves the library's functions here, so a broken installation shows up as
            // an error now and not in the middle of a decode. RTLD_LOCAL keeps its symbols out of
            // the lookup for libraries loaded later.
            void* h = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
            // Only the first failure is recorded. The remaining libraries are still tried, but
            // their messages would often be mere consequences of the first.
            if (!h && t.error.empty()) t.error = std::string("video support is not available: ") + ::dlerror();
            return h;
        };
        // libavutil comes first because the other three depend on it: when it is absent, the
        // message names it and not a library that merely needs it.
        void* avutil = open("libavutil.so." VL_AV_STR(LIBAVUTIL_VERSION_MAJOR));
        void* swscale = open("libswscale.so." VL_AV_STR(LIBSWSCALE_VERSION_MAJOR));
        void* avcodec = open("libavcodec.so." VL_AV_STR(LIBAVCODEC_VERSION_MAJOR));
        void* avformat = open("libavformat.so." VL_AV_STR(LIBAVFORMAT_VERSION_MAJOR));
        if (!t.error.empty()) return t;
        // Fills one slot with the address of the named function, cast to the slot's own pointer
        // type. The cast is unchecked, so the name must match the member it is stored in. One
        // missing name sets the error and thereby makes the whole table count as unusable.
        auto load = [&t](void* h, const char* name, auto& slot) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(h, name));
            if (!slot && t.error.empty()) t.error = std::string("video support is not available: no ") + name;
        };
        if (avutil && swscale && avcodec && avformat) {
            // An FFmpeg function newly used through ff() needs a load line here, with the handle
            // of the library that exports it.
            load(avformat, "avformat_alloc_context", t.avformat_alloc_context);
            load(avformat, "avformat_open_input", t.avformat_open_input);
            load(avformat, "avformat_find_stream_info", t.avformat_find_stream_info);
            load(avformat, "av_find_best_stream", t.av_find_best_stream);
            load(avformat, "avformat_close_input", t.avformat_close_input);
            load(avformat, "av_read_frame", t.av_read_frame);
            load(avformat, "avformat_alloc_output_context2", t.avformat_alloc_output_context2);
            load(avformat, "avio_closep", t.avio_closep);
            load(avformat, "avformat_free_context", t.avformat_free_context);
            load(avformat, "avformat_new_stream", t.avformat_new_stream);
            load(avformat, "avio_open", t.avio_open);
            load(avformat, "avformat_write_header", t.avformat_write_header);
            load(avformat, "av_interleaved_write_frame", t.av_interleaved_write_frame);
            load(avformat, "av_write_trailer", t.av_write_trailer);
            load(avcodec, "avcodec_find_decoder", t.avcodec_find_decoder);
            load(avcodec, "avcodec_alloc_context3", t.avcodec_alloc_context3);
            load(avcodec, "avcodec_parameters_to_context", t.avcodec_parameters_to_context);
            load(avcodec, "avcodec_open2", t.avcodec_open2);
            load(avcodec, "av_packet_alloc", t.av_packet_alloc);
            load(avcodec, "avcodec_send_packet", t.avcodec_send_packet);
            load(avcodec, "av_packet_unref", t.av_packet_unref);
            load(avcodec, "avcodec_receive_frame", t.avcodec_receive_frame);
            load(avcodec, "avcodec_free_context", t.avcodec_free_context);
            load(avcodec, "av_packet_free", t.av_packet_free);
            load(avcodec, "avcodec_find_encoder", t.avcodec_find_encoder);
            load(avcodec, "avcodec_parameters_from_context", t.avcodec_parameters_from_context);
            load(avcodec, "avcodec_receive_packet", t.avcodec_receive_packet);
            load(avcodec, "av_packet_rescale_ts", t.av_packet_rescale_ts);
            load(avcodec, "avcodec_send_frame", t.avcodec_send_frame);
            load(avutil, "av_strerror", t.av_strerror);
            load(avutil, "av_dict_set", t.av_dict_set);
            load(avutil, "av_dict_free", t.av_dict_free);
            load(avutil, "av_display_rotation_get", t.av_display_rotation_get);
            load(avutil, "av_dict_get", t.av_dict_get);
            load(avutil, "av_parse_time", t.av_parse_time);
            load(avutil, "av_frame_alloc", t.av_frame_alloc);
            load(avutil, "av_frame_free", t.av_frame_free);
            load(avutil, "av_log_set_callback", t.av_log_set_callback);
            load(avutil, "av_display_rotation_set", t.av_display_rotation_set);
            load(avutil, "av_frame_get_buffer", t.av_frame_get_buffer);
            load(avutil, "av_frame_make_writable", t.av_frame_make_writable);
            load(swscale, "sws_getContext", t.sws_getContext);
            load(swscale, "sws_getCoefficients", t.sws_getCoefficients);
            load(swscale, "sws_setColorspaceDetails", t.sws_setColorspaceDetails);
            load(swscale, "sws_scale", t.sws_scale);
            load(swscale, "sws_freeContext", t.sws_freeContext);
            load(avcodec, "avcodec_find_encoder_by_name", t.avcodec_find_encoder_by_name);
            load(avformat, "av_seek_frame", t.av_seek_frame);
            load(avcodec, "avcodec_flush_buffers", t.avcodec_flush_buffers);
            load(avutil, "av_frame_unref", t.av_frame_unref);
            load(avutil, "av_frame_move_ref", t.av_frame_move_ref);
            load(avutil, "av_frame_ref", t.av_frame_ref);
            load(avformat, "av_index_search_timestamp", t.av_index_search_timestamp);
            load(avformat, "avformat_index_get_entry", t.avformat_index_get_entry);
            load(avutil, "av_rescale_q_rnd", t.av_rescale_q_rnd);
#if LIBAVFORMAT_VERSION_MAJOR >= 61
            // From this major version on, side data hangs on the codec parameters and its
            // accessors come from libavcodec; earlier it belongs to the stream and libavformat.
            // clockwiseRotation and writeTestVideo branch on the same condition, so the three
            // places must change together.
            load(avcodec, "av_packet_side_data_get", t.av_packet_side_data_get);
            load(avcodec, "av_packet_side_data_new", t.av_packet_side_data_new);
#else
            load(avformat, "av_stream_get_side_data", t.av_stream_get_side_data);
            load(avformat, "av_stream_new_side_data", t.av_stream_new_side_data);
#endif
        }
        // The libraries stay loaded for the rest of the run.
        return t;
    }();
    return table;
}

const FFmpegTable& ff() { return ffmpegTable(); }
// Empty means that every library and function was found. Callers test this before anything else
// that goes through ff().
const std::string& ffmpegError() { return ffmpegTable().error; }

// Turns a negative FFmpeg return code into text. It goes through the table itself, so it serves
// only for errors that arise after loading has succeeded.
std::string avError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    ff().av_strerror(code, buf, sizeof buf);
    return buf;
}

namespace {

// FFmpeg polls this during blocking input and gives up when it returns non-zero. It does not
// interrupt decoding, which is why posterFrame also compares the clock in its own loop.
int interruptWhenLate(void* opaque) {
    return std::chrono::steady_clock::now() > static_cast<Deadline*>(opaque)->end ? 1 : 0;
}

}  // namespace

// Installs the log callback once, although each open and each test write calls this. The callback
// is global to the loaded libavutil. The table must have loaded successfully beforehand.
void quietFFmpegLogging() {
    static std::once_flag once;
    std::call_once(once, [] {
        ff().av_log_set_callback([](void*, int level, const char* fmt, va_list args) {
            // FFmpeg's levels grow as messages get less serious, so this drops ordinary errors,
            // warnings and chatter and lets only fatal and panic messages through.
            if (level > AV_LOG_FATAL) return;
            char line[512];
            // A message longer than 511 characters is cut, and the result is still terminated.
            std::vsnprintf(line, sizeof line, fmt, args);
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
            base::log::warning("FFmpeg: " + text);
        });
    });
}

// Opens the container and picks its video stream without opening a decoder. On success the result
// owns both the format context and the deadline that context points to, so the caller must keep it
// for as long as it uses the format or its streams.
base::Result<OpenedVideo> openVideo(const std::string& path, double timeoutSeconds) {
    if (!ffmpegError().empty()) return base::Error(path + ": " + ffmpegError());
    quietFFmpegLogging();
    OpenedVideo v;
    // The deadline is on the heap so that its address stays the same when OpenedVideo is moved to
    // the caller; FFmpeg keeps the raw pointer set below.
    v.deadline = std::make_unique<Deadline>();
    // The limit covers everything done with this video from here on, not each step separately. A
    // negative timeout counts as zero; 1.5 seconds becomes 1500 ms.
    v.deadline->end = std::chrono::steady_clock::now() +
                      std::chrono::milliseconds(static_cast<std::int64_t>(std::max(0.0, timeoutSeconds) * 1000));
    AVFormatContext* f = ff().avformat_alloc_context();
    if (!f) return base::Error("out of memory opening " + path);
    // The callback has to be in place before the open call, which already reads from the file;
    // that is why the context is allocated by hand.
    f->interrupt_callback.callback = interruptWhenLate;
    f->interrupt_callback.opaque = v.deadline.get();
    AVDictionary* opts = nullptr;
    ff().av_dict_set(&opts, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2", 0);
    ff().av_dict_set(&opts, "protocol_whitelist", "file", 0);
    // "file:" keeps a name with a colon in it from being read as another protocol.
    const std::string url = "file:" + path;
    int rc = ff().avformat_open_input(&f, url.c_str(), nullptr, &opts);
    // The open call takes out the options it used and leaves the others in the dictionary, so it
    // is freed whether or not the open succeeded.
    ff().av_dict_free(&opts);
    if (rc < 0) return base::Error("cannot open the video " + path + ": " + avError(rc));
    // Ownership is taken only now because avformat_open_input frees the context itself when it
    // fails; holding it earlier would free it twice.
    v.format.reset(f);
    rc = ff().avformat_find_stream_info(f, nullptr);
    if (rc < 0) return base::Error("cannot read the streams of " + path + ": " + avError(rc));
    // The two -1 arguments ask for no particular stream and no related one, leaving the choice to
    // FFmpeg when a file has several video streams.
    v.stream = ff().av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (v.stream < 0) return base::Error(path + " has no video stream");
    const AVCodecParameters* par = f->streams[v.stream]->codecpar;
    if (par->width <= 0 || par->height <= 0) return base::Error(path + ": the video stream has no picture size");
    if (par->width > kMaxVideoSide || par->height > kMaxVideoSide ||
        std::int64_t(par->width) * par->height > gfx::pixelCap())
        return base::Error(path + ": the video's pictures are too large (" + std::to_string(par->width) + " x " +
                           std::to_string(par->height) + ")");
    return v;
}

// The clockwise turn (0, 90, 180 or 270) a player applies: the display matrix, else the older
// "rotate" tag.
int clockwiseRotation(const AVStream* st) {
    double ccw = NAN;
#if LIBAVFORMAT_VERSION_MAJOR >= 61
    const AVPacketSideData* sd = ff().av_packet_side_data_get(st->codecpar->coded_side_data,
                                                         st->codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
    // A display matrix is nine 32-bit integers; shorter side data is ignored, since reading the
    // angle would run past its end.
    if (sd && sd->size >= 9 * sizeof(std::int32_t))
        ccw = ff().av_display_rotation_get(reinterpret_cast<const std::int32_t*>(sd->data));
#else
    size_t size = 0;
    const std::uint8_t* matrix = ff().av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (matrix && size >= 9 * sizeof(std::int32_t))
        ccw = ff().av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
#endif
    double cw = 0;
    // The angle is still NaN when there was no matrix, and av_display_rotation_get also returns
    // NaN for a matrix that holds no rotation. Both cases fall through to the tag.
    if (std::isfinite(ccw)) {
        // FFmpeg reports the matrix's angle counter-clockwise, while the tag is already clockwise,
        // so only this branch changes the sign.
        cw = -ccw;
    } else if (const AVDictionaryEntry* tag = ff().av_dict_get(st->metadata, "rotate", nullptr, 0)) {
        char* end = nullptr;
        double d = std::strtod(tag->value, &end);
        // Text that does not start with a number leaves the turn at 0.
        if (end != tag->value && std::isfinite(d)) cw = d;
    }
    // Rounds to the nearest quarter turn. A matrix angle of 90 gives cw = -90, quarter -1, then 3
    // after the correction below, thus 270; 450 gives 5 % 4 = 1, thus 90.
    long quarter = std::lround(cw / 90.0) % 4;
    // The remainder keeps the sign of the dividend in C++, so negative turns are brought into 0 to
    // 3 here.
    if (quarter < 0) quarter += 4;
    return static_cast<int>(quarter * 90);
}

// The stored picture's width as shown (non-square pixels widened or narrowed), kept within bounds.
int displayWidth(const AVStream* st, const AVCodecParameters* par) {
    // The container's pixel shape goes before the codec's. For example, 1440 stored pixels at 4:3
    // are shown as 1920.
    AVRational sar = st->sample_aspect_ratio.num > 0 ? st->sample_aspect_ratio : par->sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0) return par->width;
    double w = par->width * double(sar.num) / sar.den;
    // A ratio that would give less than one pixel or more than the allowed side is disregarded,
    // and the stored width is used as it is.
    if (!(w >= 1) || w > kMaxVideoSide) return par->width;
    return std::max(1, static_cast<int>(std::lround(w)));
}

// Scales and converts in a single pass to a dw x dh bitmap. The caller chooses both sizes, and
// they must be positive and within the pixel cap; rotation is left to the caller.
base::Result<gfx::BitmapPtr> convertFrame(const AVFrame* frame, int dw, int dh) {
    gfx::BitmapPtr bitmap = gfx::Bitmap::create(dw, dh, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB());
    if (!bitmap) return base::Error("out of memory for the picture");

    const int fw = frame->width, fh = frame->height;
    // Averaging over areas suits reduction, where bicubic sampling could skip source pixels. It is
    // chosen as soon as either side shrinks, even if the other one grows.
    const int flags = (dw < fw || dh < fh) ? SWS_AREA : SWS_BICUBIC;
    SwsPtr sws(ff().sws_getContext(fw, fh, static_cast<AVPixelFormat>(frame->format), dw, dh, AV_PIX_FMT_BGRA, flags,
                              nullptr, nullptr, nullptr));
    if (!sws) return base::Error("cannot convert the video's pixel format");
    // High-definition video is BT.709; the rest (and untagged standard definition) BT.601.
    const bool bt709 = frame->colorspace == AVCOL_SPC_BT709 || (frame->colorspace == AVCOL_SPC_UNSPECIFIED && fh >= 720);
    const int* coefficients = ff().sws_getCoefficients(bt709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
    // Only frames marked as full range are read as 0 to 255; untagged ones count as limited range,
    // where luma runs from 16 to 235.
    const int srcFull = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    // The output is set to full range (the 1). The last three values are brightness, contrast and
    // saturation in 16.16 fixed point: 0 and 1 << 16 leave the picture unchanged.
    ff().sws_setColorspaceDetails(sws.get(), coefficients, srcFull, ff().sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16,
                             1 << 16);
    std::uint8_t* dst[4] = {bitmap->data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(bitmap->bytesPerRow()), 0, 0, 0};
    // sws_scale returns the number of rows written, so any count other than dh, including a
    // negative error, means an incomplete picture.
    if (ff().sws_scale(sws.get(), frame->data, frame->linesize, 0, fh, dst, dstStride) != dh)
        return base::Error("the picture could not be converted");
    // Opaque bitmaps keep 255 in every alpha byte.
    for (int y = 0; y < dh; ++y) {
        // Rows are found through bytesPerRow because a row may be longer than dw * 4 bytes.
        std::uint8_t* row = bitmap->data() + bitmap->bytesPerRow() * y;
        for (int x = 0; x < dw; ++x) row[x * 4 + 3] = 255;
    }

    return bitmap;
}

double durationSeconds(const AVFormatContext* f, const AVStream* st) {
    // The container's duration is in microseconds. The stream's is in its own time base: 25600
    // ticks of 1/12800 make 2 seconds. 0 means that neither is known.
    if (f->duration != AV_NOPTS_VALUE && f->duration > 0) return double(f->duration) / AV_TIME_BASE;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0 && st->time_base.den > 0)
        return double(st->duration) * st->time_base.num / st->time_base.den;
    return 0;
}

// Expects the result of clockwiseRotation, so the default case stands for 0 degrees.
gfx::Orientation orientationForClockwise(int degrees) {
    switch (degrees) {
    case 90: return gfx::Orientation::Right;   // EXIF 6
    case 180: return gfx::Orientation::Down;   // EXIF 3
    case 270: return gfx::Orientation::Left;   // EXIF 8
    default: return gfx::Orientation::Up;
    }
}

}  // namespace internal

using namespace internal;

namespace {

// Seconds between the Unix epoch and the reference date 2001-01-01 00:00:00 UTC.
constexpr double kUnixToReference = 978307200.0;

// Dates in tags: "2021-06-01T12:00:00.000000Z" and the other forms av_parse_time knows.
std::optional<base::Date> parseCreationTime(const AVDictionary* metadata) {
    const AVDictionaryEntry* tag = ff().av_dict_get(metadata, "creation_time", nullptr, 0);
    if (!tag || !tag->value || !*tag->value) return std::nullopt;
    std::int64_t us = 0;
    // The final 0 asks for a date and not a length of time; the result is in microseconds since
    // the Unix epoch.
    if (ff().av_parse_time(&us, tag->value, 0) < 0) return std::nullopt;
    // Muxers write zero dates when they know none.
    if (us <= 0) return std::nullopt;
    // For "2021-06-01T12:00:00Z" the Unix time is 1622548800, which gives 644241600 seconds after
    // the reference date.
    return base::Date{double(us) / 1e6 - kUnixToReference};
}

}  // namespace

// ---- Probe ------------------------------------------------------------------------------------

base::Result<VideoProbe> probeVideo(const std::filesystem::path& path) {
    // Fields whose facts the file does not give keep the defaults of VideoProbe.
    VideoProbe p;
    auto opened = openVideo(path.string(), PosterFrameOptions{}.timeoutSeconds);
    if (!opened) return base::Error(opened.error().empty() ? "the video cannot be read" : opened.error());
    const AVFormatContext* f = opened->format.get();
    const AVStream* st = f->streams[opened->stream];
    const int rotation = clockwiseRotation(st);
    int w = displayWidth(st, st->codecpar), h = st->codecpar->height;
    // The sizes are those of the picture as shown: 1920 x 1080 stored with a quarter turn is
    // reported as 1080 x 1920. The pixel shape has to be applied before the swap, since it
    // concerns the stored width.
    if (rotation == 90 || rotation == 270) std::swap(w, h);
    p.pixelWidth = w;
    p.pixelHeight = h;
    p.duration = durationSeconds(f, st);
    // The average rate is preferred, with FFmpeg's estimated base rate as the fallback. 30000/1001
    // comes out as about 29.97.
    const AVRational rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) p.frameRate = av_q2d(rate);
    std::optional<base::Date> created = parseCreationTime(f->metadata);
    // The container's date wins; the video track's own tag is asked only when the container has no
    // usable one.
    if (!created) created = parseCreationTime(st->metadata);
    if (created) p.creationDate = *created;
    return p;
}

// ---- Poster frame -----------------------------------------------------------------------------

base::Result<gfx::ImagePtr> posterFrame(const std::string& path, int maxSide, const PosterFrameOptions& options) {
    auto opened = openVideo(path, options.timeoutSeconds);
    if (!opened) return base::Error(opened.error());
    AVFormatContext* f = opened->format.get();
    AVStream* st = f->streams[opened->stream];
    const AVCodecParameters* par = st->codecpar;

    const AVCodec* codec = ff().avcodec_find_decoder(par->codec_id);
    if (!codec) return base::Error(path + ": no decoder for the video's codec");
    CodecPtr ctx(ff().avcodec_alloc_context3(codec));
    if (!ctx) return base::Error("out of memory decoding " + path);
    int rc = ff().avcodec_parameters_to_context(ctx.get(), par);
    if (rc < 0) return base::Error(path + ": " + avError(rc));
    ctx->thread_count = 1;   // one picture is wanted; frame threads would only add delay
    rc = ff().avcodec_open2(ctx.get(), codec, nullptr);
    if (rc < 0) return base::Error(path + ": cannot open the decoder: " + avError(rc));

    PacketPtr pkt(ff().av_packet_alloc());
    FramePtr frame(ff().av_frame_alloc());
    if (!pkt || !frame) return base::Error("out of memory decoding " + path);

    bool got = false, flushed = false;
    int packets = 0;
    while (!got) {
        // Checked on every pass, so a long run of packets from other streams, which the packet
        // budget does not count, also ends in time.
        if (std::chrono::steady_clock::now() > opened->deadline->end)
            return base::Error(path + ": no picture within the time limit");
        if (!flushed) {
            rc = ff().av_read_frame(f, pkt.get());
            if (rc < 0) {
                // End of file (or a read error): drain what the decoder still holds.
                ff().avcodec_send_packet(ctx.get(), nullptr);
                // From here no more packets are read, and whatever avcodec_receive_frame returns
                // ends the loop, with a picture or with an error.
                flushed = true;
            } else {
                const bool ours = pkt->stream_index == opened->stream;
                if (ours) {
                    ++packets;
                    rc = ff().avcodec_send_packet(ctx.get(), pkt.get());
                    // A damaged packet is skipped; the decoder recovers at the next key frame.
                    (void)rc;
                }
                // The packet's data must be released before the next read reuses it, hence also
                // before the continue for other streams.
                ff().av_packet_unref(pkt.get());
                // The decoder was given nothing new, so asking it for a frame would be pointless.
                if (!ours) continue;
                if (packets > options.maxPackets)
                    return base::Error(path + ": no picture in the first " + std::to_string(options.maxPackets) +
                                       " packets");
            }
        }
        rc = ff().avcodec_receive_frame(ctx.get(), frame.get());
        if (rc == 0) {
            got = true;
        } else if (rc == AVERROR(EAGAIN)) {
            // Before the flush, EAGAIN only means that more input is needed, and the loop goes on.
            // Other decoding errors are likewise tolerated until the stream has ended.
            if (flushed) return base::Error(path + ": the video stream holds no decodable picture");
        } else if (rc == AVERROR_EOF) {
            return base::Error(path + ": the video stream holds no decodable picture");
        } else if (flushed) {
            return base::Error(path + ": " + avError(rc));
        }
    }

    const int fw = frame->width, fh = frame->height;
    // Checked again because the decoder's frame can differ in size from what the container stated
    // when openVideo tested it.
    if (fw <= 0 || fh <= 0 || fw > kMaxVideoSide || fh > kMaxVideoSide ||
        std::int64_t(fw) * fh > gfx::pixelCap())
        return base::Error(path + ": the decoded picture has an unusable size");

    // The stored picture at its display aspect, then reduced so the longest side is maxSide.
    int dw = fw, dh = fh;
    {
        // The frame's own pixel shape goes first here, then the stream's. 720 stored pixels at
        // 16:15 become 768.
        AVRational sar = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : st->sample_aspect_ratio;
        if (sar.num > 0 && sar.den > 0) {
            double w = fw * double(sar.num) / sar.den;
            if (w >= 1 && w <= kMaxVideoSide) dw = std::max(1, static_cast<int>(std::lround(w)));
        }
    }
    // Reducing before the turn works because a quarter turn only swaps the sides, leaving the
    // longest the same, and it leaves fewer pixels to rotate.
    if (maxSide > 0 && std::max(dw, dh) > maxSide) {
        const double s = double(maxSide) / std::max(dw, dh);
        // The longer side is set to maxSide directly, so rounding cannot miss it. With maxSide
        // 320, 1920 x 1080 becomes 320 x 180; a very thin picture keeps at least one pixel on its
        // short side.
        const int nw = dw >= dh ? maxSide : std::max(1, static_cast<int>(std::lround(dw * s)));
        const int nh = dh > dw ? maxSide : std::max(1, static_cast<int>(std::lround(dh * s)));
        dw = nw;
        dh = nh;
    }
    auto converted = convertFrame(frame.get(), dw, dh);
    if (!converted) return base::Error(path + ": " + converted.error());
    const gfx::BitmapPtr& bitmap = *converted;

    // The image first carries the turn as an orientation, then upright() gives the picture with
    // the turn applied. A null from either step reaches the check below.
    gfx::ImagePtr image = gfx::Image::make(bitmap, 1.0, orientationForClockwise(clockwiseRotation(st)));
    if (image) image = image->upright();
    if (!image) return base::Error(path + ": out of memory for the poster frame");
    return image;
}

// ---- Test videos ------------------------------------------------------------------------------

namespace testing {

base::Status writeTestVideo(const std::string& path, const TestVideoSpec& spec) {
    // The sides must be even because the chroma planes have half the size both ways. At the
    // smallest marked size, 16 x 8, each cell of the mark is 2 pixels wide and 2 rows high.
    if (spec.width < 2 || spec.height < 2 || spec.width % 2 || spec.height % 2 || spec.frames < 1 || spec.fps < 1 ||
        spec.fpsDenominator < 1 || spec.gop < 1 || (spec.indexMark && (spec.width < 16 || spec.height < 8)))
        return base::Error("unusable test video size");
    if (!ffmpegError().empty()) return base::Error(ffmpegError());
    quietFFmpegLogging();
    AVFormatContext* raw = nullptr;
    int rc = ff().avformat_alloc_output_context2(&raw, nullptr, "mp4", path.c_str());
    if (rc < 0 || !raw) return base::Error("cannot make an MP4 muxer: " + avError(rc));
    struct OutCloser {
        void operator()(AVFormatContext* f) const {
            // The output file belongs to the context only by this pointer; avformat_free_context
            // does not close it. pb is still null if an early return comes before avio_open.
            if (f->pb) ff().avio_closep(&f->pb);
            ff().avformat_free_context(f);
        }
    };
    std::unique_ptr<AVFormatContext, OutCloser> out(raw);

    const bool h264 = spec.codec == TestVideoCodec::H264;
    const AVCodec* codec = h264 ? ff().avcodec_find_encoder_by_name("libx264") : ff().avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) return base::Error(h264 ? "libavcodec has no libx264 encoder" : "libavcodec has no MPEG-4 encoder");
    AVStream* st = ff().avformat_new_stream(out.get(), nullptr);
    CodecPtr enc(ff().avcodec_alloc_context3(codec));
    if (!st || !enc) return base::Error("out of memory");
    enc->width = spec.width;
    enc->height = spec.height;
    // One tick is one frame, so a frame's number serves directly as its timestamp. At 30000/1001,
    // frame 30 is shown at 30 * 1001 / 30000 = 1.001 seconds.
    enc->time_base = AVRational{spec.fpsDenominator, spec.fps};
    enc->framerate = AVRational{spec.fps, spec.fpsDenominator};
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->gop_size = spec.gop;
    AVDictionary* encOpts = nullptr;
    if (h264) {
        // Key frames exactly every `gop` frames, with B-frames, so that decoding order differs from
        // display order as in a camera's video.
        const std::string keyint = std::to_string(spec.gop);
        const std::string params = "scenecut=0:keyint=" + keyint + ":min-keyint=" + keyint;
        ff().av_dict_set(&encOpts, "preset", "veryfast", 0);
        ff().av_dict_set(&encOpts, "x264-params", params.c_str(), 0);
        ff().av_dict_set(&encOpts, "crf", "12", 0);
    } else {
        // Encodes at a constant quantiser of 2 instead of a target bit rate; FF_QP2LAMBDA turns it
        // into the units global_quality uses.
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = FF_QP2LAMBDA * 2;
    }
    // MP4 keeps the codec's headers once in the file header, not in the packets. The flag must be
    // set before the encoder is opened, as that is when the headers are produced for
    // avcodec_parameters_from_context to copy.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = ff().avcodec_open2(enc.get(), codec, &encOpts);
    ff().av_dict_free(&encOpts);
    if (rc < 0) return base::Error(std::string("cannot open the ") + codec->name + " encoder: " + avError(rc));
    rc = ff().avcodec_parameters_from_context(st->codecpar, enc.get());
    if (rc < 0) return base::Error(avError(rc));
    // This is only a wish: avformat_write_header may replace it with another time base, which is
    // why drain rescales each packet.
    st->time_base = enc->time_base;
    // Whole turns, including 0, write no matrix. Side data and tags have to be in place before the
    // header is written.
    if (spec.rotationDegrees % 360 != 0) {
        std::int32_t matrix[9];
        // The matrix of a clockwise turn by the angle, which players apply (reading it back with
        // av_display_rotation_get gives the counter-clockwise angle, its negation).
        ff().av_display_rotation_set(matrix, double(spec.rotationDegrees));
#if LIBAVFORMAT_VERSION_MAJOR >= 61
        AVPacketSideData* sd = ff().av_packet_side_data_new(&st->codecpar->coded_side_data, &st->codecpar->nb_coded_side_data,
                                                       AV_PKT_DATA_DISPLAYMATRIX, sizeof matrix, 0);
        if (!sd) return base::Error("out of memory");
        std::memcpy(sd->data, matrix, sizeof matrix);
#else
        std::uint8_t* sd = ff().av_stream_new_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, sizeof matrix);
        if (!sd) return base::Error("out of memory");
        std::memcpy(sd, matrix, sizeof matrix);
#endif
    }
    if (!spec.creationTime.empty()) ff().av_dict_set(&out->metadata, "creation_time", spec.creationTime.c_str(), 0);

    rc = ff().avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) return base::Error("cannot write " + path + ": " + avError(rc));
    rc = ff().avformat_write_header(out.get(), nullptr);
    if (rc < 0) return base::Error("cannot write the MP4 header: " + avError(rc));

    FramePtr frame(ff().av_frame_alloc());
    PacketPtr pkt(ff().av_packet_alloc());
    if (!frame || !pkt) return base::Error("out of memory");
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = spec.width;
    frame->height = spec.height;
    rc = ff().av_frame_get_buffer(frame.get(), 0);
    if (rc < 0) return base::Error(avError(rc));

    // BT.601 limited range, as the decoder's default conversion reads it back.
    auto yuv = [](gfx::RGBA8 c, int& y, int& u, int& v) {
        // White gives 235, 128, 128, the same values the index mark uses. The default fill gives
        // 93, 192, 97 and the default corner 93, 98, 216: equal luma, so only the chroma planes
        // tell them apart.
        y = static_cast<int>(std::lround(16 + 0.257 * c.r + 0.504 * c.g + 0.098 * c.b));
        u = static_cast<int>(std::lround(128 - 0.148 * c.r - 0.291 * c.g + 0.439 * c.b));
        v = static_cast<int>(std::lround(128 + 0.439 * c.r - 0.368 * c.g - 0.071 * c.b));
    };
    int fy, fu, fv, cy, cu, cv;
    yuv(spec.fill, fy, fu, fv);
    yuv(spec.corner, cy, cu, cv);

    // Writes out every packet the encoder has ready. Running out is success both ways: EAGAIN
    // means it wants another frame, EOF that it has been flushed completely.
    auto drain = [&]() -> base::Status {
        for (;;) {
            int r = ff().avcodec_receive_packet(enc.get(), pkt.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
            if (r < 0) return base::Error("encoding failed: " + avError(r));
            if (pkt->duration <= 0) pkt->duration = 1;   // one frame per packet, so the last one counts too
            // Were the stream's time base 1/10240, frame 3 at 10 frames per second would go from 3
            // to 3072.
            ff().av_packet_rescale_ts(pkt.get(), enc->time_base, st->time_base);
            pkt->stream_index = st->index;
            // The muxer takes over the packet's data and leaves pkt blank, ready for the next
            // receive.
            r = ff().av_interleaved_write_frame(out.get(), pkt.get());
            if (r < 0) return base::Error("writing failed: " + avError(r));
        }
    };
    for (int i = 0; i < spec.frames; ++i) {
        // The encoder may still hold the previous frame's buffer, for instance while it reorders
        // B-frames. This makes a fresh copy when the buffer is shared, so drawing cannot change a
        // frame already handed over.
        rc = ff().av_frame_make_writable(frame.get());
        if (rc < 0) return base::Error(avError(rc));
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x)
                frame->data[0][y * frame->linesize[0] + x] =
                    static_cast<std::uint8_t>(x < spec.width / 2 && y < spec.height / 2 ? cy : fy);
        // The chroma planes have half the width and height, so the picture's top-left quadrant
        // covers a quarter of spec.width and spec.height here.
        for (int y = 0; y < spec.height / 2; ++y)
            for (int x = 0; x < spec.width / 2; ++x) {
                const bool c = x < spec.width / 4 && y < spec.height / 4;
                frame->data[1][y * frame->linesize[1] + x] = static_cast<std::uint8_t>(c ? cu : fu);
                frame->data[2][y * frame->linesize[2] + x] = static_cast<std::uint8_t>(c ? cv : fv);
            }
        if (spec.indexMark) {
            // The frame's number in binary across the bottom quarter: eight cells, the highest bit on
            // the left, white for 1 and black for 0, with neutral chroma.
            const int top = spec.height - spec.height / 4;
            for (int y = top; y < spec.height; ++y)
                for (int x = 0; x < spec.width; ++x) {
                    // At width 64 a cell is 8 pixels wide. Frame 5, 00000101 in binary, has white
                    // at x = 40 to 47 (bit 2) and 56 to 63 (bit 0). Only the low eight bits are
                    // drawn, so frame 261 looks the same as frame 5.
                    const int bit = 7 - x * 8 / spec.width;
                    frame->data[0][y * frame->linesize[0] + x] = ((i >> bit) & 1) ? 235 : 16;
                }
            // The same band in chroma rows: with height 48, luma rows 36 to 47 match chroma rows
            // 18 to 23. Without this the fill colour would tint the black and white cells.
            for (int y = top / 2; y < spec.height / 2; ++y)
                for (int x = 0; x < spec.width / 2; ++x) {
                    frame->data[1][y * frame->linesize[1] + x] = 128;
                    frame->data[2][y * frame->linesize[2] + x] = 128;
                }
        }
        frame->pts = i;
        rc = ff().avcodec_send_frame(enc.get(), frame.get());
        if (rc < 0) return base::Error("encoding failed: " + avError(rc));
        // Draining after each frame makes room in the encoder, so the next avcodec_send_frame is
        // not turned away for unread output.
        if (auto s = drain(); !s) return s;
    }
    // A null frame tells the encoder that the input has ended, and it then releases the packets it
    // was holding back. They must be written before the trailer, which completes the MP4's index.
    ff().avcodec_send_frame(enc.get(), nullptr);
    if (auto s = drain(); !s) return s;
    rc = ff().av_write_trailer(out.get());
    if (rc < 0) return base::Error("cannot finish the MP4: " + avError(rc));
    return {};
}

int readTestVideoIndex(const gfx::Image& frame) {
    const gfx::Size size = frame.pixelSize();
    const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
    if (w < 16 || h < 8) return -1;
    int index = 0;
    // The middle of the bottom quarter, away from its edges, where scaling and compression blur
    // the mark: row 42 of 48, with the band at 36 to 47.
    const int y = h - h / 8;
    for (int cell = 0; cell < 8; ++cell) {
        // Samples the centre of each cell, for width 64 at x = 4, 12 and so on to 60. The
        // positions are proportions of the size, so a scaled frame can be read too.
        const gfx::RGBA8 p = frame.pixelAt((2 * cell + 1) * w / 16, y);
        const int level = (p.r + p.g + p.b) / 3;
        // Levels between the two thresholds are neither black nor white. The default fill averages
        // (40 + 90 + 220) / 3 = 116, so an unmarked frame in that colour gives -1.
        if (level > 96 && level < 160) return -1;   // not a mark
        // The leftmost cell is read first and ends up as the highest bit, matching the order in
        // which writeTestVideo draws them.
        index = index * 2 + (level >= 160 ? 1 : 0);
    }
    return index;
}

}  // namespace testing

}  // namespace photos
