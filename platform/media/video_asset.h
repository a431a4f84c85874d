#pragma once
// Video files as the media layer reads them: rational times, the facts of a video track, and the
// composition whose frame duration steps through it.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/result.h"
#include "platform/gfx/geometry.h"

namespace media {

// A time as a count of units of 1 / timescale seconds. A time with a timescale of 0 is invalid.
struct Time {
    std::int64_t value = 0;
    std::int32_t timescale = 0;

    static Time make(std::int64_t value, std::int32_t timescale) { return Time{value, timescale}; }
    // The nearest whole number of units (halves away from zero); invalid for a timescale <= 0 or a
    // time that is not finite.
    static Time withSeconds(double seconds, std::int32_t preferredTimescale);
    static Time zero() { return Time{0, 1}; }
    static Time invalid() { return Time{}; }

    bool isValid() const { return timescale > 0; }
    // Seconds; NaN for an invalid time.
    double seconds() const;
    // Exact comparison of two valid times (an invalid time sorts before every valid one).
    friend int compare(const Time& a, const Time& b);
    friend bool operator==(const Time& a, const Time& b) { return compare(a, b) == 0; }
    friend bool operator<(const Time& a, const Time& b) { return compare(a, b) < 0; }
};

// A local video file with a video track. Only MP4 and QuickTime files are read.
class VideoAsset {
public:
    // The asset, or why the file is not a readable video (missing, not a video, no video track,
    // pictures over the size caps).
    static base::Result<std::shared_ptr<const VideoAsset>> assetWithURL(const std::string& path);

    const std::string& path() const { return path_; }
    Time duration() const { return duration_; }
    // The encoded picture size (before rotation; pixel aspect ignored).
    gfx::Size naturalSize() const { return naturalSize_; }
    // The size as shown: naturalSize with the sides swapped for a quarter turn.
    gfx::Size presentationSize() const;
    // The clockwise turn a player applies (0, 90, 180 or 270).
    int rotationDegrees() const { return rotation_; }
    // The track's nominal frames per second (its average rate), 0 when it names none.
    float nominalFrameRate() const { return nominalFrameRate_; }
    // The nominal rate as a fraction (num / den frames per second); 0 / 0 when none.
    std::int32_t frameRateNumerator() const { return rateNum_; }
    std::int32_t frameRateDenominator() const { return rateDen_; }
    // The track's own time base: timescale units per second (always at least 1).
    std::int32_t trackTimescale() const { return trackTimescale_; }

private:
    std::string path_;
    Time duration_;
    gfx::Size naturalSize_;
    int rotation_ = 0;
    float nominalFrameRate_ = 0;
    std::int32_t rateNum_ = 0, rateDen_ = 0;
    std::int32_t trackTimescale_ = 1;
};

// How a video is shown frame by frame: the frame duration and the shown size.
struct VideoComposition {
    // One frame's duration in the frame rate's own timescale: 1/30 at 30 fps, 1001/30000 at 29.97.
    // Without a nominal rate, one unit of the track's time base. Its timescale is never 0.
    Time frameDuration;
    gfx::Size renderSize;

    static VideoComposition videoCompositionWithPropertiesOfAsset(const VideoAsset& asset);
};

}  // namespace media
