/*
 * Reads the facts of a video file once and turns them into exact rational times. Opening a file
 * copies the size, rotation, time base, duration and frame rate of its video track into an asset,
 * which is then handed out as const. A composition is derived from that asset alone, without
 * touching the file again. Times are compared as fractions, so different timescales mix without
 * rounding.
 */
#include "platform/media/video_asset.h"

#include <cmath>
#include <limits>

#include "platform/photos/video_internal.h"

namespace media {

using namespace photos::internal;

Time Time::withSeconds(double seconds, std::int32_t preferredTimescale) {
    if (preferredTimescale <= 0 || !std::isfinite(seconds)) return invalid();
    const double units = std::round(seconds * double(preferredTimescale));
    // The bound sits just under 2^63 (about 9.22e18), so the cast below cannot overflow; a product
    // that grew to infinity fails here too.
    if (!(std::fabs(units) < 9.2e18)) return invalid();
    return Time{static_cast<std::int64_t>(units), preferredTimescale};
}

double Time::seconds() const {
    if (!isValid()) return std::numeric_limits<double>::quiet_NaN();
    return double(value) / double(timescale);
}

int compare(const Time& a, const Time& b) {
    // Two invalid times give 0 and so compare equal.
    if (!a.isValid() || !b.isValid()) return int(a.isValid()) - int(b.isValid());
    // a.value / a.timescale against b.value / b.timescale, exactly in 128 bits.
    const __int128 l = static_cast<__int128>(a.value) * b.timescale;
    // Both timescales are positive here, so cross-multiplying keeps the order: 1001/30000 and
    // 2002/60000 both give 60060000.
    const __int128 r = static_cast<__int128>(b.value) * a.timescale;
    return l < r ? -1 : (l > r ? 1 : 0);
}

gfx::Size VideoAsset::presentationSize() const {
    if (rotation_ == 90 || rotation_ == 270) return {naturalSize_.height, naturalSize_.width};
    return naturalSize_;
}

base::Result<std::shared_ptr<const VideoAsset>> VideoAsset::assetWithURL(const std::string& path) {
    auto opened = openVideo(path, 10.0);
    if (!opened) return base::Error(opened.error());
    const AVFormatContext* f = opened->format.get();
    const AVStream* st = f->streams[opened->stream];
    auto asset = std::make_shared<VideoAsset>();
    asset->path_ = path;
    asset->naturalSize_ = {double(st->codecpar->width), double(st->codecpar->height)};
    asset->rotation_ = clockwiseRotation(st);
    // Time stores only a denominator, so a time base such as 2/25 can't be used directly and
    // microseconds stand in.
    asset->trackTimescale_ = st->time_base.num > 0 && st->time_base.den > 0 && st->time_base.num == 1
                                 ? st->time_base.den
                                 : 1000000;
    // The stream's own duration in its time base when it has one, else the container's.
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0 && st->time_base.num == 1 && st->time_base.den > 0)
        asset->duration_ = Time::make(st->duration, st->time_base.den);
    else
        asset->duration_ = Time::withSeconds(durationSeconds(f, st), 600);
    const AVRational rate = st->avg_frame_rate;
    if (rate.num > 0 && rate.den > 0 && rate.num <= std::numeric_limits<std::int32_t>::max()) {
        asset->rateNum_ = rate.num;
        asset->rateDen_ = rate.den;
        asset->nominalFrameRate_ = static_cast<float>(double(rate.num) / rate.den);
    }
    return std::shared_ptr<const VideoAsset>(std::move(asset));
}

VideoComposition VideoComposition::videoCompositionWithPropertiesOfAsset(const VideoAsset& asset) {
    VideoComposition c;
    // The rate is inverted, so its numerator becomes the timescale and must be above 0.
    if (asset.frameRateNumerator() > 0 && asset.frameRateDenominator() > 0)
        c.frameDuration = Time::make(asset.frameRateDenominator(), asset.frameRateNumerator());
    else
        c.frameDuration = Time::make(1, asset.trackTimescale());
    c.renderSize = asset.presentationSize();
    return c;
}

}  // namespace media
