/*
 * Wraps the platform photo manager: each request sets its options here, and the library's answer
 * is adapted before it reaches the caller's completion. The rest runs filter jobs.
 * filterImageWithAsset looks up the job key in mapTable_ and either swaps the waiting completion
 * or has addOperationWithAsset queue a new operation. The operation's report returns to the main
 * queue, where the completion is taken out of the table and called. The table is used without a
 * lock here, which is why those calls belong on the main thread.
 */
#include "toolkit/image_manager.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>

#include "platform/base/dispatch.h"
#include "platform/photos/resource.h"
#include "toolkit/filter_operation.h"
#include "toolkit/image_category.h"
#include "toolkit/save_function.h"

namespace vl {

namespace {

// The asset's "filename" value, or the first resource's original name.
std::string assetFileName(const photos::Asset& asset) {
    // The resources are looked up only when the asset carries no name itself; with neither, the
    // result is empty.
    if (!asset.filename.empty()) return asset.filename;
    const auto resources = photos::AssetResource::assetResourcesForAsset(asset);
    return resources.empty() ? std::string() : resources.front().originalFilename;
}

}  // namespace

ImageManager& ImageManager::sharedInstance() {
    // Allocated once and not deleted, so callbacks that arrive during process exit still find it;
    // C++ makes the first initialisation thread-safe.
    static auto* manager = new ImageManager();
    return *manager;
}

// The pointer is borrowed, so the manager must outlive its use here. Null goes back to the
// default, since photoManager() chooses anew on each call.
void ImageManager::setPhotoManager(photos::ImageManager* manager) { manager_ = manager; }

photos::ImageManager& ImageManager::photoManager() {
    return manager_ ? *manager_ : photos::ImageManager::defaultManager();
}

photos::ImageRequestID ImageManager::getThumbImageFromPHAsset(const photos::Asset& asset, gfx::Size size,
                                                              bool synchronous, ThumbImageHandler complete,
                                                              photos::ImageManager* via) {
    // The loaded shared_ptr keeps the observer alive through the call, even if another thread
    // replaces it meanwhile.
    if (auto observer = std::atomic_load(&thumbObserver_)) (*observer)(asset, size, synchronous);
    photos::ImageRequestOptions options;
    // This mode gives the caller one final picture; a mode that sends a rough version first could
    // run the completion more than once.
    options.deliveryMode = photos::ImageRequestDeliveryMode::HighQualityFormat;
    options.synchronous = synchronous;
    options.networkAccessAllowed = true;
    // Resolved before the request, so the callback carries a ready string and needs no asset.
    std::string fileName = assetFileName(asset);
    return (via ? *via : photoManager()).requestImage(
        asset, size, photos::ImageContentMode::AspectFill, options,
        [fileName = std::move(fileName), complete = std::move(complete)](const gfx::ImagePtr& image,
                                                                          const base::Value& info) {
            gfx::ImagePtr upright = ImageCategory::fixOrientation(image);
            // No picture means no call at all, so a caller must not wait for the completion to
            // learn of a failure.
            if (!complete || !upright) return;
            const base::Value* url = info.find(photos::kImageFileURLKey);
            complete(upright, fileName, url ? url->stringValue() : std::string());
        });
}

void ImageManager::cancelImageRequest(photos::ImageRequestID requestID, photos::ImageManager* via) {
    // The invalid id is ignored, so a caller may pass one it never filled in.
    if (requestID != photos::kInvalidImageRequestID) (via ? *via : photoManager()).cancelImageRequest(requestID);
}

std::string ImageManager::filterJobKey(const photos::Asset& asset, std::int64_t filterType) {
    return asset.filename + std::to_string(filterType);
}

void ImageManager::filterImageWithAsset(const photos::Asset& asset, std::int64_t filterType, gfx::Size targetSize, bool,
                                        FilterJobHandler completion) {
    const std::string key = filterJobKey(asset, filterType);
    // The replaced completion is dropped without being called, and the pending job keeps the
    // target size it started with. Two quick calls for "IMG_0001.JPG6" run one operation, and only
    // the second caller hears of it.
    if (mapTable_->contains(key)) {
        mapTable_->setObject(std::move(completion), key);
        return;
    }
    addOperationWithAsset(asset, filterType, targetSize, std::move(completion));
}

void ImageManager::addOperationWithAsset(const photos::Asset& asset, std::int64_t filterType, gfx::Size targetSize,
                                         FilterJobHandler completion) {
    const std::string key = filterJobKey(asset, filterType);
    // Stored before the operation is queued, so that even a very fast report finds its completion.
    // Pending keys are not checked here; filterImageWithAsset does that first.
    mapTable_->setObject(std::move(completion), key);
    // The report holds the table weakly, so a late operation neither extends its life nor touches
    // it once it is gone.
    std::weak_ptr<base::MapTable<std::string, FilterJobHandler>> weakTable = mapTable_;
    auto op = FilterOperation::initWithAsset(
        asset, filterType, targetSize, [key, weakTable](const std::string&, const gfx::ImagePtr& image, bool success) {
            base::DispatchQueue::main().async([key, weakTable, image, success] {
                // The entry is removed before the handler runs, so a handler that asks for the
                // same key again starts a new job instead of joining the finished one.
                auto table = weakTable.lock();
                if (!table) return;
                // Every report releases its key, whatever file name it carried.
                if (auto handler = table->removeObjectForKey(key); handler && *handler) (*handler)(key, image, success);
            });
        });
    operationQueue_.addOperation(op);
}

void ImageManager::setThumbRequestObserver(ThumbRequestObserver observer) {
    // An empty function is stored as a null pointer, which lets the request path test the pointer
    // alone.
    std::atomic_store(&thumbObserver_, observer ? std::make_shared<const ThumbRequestObserver>(std::move(observer))
                                                : std::shared_ptr<const ThumbRequestObserver>());
}

void ImageManager::getOriginalFromAsset(const photos::Asset& asset, bool synchronous, ImageDataHandler complete) {
    photos::ImageRequestOptions options;
    options.synchronous = synchronous;
    options.networkAccessAllowed = true;
    // The orientation is not passed on: the bytes go out as delivered, not turned upright as
    // thumbnails are.
    photoManager().requestImageDataAndOrientation(
        asset, options,
        [complete = std::move(complete)](const base::Value::Data& data, const std::string& dataUTI, int /*orientation*/,
                                         const base::Value& info) {
            if (complete) complete(data, dataUTI, info);
        });
}

void ImageManager::requestLivePhotoFromPHAsset(const photos::Asset& asset, gfx::Size size, LivePhotoHandler complete) {
    // An exact comparison, not a bit test: a live photo that carries a further subtype is skipped
    // too, and its completion is not called.
    if (asset.mediaSubtypes != photos::MediaSubtypePhotoLive) return;
    photos::LivePhotoRequestOptions options;
    options.networkAccessAllowed = true;
    options.version = photos::ImageRequestVersion::Current;
    options.deliveryMode = photos::ImageRequestDeliveryMode::FastFormat;
    photoManager().requestLivePhoto(asset, size, photos::ImageContentMode::AspectFit, options,
                                    [complete = std::move(complete)](const photos::LivePhotoPtr& live,
                                                                     const base::Value& info) {
                                        if (complete) complete(live, info);
                                    });
}

void ImageManager::requestVideoFromPHAsset(const photos::Asset& asset, VideoAssetHandler complete) {
    // Other media return without a call to the completion, unlike a video whose file cannot be
    // delivered.
    if (asset.mediaType != photos::MediaType::Video) return;
    photos::VideoRequestOptions options;
    options.networkAccessAllowed = true;
    photoManager().requestVideo(asset, options,
                                [complete = std::move(complete)](const std::string& path, const base::Value& info) {
                                    // Path and info are references owned by the library's call, so
                                    // the block posted to the main queue takes copies.
                                    base::DispatchQueue::main().async([complete, path, info] {
                                        if (complete) complete(path, info);
                                    });
                                });
}

bool ImageManager::isImageWithPHAsset(const photos::Asset& asset) {
    std::string name = asset.filename;
    // Upper-casing makes "loop.gif" match ".GIF". The unsigned char parameter matters: toupper is
    // undefined for negative values, which non-ASCII bytes can be as plain char.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    return name.find(".GIF") == std::string::npos;
}

std::string ImageManager::fileNameWithAsset(const photos::Asset& asset) {
    const std::string name = assetFileName(asset);
    if (name.empty()) return PublicFunction::exportStamp();
    // "IMG_0001.JPG" gives "IMG_0001" and "a.b.jpg" gives "a". Without a point, find returns npos
    // and substr keeps the whole name.
    return name.substr(0, name.find('.'));
}

}  // namespace vl
