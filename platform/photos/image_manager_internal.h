#pragma once
// Between the image manager and the caching manager; not for callers.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/dispatch.h"
#include "platform/base/operation_queue.h"
#include "platform/photos/image_manager.h"
#include "platform/photos/library.h"

namespace photos::detail {

// Decoded pictures by asset, file version and result size; least recently used first out.
class ThumbnailCache {
public:
    explicit ThumbnailCache(std::size_t budgetBytes) : budget_(budgetBytes) {}

    // The asset's identifier, file version (modification date) and result size.
    static std::string keyFor(const Asset& asset, int width, int height);

    // A ready picture (touched as most recent), or nullptr. When nullptr and *mustLoad is true, the
    // caller decodes and then calls finish() (also on failure, with nullptr); when *mustLoad is
    // false another thread is decoding it and waitFor() gives its result.
    gfx::ImagePtr lookupOrBegin(const std::string& key, const std::string& assetId, bool* mustLoad);
    gfx::ImagePtr waitFor(const std::string& key);
    // A ready picture or nullptr, without starting a load.
    gfx::ImagePtr peek(const std::string& key);
    void finish(const std::string& key, const gfx::ImagePtr& image);

    // Pinned keys are evicted after all others.
    void pin(const std::string& key);
    void unpin(const std::string& key);
    bool isPinned(const std::string& key) const;
    void dropAsset(const std::string& assetId);
    void clear();

    std::size_t count() const;
    std::size_t bytes() const;
    std::size_t budget() const { return budget_; }

    std::atomic<std::size_t> decodes{0};

private:
    struct Entry {
        std::string assetId;
        gfx::ImagePtr image;
        bool loading = false;
        std::size_t bytes = 0;
        std::list<std::string>::iterator lru;   // valid when ready
    };
    void evictLocked();

    mutable std::mutex mu_;
    std::condition_variable loaded_;
    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> lru_;   // most recent first; ready entries only
    std::unordered_set<std::string> pinned_;
    std::size_t bytes_ = 0;
    const std::size_t budget_;
};

struct RequestState {
    explicit RequestState(ImageRequestID i) : id(i) {}
    const ImageRequestID id;
    std::mutex mu;
    bool cancelled = false;
    bool finished = false;
};

}  // namespace photos::detail

namespace photos {

struct ImageManager::Impl : std::enable_shared_from_this<ImageManager::Impl> {
    PhotoLibrary* library = nullptr;
    std::shared_ptr<detail::ThumbnailCache> cache;   // caching managers only
    ChangeObserverToken observer;                    // caching managers: drops changed assets
    std::unique_ptr<base::OperationQueue> preparation;   // caching managers: startCachingImages work

    std::mutex mu;
    std::unordered_map<ImageRequestID, std::shared_ptr<detail::RequestState>> requests;

    // Decodes running now, by picture, for managers without a cache: overlapping requests for the
    // same picture share one.
    struct SharedDecode {
        std::mutex mu;
        std::condition_variable done;
        bool finished = false;
        gfx::ImagePtr image;   // null when the decode failed or was cancelled
    };
    std::mutex decodesMu;
    std::unordered_map<std::string, std::shared_ptr<SharedDecode>> decodes;

    // Prepares (without delivering) the final picture of a request; used by startCachingImages.
    void prepare(const Asset& asset, gfx::Size targetSize, ImageContentMode contentMode,
                 const std::string& expectedKey);
    std::string resolvePath(const Asset& asset) const;
    // The cache key of a request, empty when it cannot be cached (unknown size, no identifier).
    std::string cacheKey(const Asset& asset, gfx::Size targetSize, ImageContentMode contentMode) const;
};

// The queue image results arrive on.
base::DispatchQueue& imageResultQueue();

}  // namespace photos
