#include "platform/media/image_generator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/base/dispatch.h"
#include "platform/photos/video_internal.h"

namespace media {

using namespace photos::internal;

namespace {

std::atomic<int> gPeakFramesHeld{0};
std::atomic<std::int64_t> gFramesDecoded{0};

void notePeak(int held) {
    int seen = gPeakFramesHeld.load();
    while (held > seen && !gPeakFramesHeld.compare_exchange_weak(seen, held)) {
    }
}

// One decoder walking a video stream for a batch of times. It keeps the frame shown at the last
// answered time (`held`) and the frame after it (`ahead`), so a later time in the same stretch
// needs no decoding at all and a time further on decodes forward from there.
class FrameWalker {
public:
    base::Status open(const std::string& path) {
        // No overall deadline for a batch: a long video's strip takes as long as it takes.
        auto opened = openVideo(path, 24 * 3600.0);
        if (!opened) return base::Error(opened.error());
        video_ = std::move(*opened);
        st_ = video_.format->streams[video_.stream];
        const AVCodec* codec = ff().avcodec_find_decoder(st_->codecpar->codec_id);
        if (!codec) return base::Error(path + ": no decoder for the video's codec");
        ctx_.reset(ff().avcodec_alloc_context3(codec));
        pkt_.reset(ff().av_packet_alloc());
        held_.reset(ff().av_frame_alloc());
        ahead_.reset(ff().av_frame_alloc());
        if (!ctx_ || !pkt_ || !held_ || !ahead_) return base::Error("out of memory decoding " + path);
        int rc = ff().avcodec_parameters_to_context(ctx_.get(), st_->codecpar);
        if (rc < 0) return base::Error(path + ": " + avError(rc));
        // Two threads fewer than FFmpeg's own choice (a core more than there are, at most 16):
        // each holds a picture and the decoder's tables, about 28 MB for 4K, which keeps a batch
        // within the memory of FFmpeg's own tool while the answers' pictures are converted on a
        // thread of their own beside the decoding (one more decoded frame held).
        ctx_->thread_count = std::max(1, std::min(base::availableCPUCount() + 1, 16) - 2);
        ctx_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        rc = ff().avcodec_open2(ctx_.get(), codec, nullptr);
        if (rc < 0) return base::Error(path + ": cannot open the decoder: " + avError(rc));
        start_ = st_->start_time != AV_NOPTS_VALUE ? st_->start_time : 0;
        path_ = path;
        return {};
    }

    AVRational timeBase() const { return st_->time_base; }
    // Frames referred to while their pictures are converted elsewhere, counted with this walker's.
    void setFramesConverting(int n) {
        converting_ = n;
        noteHeld();
    }
    std::int64_t startTime() const { return start_; }

    // The frame whose display interval holds `t` (stream units): the last frame at or before it,
    // the last frame of all past the end, the first before the start.
    base::Result<const AVFrame*> frameAt(std::int64_t t) {
        target_ = t;
        bool forward = hasHeld_ && pts(held_.get()) <= t;
        if (forward && !(hasAhead_ && pts(ahead_.get()) > t)) {
            // A key frame past the held frame and shown by the time: seeking there is cheaper. The
            // index holds decoding times; a key frame is shown up to the largest reordering delay
            // seen later, and one shown after the time would send the seek back a whole group.
            const std::int64_t key = keyFrameAtOrBefore(t);
            if (key != AV_NOPTS_VALUE && key > pts(held_.get()) && key <= earlier(t, maxReorder_)) forward = false;
        }
        if (!forward) {
            if (auto s = seekFor(t); !s) return base::Error(s.error());
        }
        for (;;) {
            if (!hasAhead_ && !atEnd_) {
                auto got = decodeInto(ahead_.get());
                if (!got) return base::Error(got.error());
                hasAhead_ = *got;
                if (!hasAhead_) atEnd_ = true;
                noteHeld();
            }
            if (!hasAhead_ || pts(ahead_.get()) > t) break;
            ff().av_frame_unref(held_.get());
            ff().av_frame_move_ref(held_.get(), ahead_.get());
            hasAhead_ = false;
        }
        return static_cast<const AVFrame*>(held_.get());
    }

    static std::int64_t pts(const AVFrame* f) {
        return f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    }

private:
    // `t - d` for d >= 0, held at the smallest time.
    static std::int64_t earlier(std::int64_t t, std::int64_t d) {
        return t >= std::numeric_limits<std::int64_t>::min() + d ? t - d : std::numeric_limits<std::int64_t>::min();
    }

    void noteHeld() { notePeak(int(hasHeld_) + int(hasAhead_) + converting_); }

    std::int64_t keyFrameAtOrBefore(std::int64_t t) const {
        const int i = ff().av_index_search_timestamp(st_, t, AVSEEK_FLAG_BACKWARD);
        if (i < 0) return AV_NOPTS_VALUE;
        const AVIndexEntry* e = ff().avformat_index_get_entry(st_, i);
        return e ? e->timestamp : AV_NOPTS_VALUE;
    }

    // Seeks to the key frame before `t` and decodes the first frame shown from there. With
    // reordered frames a key frame can be stored before `t` yet shown after it; then the key frame
    // before that one is taken.
    base::Status seekFor(std::int64_t t) {
        std::int64_t target = earlier(t, maxReorder_);
        for (int attempt = 0; attempt < 64; ++attempt) {
            int rc = ff().av_seek_frame(video_.format.get(), video_.stream, target, AVSEEK_FLAG_BACKWARD);
            if (rc < 0) rc = ff().av_seek_frame(video_.format.get(), video_.stream, target, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
            if (rc < 0) return base::Error(path_ + ": cannot seek: " + avError(rc));
            ff().avcodec_flush_buffers(ctx_.get());
            ff().av_frame_unref(held_.get());
            ff().av_frame_unref(ahead_.get());
            hasHeld_ = hasAhead_ = atEnd_ = inputDone_ = false;
            latestSent_ = AV_NOPTS_VALUE;
            auto got = decodeInto(held_.get());
            if (!got) return base::Error(got.error());
            if (!*got) return base::Error(path_ + ": no picture at the requested time");
            hasHeld_ = true;
            noteHeld();
            const std::int64_t first = pts(held_.get());
            if (first <= t) return {};
            // Shown after the time: step back past this key frame, unless it begins the stream.
            const std::int64_t key = keyFrameAtOrBefore(std::min(target, first) - 1);
            if (key == AV_NOPTS_VALUE || key >= target) return {};
            target = key;
        }
        return {};
    }

    // The next frame in display order: true when one came, false at the end.
    base::Result<bool> decodeInto(AVFrame* out) {
        for (;;) {
            const int rc = ff().avcodec_receive_frame(ctx_.get(), out);
            if (rc == 0) {
                gFramesDecoded.fetch_add(1, std::memory_order_relaxed);
                return true;
            }
            if (rc == AVERROR_EOF) return false;
            if (rc != AVERROR(EAGAIN)) {
                if (inputDone_) return false;
                // A damaged frame: go on with the next packet.
            }
            if (inputDone_) return false;
            const int r = ff().av_read_frame(video_.format.get(), pkt_.get());
            if (r < 0) {
                ff().avcodec_send_packet(ctx_.get(), nullptr);
                inputDone_ = true;
                continue;
            }
            if (pkt_->stream_index == video_.stream) send(pkt_.get());
            ff().av_packet_unref(pkt_.get());
        }
    }

    // Hands one packet to the decoder. A frame no other frame refers to is left undecoded when a
    // frame sent before it is shown after it and still by the time asked: that one (or a later
    // one) is the answer, so this frame can answer neither this time nor a later one.
    void send(const AVPacket* packet) {
        const std::int64_t p = packet->pts;
        std::int64_t reorder = 0;
        if (p != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE && !__builtin_sub_overflow(p, packet->dts, &reorder))
            maxReorder_ = std::max(maxReorder_, reorder);
        const bool passed = p != AV_NOPTS_VALUE && latestSent_ != AV_NOPTS_VALUE && p < latestSent_ && latestSent_ <= target_;
        ctx_->skip_frame = passed ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        if (p != AV_NOPTS_VALUE && (latestSent_ == AV_NOPTS_VALUE || p > latestSent_)) latestSent_ = p;
        ff().avcodec_send_packet(ctx_.get(), packet);
    }

    std::string path_;
    OpenedVideo video_;
    AVStream* st_ = nullptr;
    CodecPtr ctx_;
    PacketPtr pkt_;
    FramePtr held_, ahead_;
    bool hasHeld_ = false, hasAhead_ = false, atEnd_ = false, inputDone_ = false;
    int converting_ = 0;
    std::int64_t start_ = 0;
    std::int64_t target_ = 0;                     // the time being answered
    std::int64_t latestSent_ = AV_NOPTS_VALUE;    // the latest display time sent since the last seek
    std::int64_t maxReorder_ = 0;                 // the largest display-minus-decoding time seen
};

// The stored picture size for a frame of `asset` within `maximum` (after the turn when it is
// applied), never enlarged.
void fittedSize(const VideoAsset& asset, bool turn, gfx::Size maximum, int& w, int& h) {
    const bool quarter = turn && (asset.rotationDegrees() == 90 || asset.rotationDegrees() == 270);
    double sw = asset.naturalSize().width, sh = asset.naturalSize().height;
    if (quarter) std::swap(sw, sh);
    double scale = 1;
    if (maximum.width > 0 && sw > maximum.width) scale = std::min(scale, maximum.width / sw);
    if (maximum.height > 0 && sh > maximum.height) scale = std::min(scale, maximum.height / sh);
    int ow = std::max(1, static_cast<int>(std::lround(sw * scale)));
    int oh = std::max(1, static_cast<int>(std::lround(sh * scale)));
    if (quarter) std::swap(ow, oh);
    w = ow;
    h = oh;
}

base::Result<gfx::ImagePtr> pictureOf(const AVFrame* frame, const VideoAsset& asset, bool turn, gfx::Size maximum) {
    int w = 0, h = 0;
    fittedSize(asset, turn, maximum, w, h);
    auto bitmap = convertFrame(frame, w, h);
    if (!bitmap) return base::Error(bitmap.error());
    gfx::ImagePtr image = gfx::Image::make(*bitmap);
    if (image && turn && asset.rotationDegrees() != 0)
        image = gfx::Image::make(*bitmap, 1.0, orientationForClockwise(asset.rotationDegrees()))->upright();
    if (!image) return base::Error("out of memory for the picture");
    return image;
}

// A requested time in the stream's units, rounded down: the frame shown at it starts at or before.
std::int64_t streamUnits(Time t, AVRational tb, std::int64_t start) {
    return ff().av_rescale_q_rnd(t.value, AVRational{1, t.timescale}, tb,
                                 static_cast<AVRounding>(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX)) + start;
}

}  // namespace

struct AssetImageGenerator::Shared {
    std::atomic<std::uint64_t> cancelled{0};
    std::shared_ptr<base::DispatchQueue> queue = base::DispatchQueue::serial("media.asset-image-generator");
};

AssetImageGenerator::AssetImageGenerator(std::shared_ptr<const VideoAsset> asset)
    : asset_(std::move(asset)), shared_(std::make_shared<Shared>()) {}

AssetImageGenerator::~AssetImageGenerator() { cancelAllImageGeneration(); }

base::Result<gfx::ImagePtr> AssetImageGenerator::copyCGImageAtTime(Time requestedTime, Time* actualTime) const {
    if (!asset_) return base::Error("no video");
    if (!requestedTime.isValid()) return base::Error("the time is not valid");
    FrameWalker walker;
    if (auto s = walker.open(asset_->path()); !s) return base::Error(s.error());
    auto frame = walker.frameAt(streamUnits(requestedTime, walker.timeBase(), walker.startTime()));
    if (!frame) return base::Error(frame.error());
    if (actualTime)
        *actualTime = Time::make(FrameWalker::pts(*frame) - walker.startTime(), walker.timeBase().den);
    return pictureOf(*frame, *asset_, appliesPreferredTrackTransform, maximumSize);
}

void AssetImageGenerator::generateImagesAsynchronously(std::vector<Time> requestedTimes, CompletionHandler handler) {
    if (!handler) return;
    std::shared_ptr<Shared> shared = shared_;
    const std::uint64_t generation = shared->cancelled.load();
    shared->queue->async([shared, generation, asset = asset_, turn = appliesPreferredTrackTransform,
                          maximum = maximumSize, times = std::move(requestedTimes), handler = std::move(handler)] {
        FrameWalker walker;
        base::Status opened = asset ? walker.open(asset->path()) : base::Status(base::Error("no video"));
        // The picture of one answer is converted on a thread of its own while the walker decodes
        // towards the next time; it is handed over here, in order, before the next answer.
        struct Converting {
            Time requested, actual;
            std::future<base::Result<gfx::ImagePtr>> picture;
        };
        std::optional<Converting> converting;
        auto answerConverted = [&] {
            if (!converting) return;
            base::Result<gfx::ImagePtr> picture = converting->picture.get();
            const Converting c = std::move(*converting);
            converting.reset();
            walker.setFramesConverting(0);
            if (shared->cancelled.load() != generation)
                handler(c.requested, nullptr, Time::invalid(), ImageGeneratorResult::Cancelled, "cancelled");
            else if (!picture)
                handler(c.requested, nullptr, c.actual, ImageGeneratorResult::Failed, picture.error());
            else
                handler(c.requested, *picture, c.actual, ImageGeneratorResult::Succeeded, std::string());
        };
        for (const Time& t : times) {
            if (shared->cancelled.load() != generation) {
                answerConverted();
                handler(t, nullptr, Time::invalid(), ImageGeneratorResult::Cancelled, "cancelled");
                continue;
            }
            if (!opened) {
                handler(t, nullptr, Time::invalid(), ImageGeneratorResult::Failed, opened.error());
                continue;
            }
            if (!t.isValid()) {
                answerConverted();
                handler(t, nullptr, Time::invalid(), ImageGeneratorResult::Failed, "the time is not valid");
                continue;
            }
            auto frame = walker.frameAt(streamUnits(t, walker.timeBase(), walker.startTime()));
            if (!frame) {
                answerConverted();
                handler(t, nullptr, Time::invalid(), ImageGeneratorResult::Failed, frame.error());
                continue;
            }
            const Time actual = Time::make(FrameWalker::pts(*frame) - walker.startTime(), walker.timeBase().den);
            // The converter's own reference to the decoded picture (no pixels are copied).
            std::shared_ptr<AVFrame> ref(ff().av_frame_alloc(), [](AVFrame* f) { ff().av_frame_free(&f); });
            if (!ref || ff().av_frame_ref(ref.get(), *frame) < 0) {
                answerConverted();
                handler(t, nullptr, actual, ImageGeneratorResult::Failed, "out of memory for the picture");
                continue;
            }
            answerConverted();
            walker.setFramesConverting(1);
            converting = Converting{t, actual, std::async(std::launch::async, [ref, asset, turn, maximum] {
                                        return pictureOf(ref.get(), *asset, turn, maximum);
                                    })};
        }
        answerConverted();
    });
}

void AssetImageGenerator::cancelAllImageGeneration() { shared_->cancelled.fetch_add(1); }

namespace testing {
int peakFramesHeld() { return gPeakFramesHeld.load(); }
void resetPeakFramesHeld() { gPeakFramesHeld.store(0); }
std::int64_t framesDecoded() { return gFramesDecoded.load(); }
}  // namespace testing

}  // namespace media
