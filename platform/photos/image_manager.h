#pragma once
// Pictures, image data, videos and live photos of library assets.
//
//   photos::ImageRequestOptions o;
//   o.deliveryMode = photos::ImageRequestDeliveryMode::HighQualityFormat;
//   photos::ImageManager::defaultManager().requestImage(asset, {1080, 1080}, photos::ImageContentMode::AspectFill, o,
//       [](const gfx::ImagePtr& image, const base::Value& info) { ... });
//
// Sizes. The target size is in pixels. Every picture comes back upright (orientation Up, scale 1),
// never larger than the original, and uncropped:
//   - aspect fill: the smallest picture that covers the target: the side that binds is exactly the
//     target's, the other one at least the target's (4032 x 3024 for 1080 x 1080 gives 1440 x 1080;
//     for 2000 x 100 it gives 2000 x 1500). The caller crops.
//   - aspect fit: the largest picture that fits inside the target (4032 x 3024 for 1080 x 1080 gives
//     1080 x 810).
// The longest side L is rounded (up for fill, down for fit) and the other side is the original's
// times L / longest, rounded to the nearest pixel. A target with no positive side (for example
// kImageManagerMaximumSize) asks for the full size; a target with one positive side constrains
// that side only. The resize modes give the same sizes: reduced-size decoding makes an exact size
// as cheap as an approximate one.
//
// Decoding. Pictures are decoded at reduced size (JPEG scaled decoding, HEIF thumbnails) and never
// decoded whole and then shrunk; videos give their poster frame (their first picture, at their
// display rotation). The file is looked up again in the index for every request, so an asset
// whose file has been renamed or removed behind the library's back, or whose file is corrupt,
// completes with no picture and "PHImageErrorKey" in its info.
//
// Threads. A synchronous request runs on the calling thread and has called its handler (once, with
// the final result) before it returns. Asynchronous results arrive on the image manager's own
// queue, a concurrent queue named "photos.images" (never the main queue); callers hop to main
// before touching views. The handlers of one request are called one after the other, never at the
// same time; handlers of different requests may run at the same time.
//
// Delivery. HighQualityFormat calls the handler once with the final picture. Opportunistic (the
// default) first delivers a small degraded picture ("PHImageResultIsDegradedKey" true) when the
// final one is large (a longest side over 256 pixels) and the file decodes at reduced size
// cheaply (JPEG, HEIF, WebP), then the final picture; synchronous requests deliver the final picture
// only. FastFormat calls the handler once, with the final picture.
//
// Sharing. Without a cache, requests for the same picture of the same file version at the same
// result size that overlap in time share one decode: a request that finds one running waits for
// it instead of decoding again (it decodes on its own when that one fails or is cancelled).
//
// Deferral. While a token of deferAsyncRequests() lives, asynchronous requests (of every manager)
// that have not started yet wait without holding a thread, and start in their order when the last
// token goes. Running and synchronous requests are not affected. For work that needs the CPU at
// once, such as an export, over pictures that only update the screen.
//
// Cancellation. cancelImageRequest() before the final result: the handler is called exactly once
// more, with no picture and "PHImageCancelledKey" true (on the queue, or on the synchronous
// caller's thread), and never with a picture afterwards; after the final result it does nothing.
//
// Info dictionary keys (base::Value dictionary; absent keys are false / none):
//   "PHImageResultIsDegradedKey" bool, "PHImageCancelledKey" bool, "PHImageErrorKey" text (why no
//   picture came), "PHImageFileURLKey" text (the absolute path of the asset's file),
//   "PHImageResultRequestIDKey" integer, "PHImageResultIsInCloudKey" false.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/value.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/photos/asset.h"

namespace photos {

class PhotoLibrary;

using ImageRequestID = std::int32_t;
constexpr ImageRequestID kInvalidImageRequestID = 0;

// The full size, whatever the asset's.
inline constexpr gfx::Size kImageManagerMaximumSize{-1, -1};

enum class ImageContentMode : int { AspectFit = 0, AspectFill = 1, Default = 0 };

enum class ImageRequestDeliveryMode : int { Opportunistic = 0, HighQualityFormat = 1, FastFormat = 2 };
enum class ImageRequestResizeMode : int { None = 0, Fast = 1, Exact = 2 };
enum class ImageRequestVersion : int { Current = 0, Unadjusted = 1, Original = 2 };

// Info keys.
inline constexpr const char* kImageResultIsDegradedKey = "PHImageResultIsDegradedKey";
inline constexpr const char* kImageCancelledKey = "PHImageCancelledKey";
inline constexpr const char* kImageErrorKey = "PHImageErrorKey";
inline constexpr const char* kImageFileURLKey = "PHImageFileURLKey";
inline constexpr const char* kImageResultRequestIDKey = "PHImageResultRequestIDKey";
inline constexpr const char* kImageResultIsInCloudKey = "PHImageResultIsInCloudKey";

// Download progress for pictures kept elsewhere (0..1); set *stop to give up. The library's files
// are all local, so it is never called; it is kept for callers written against it.
using ImageProgressHandler = std::function<void(double progress, const std::string& error, bool* stop,
                                                const base::Value& info)>;

struct ImageRequestOptions {
    ImageRequestDeliveryMode deliveryMode = ImageRequestDeliveryMode::Opportunistic;
    ImageRequestResizeMode resizeMode = ImageRequestResizeMode::Fast;
    ImageRequestVersion version = ImageRequestVersion::Current;   // the library keeps no edits
    bool synchronous = false;
    bool networkAccessAllowed = false;                            // every file is local
    ImageProgressHandler progressHandler;
};

struct VideoRequestOptions {
    ImageRequestVersion version = ImageRequestVersion::Current;
    bool networkAccessAllowed = false;
    ImageProgressHandler progressHandler;
};

struct LivePhotoRequestOptions {
    ImageRequestDeliveryMode deliveryMode = ImageRequestDeliveryMode::Opportunistic;
    ImageRequestVersion version = ImageRequestVersion::Current;
    bool networkAccessAllowed = false;
    ImageProgressHandler progressHandler;
};

// A live photo: its still picture (at the requested size) and its video file.
struct LivePhoto {
    gfx::ImagePtr image;
    std::string videoPath;
    gfx::Size size() const { return image ? image->pixelSize() : gfx::Size{}; }
};
using LivePhotoPtr = std::shared_ptr<const LivePhoto>;

using ImageResultHandler = std::function<void(const gfx::ImagePtr& image, const base::Value& info)>;
// data empty: no data (the reason is in info); orientation in EXIF numbering (1..8).
using ImageDataResultHandler = std::function<void(const base::Value::Data& data, const std::string& dataUTI,
                                                  int orientation, const base::Value& info)>;
// path empty: no video (the reason is in info).
using VideoResultHandler = std::function<void(const std::string& path, const base::Value& info)>;
using LivePhotoResultHandler = std::function<void(const LivePhotoPtr& livePhoto, const base::Value& info)>;

// The size requestImage delivers for an asset whose oriented size is sourceSize (see the header's
// comment); {0, 0} when sourceSize is empty.
gfx::Size imageResultSize(gfx::Size sourceSize, gfx::Size targetSize, ImageContentMode contentMode);

// The uniform type identifier of a picture or video file, from its content where it can tell
// ("public.jpeg", "public.png", "public.heic", "public.heif", "org.webmproject.webp",
// "com.compuserve.gif", "public.mpeg-4", "com.apple.quicktime-movie"), else from its extension
// (also "public.tiff", "com.microsoft.bmp", "public.avif"); empty when unknown.
std::string uniformTypeIdentifierForFile(const std::string& path, const base::Value::Data* firstBytes = nullptr);

class ImageManager {
public:
    // The process-wide manager over PhotoLibrary::shared() (created once, thread-safe). It keeps no
    // cache; CachingImageManager does.
    static ImageManager& defaultManager();

    // A manager over `library` (PhotoLibrary::shared() when null).
    explicit ImageManager(PhotoLibrary* library = nullptr);
    virtual ~ImageManager();
    ImageManager(const ImageManager&) = delete;
    ImageManager& operator=(const ImageManager&) = delete;

    ImageRequestID requestImage(const Asset& asset, gfx::Size targetSize, ImageContentMode contentMode,
                                const ImageRequestOptions& options, ImageResultHandler resultHandler);

    // The asset's original bytes, their type and EXIF orientation. For a video: its poster frame at
    // full size, encoded as JPEG ("public.jpeg", orientation 1), so that video cells always have a
    // picture. The delivery mode is ignored (one result); synchronous as for requestImage.
    ImageRequestID requestImageDataAndOrientation(const Asset& asset, const ImageRequestOptions& options,
                                                  ImageDataResultHandler resultHandler);

    // The video's file (the asset's file for a video; nothing for other assets: empty path and an
    // error). Always asynchronous, on the manager's queue.
    ImageRequestID requestVideo(const Asset& asset, const VideoRequestOptions& options, VideoResultHandler resultHandler);

    // The live photo of an asset with the live-photo subtype: its still at the target size (as
    // requestImage) and its paired video. Other assets, or a live photo whose video has gone: no
    // live photo and an error. Asynchronous; opportunistic delivery may give a degraded still first.
    ImageRequestID requestLivePhoto(const Asset& asset, gfx::Size targetSize, ImageContentMode contentMode,
                                    const LivePhotoRequestOptions& options, LivePhotoResultHandler resultHandler);

    // Cancels a request of any of the kinds above (see the header's comment). Unknown or finished
    // ids are ignored. Any thread.
    void cancelImageRequest(ImageRequestID requestID);

    // Holds back the asynchronous requests that have not started while the token lives (see the
    // header's comment). Any thread.
    [[nodiscard]] static std::shared_ptr<const void> deferAsyncRequests();
    // Asynchronous requests held back now (for tests).
    static std::size_t deferredRequestCount();

    struct Impl;

protected:
    std::shared_ptr<Impl> impl_;
};

}  // namespace photos
