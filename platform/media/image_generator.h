#pragma once
// Still pictures of a video at exact times.
//
// A time is answered with the frame whose display interval holds it (the last frame for a time at
// or past the end, the first for a time before it): the tolerances are always zero. Pictures are
// the encoded pixels (a stored pixel aspect is ignored), turned upright when the track's transform
// is applied, and fitted inside `maximumSize` after that turn, never enlarged.
//
// A batch of times runs on the high-priority global queue with one decoder: it decodes forward
// while the next time comes before the next key frame shown by then and seeks otherwise, leaves
// undecoded the frames nothing refers to that a later frame already sent replaces, and converts
// only the frames it answers, straight to their size, each on a thread of its own while the decoder
// goes on towards the next time. It holds at most three decoded frames besides the decoder's own
// (the two around the time and the one being converted). The handler is called on that queue, once per requested time, in the order given,
// one call at a time. A running batch counts as pending work for MainLoop::runUntilIdle.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/gfx/image.h"
#include "platform/media/video_asset.h"

namespace media {

enum class ImageGeneratorResult { Succeeded, Failed, Cancelled };

class AssetImageGenerator {
public:
    using CompletionHandler = std::function<void(Time requestedTime, gfx::ImagePtr image, Time actualTime,
                                                 ImageGeneratorResult result, const std::string& error)>;

    explicit AssetImageGenerator(std::shared_ptr<const VideoAsset> asset);
    ~AssetImageGenerator();
    AssetImageGenerator(const AssetImageGenerator&) = delete;
    AssetImageGenerator& operator=(const AssetImageGenerator&) = delete;

    static std::shared_ptr<AssetImageGenerator> assetImageGeneratorWithAsset(std::shared_ptr<const VideoAsset> asset) {
        return std::make_shared<AssetImageGenerator>(std::move(asset));
    }

    const std::shared_ptr<const VideoAsset>& asset() const { return asset_; }

    // Turn pictures upright by the track's rotation (off: as stored).
    bool appliesPreferredTrackTransform = false;
    // The largest picture size; a zero width or height leaves that side free. Read when a batch or
    // a single copy starts.
    gfx::Size maximumSize;

    // One picture, decoded on the calling thread.
    base::Result<gfx::ImagePtr> copyCGImageAtTime(Time requestedTime, Time* actualTime = nullptr) const;

    // Answers every time through `handler` (see above). Times that are invalid fail alone.
    void generateImagesAsynchronously(std::vector<Time> requestedTimes, CompletionHandler handler);
    // Ends every running batch at its next frame: the times it has not answered yet are answered
    // Cancelled, in order.
    void cancelAllImageGeneration();

private:
    struct Shared;
    std::shared_ptr<const VideoAsset> asset_;
    std::shared_ptr<Shared> shared_;
};

namespace testing {
// The most decoded frames one batch has held at once since the process started (for tests of the
// bound), and a reset.
int peakFramesHeld();
void resetPeakFramesHeld();
// The frames the decoders have put out since the process started (frames left undecoded are not
// counted).
std::int64_t framesDecoded();
}  // namespace testing

}  // namespace media
