#pragma once
// The photo-library loader: the one place where an asset becomes something to draw: an upright
// picture of a requested pixel size, the original encoded data with its type, a video file, or a
// live photo. Every slot view, cell, sticker and template rendering that holds an asset loads it
// here, so the request options below decide quality and threading of all photo loading.
//
// Threads. Requests are made on the caller's thread. With `synchronous` the result has been
// delivered before the call returns (export renderings on background queues rely on that).
// Thumbnail, image-data and live-photo completions run where the library delivers them (its own
// queue, or the synchronous caller's thread): callers hop to the main queue before touching views.
// Video completions always run on the main queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/operation_queue.h"
#include "platform/base/value.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/photos/asset.h"
#include "platform/photos/image_manager.h"

namespace vl {

// Upright picture, the asset's file name, and its file address ("PHImageFileURLKey").
using ThumbImageHandler =
    std::function<void(const gfx::ImagePtr& image, const std::string& fileName, const std::string& fileURL)>;
// Encoded data (empty when unreadable), its uniform type identifier, the request's information.
using ImageDataHandler =
    std::function<void(const base::Value::Data& data, const std::string& dataUTI, const base::Value& info)>;
using LivePhotoHandler = std::function<void(const photos::LivePhotoPtr& livePhoto, const base::Value& info)>;
// The video's file (empty when there is none) and the request's information.
using VideoAssetHandler = std::function<void(const std::string& videoPath, const base::Value& info)>;

// A filter job's completion: the job key, the filtered image (or nil) and whether it succeeded;
// always on the main queue.
using FilterJobHandler = std::function<void(const std::string& key, const gfx::ImagePtr& image, bool success)>;

class ImageManager {
public:
    static ImageManager& sharedInstance();

    // An upright picture covering `size` pixels (aspect fill, uncropped), in one final delivery.
    // The completion is not called when no picture comes (nor after the request was cancelled).
    // `via` sends the request to another manager (a grid's caching manager); the answer is the
    // request's id, for cancelImageRequest with the same manager.
    photos::ImageRequestID getThumbImageFromPHAsset(const photos::Asset& asset, gfx::Size size, bool synchronous,
                                                    ThumbImageHandler complete, photos::ImageManager* via = nullptr);
    void cancelImageRequest(photos::ImageRequestID requestID, photos::ImageManager* via = nullptr);
    // The asset's original bytes; the completion is called also when there are none.
    void getOriginalFromAsset(const photos::Asset& asset, bool synchronous, ImageDataHandler complete);
    // Only for assets whose subtypes are exactly the live-photo subtype; others are ignored.
    void requestLivePhotoFromPHAsset(const photos::Asset& asset, gfx::Size size, LivePhotoHandler complete);
    // Only for videos; the completion runs on the main queue, also without a video.
    void requestVideoFromPHAsset(const photos::Asset& asset, VideoAssetHandler complete);

    // False for GIF files (by name), true otherwise.
    static bool isImageWithPHAsset(const photos::Asset& asset);
    // The file name before its first point; the export stamp when the asset has no name.
    static std::string fileNameWithAsset(const photos::Asset& asset);

    // The manager the requests go to (photos::ImageManager::defaultManager() unless set; tests and
    // benchmarks point it at a manager of their own library). Set it before any request.
    void setPhotoManager(photos::ImageManager* manager);

    // Filter jobs: the look of `filterType` on the asset's thumbnail (FilterHelper::filterWithAsset),
    // at most three at once. The job key is the asset's file name followed by the type's decimal
    // text ("IMG_0001.JPG6"); while a job of that key is pending a new call only replaces the
    // completion, so the one running job reports to the newest caller. Every report releases its
    // key. Call on the main thread; `save` is not read.
    void filterImageWithAsset(const photos::Asset& asset, std::int64_t filterType, gfx::Size targetSize, bool save,
                              FilterJobHandler completion);
    void addOperationWithAsset(const photos::Asset& asset, std::int64_t filterType, gfx::Size targetSize,
                               FilterJobHandler completion);
    static std::string filterJobKey(const photos::Asset& asset, std::int64_t filterType);
    base::OperationQueue& operationQueue() { return operationQueue_; }
    const std::shared_ptr<base::MapTable<std::string, FilterJobHandler>>& mapTable() const { return mapTable_; }

    // Tests: called with every thumbnail request (asset, pixel size, synchronous) before it is made,
    // on the requesting thread. An empty function removes the observer.
    using ThumbRequestObserver = std::function<void(const photos::Asset& asset, gfx::Size size, bool synchronous)>;
    void setThumbRequestObserver(ThumbRequestObserver observer);

private:
    ImageManager() = default;
    photos::ImageManager& photoManager();
    photos::ImageManager* manager_ = nullptr;
    std::shared_ptr<const ThumbRequestObserver> thumbObserver_;
    base::OperationQueue operationQueue_{3};
    std::shared_ptr<base::MapTable<std::string, FilterJobHandler>> mapTable_ =
        std::make_shared<base::MapTable<std::string, FilterJobHandler>>();
};

}  // namespace vl
