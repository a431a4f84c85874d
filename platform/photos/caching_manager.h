#pragma once
// An image manager that keeps decoded pictures in memory, for grids that scroll:
//
//   auto manager = std::make_shared<photos::CachingImageManager>();
//   manager->startCachingImages(nextRows, {586, 586}, photos::ImageContentMode::AspectFill, options);
//   manager->stopCachingImages(rowsScrolledAway, {586, 586}, photos::ImageContentMode::AspectFill, options);
//
// startCachingImages() decodes the assets' pictures in the background (low priority, at most a
// few at a time), exactly as requestImage() would make them; requests whose result has the same
// size are then served from memory (one final result, not degraded), and a request for a picture
// still being prepared waits for it instead of decoding it twice. Pictures delivered by requests
// are kept too. The cache is least-recently-used under a memory budget (bytes of pixels); pictures
// asked for by startCachingImages() are evicted only after all others. stopCachingImages() cancels
// what has not been prepared yet and lets the prepared pictures be evicted first. Pictures of
// assets that the library reports changed or removed are dropped.
//
// Thread-safe; the manager may be destroyed while its requests are still running (they finish).

#include <cstddef>
#include <vector>

#include "platform/photos/image_manager.h"

namespace photos {

class CachingImageManager : public ImageManager {
public:
    static constexpr std::size_t kDefaultMemoryBudget = std::size_t(192) << 20;

    explicit CachingImageManager(std::size_t memoryBudgetBytes = kDefaultMemoryBudget, PhotoLibrary* library = nullptr);
    ~CachingImageManager() override;

    // Kept for callers written against it: every prepared picture is already the final one.
    bool allowsCachingHighQualityImages = true;

    void startCachingImages(const std::vector<Asset>& assets, gfx::Size targetSize, ImageContentMode contentMode,
                            const ImageRequestOptions& options);
    void stopCachingImages(const std::vector<Asset>& assets, gfx::Size targetSize, ImageContentMode contentMode,
                           const ImageRequestOptions& options);
    // Empties the cache and cancels all preparation.
    void stopCachingImagesForAllAssets();

    // For tests and diagnostics.
    std::size_t cachedImageCount() const;
    std::size_t cachedBytes() const;
    std::size_t memoryBudget() const;
    // Pictures decoded by this manager so far (prepared or requested), cache hits not counted.
    std::size_t decodeCount() const;
};

}  // namespace photos
