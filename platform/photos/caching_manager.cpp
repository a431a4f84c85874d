#include "platform/photos/caching_manager.h"

#include <cstdio>

#include "platform/photos/image_manager_internal.h"

namespace photos {

namespace detail {

std::string ThumbnailCache::keyFor(const Asset& asset, int width, int height) {
    char version[64];
    std::snprintf(version, sizeof version, "|%.6f|%dx%d", asset.modificationDate.sinceReferenceDate, width, height);
    return asset.localIdentifier + version;
}

gfx::ImagePtr ThumbnailCache::lookupOrBegin(const std::string& key, const std::string& assetId, bool* mustLoad) {
    std::lock_guard lock(mu_);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        Entry& e = entries_[key];
        e.assetId = assetId;
        e.loading = true;
        *mustLoad = true;
        return nullptr;
    }
    *mustLoad = false;
    if (it->second.loading) return nullptr;
    lru_.splice(lru_.begin(), lru_, it->second.lru);
    return it->second.image;
}

gfx::ImagePtr ThumbnailCache::waitFor(const std::string& key) {
    std::unique_lock lock(mu_);
    for (;;) {
        auto it = entries_.find(key);
        if (it == entries_.end()) return nullptr;   // the load failed (or the cache was emptied)
        if (!it->second.loading) return it->second.image;
        loaded_.wait(lock);
    }
}

gfx::ImagePtr ThumbnailCache::peek(const std::string& key) {
    std::lock_guard lock(mu_);
    auto it = entries_.find(key);
    return it == entries_.end() || it->second.loading ? nullptr : it->second.image;
}

void ThumbnailCache::finish(const std::string& key, const gfx::ImagePtr& image) {
    {
        std::lock_guard lock(mu_);
        auto it = entries_.find(key);
        if (it != entries_.end() && it->second.loading) {
            if (!image) {
                entries_.erase(it);
            } else {
                Entry& e = it->second;
                e.loading = false;
                e.image = image;
                e.bytes = image->bitmap()->byteCount();
                lru_.push_front(key);
                e.lru = lru_.begin();
                bytes_ += e.bytes;
                evictLocked();
            }
        }
    }
    loaded_.notify_all();
}

void ThumbnailCache::evictLocked() {
    // Unpinned pictures first, oldest first; then pinned ones when they alone are over budget.
    for (int pass = 0; pass < 2 && bytes_ > budget_; ++pass) {
        for (auto it = lru_.end(); it != lru_.begin() && bytes_ > budget_;) {
            --it;
            if (pass == 0 && pinned_.count(*it)) continue;
            auto e = entries_.find(*it);
            bytes_ -= e->second.bytes;
            entries_.erase(e);
            it = lru_.erase(it);
        }
    }
}

void ThumbnailCache::pin(const std::string& key) {
    std::lock_guard lock(mu_);
    pinned_.insert(key);
}

void ThumbnailCache::unpin(const std::string& key) {
    std::lock_guard lock(mu_);
    pinned_.erase(key);
}

bool ThumbnailCache::isPinned(const std::string& key) const {
    std::lock_guard lock(mu_);
    return pinned_.count(key) != 0;
}

void ThumbnailCache::dropAsset(const std::string& assetId) {
    {
        std::lock_guard lock(mu_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->second.assetId != assetId) {
                ++it;
                continue;
            }
            pinned_.erase(it->first);
            if (it->second.loading) {
                // The loader's finish() stores it; a later change notice drops it again.
                ++it;
                continue;
            }
            bytes_ -= it->second.bytes;
            lru_.erase(it->second.lru);
            it = entries_.erase(it);
        }
    }
    loaded_.notify_all();
}

void ThumbnailCache::clear() {
    {
        std::lock_guard lock(mu_);
        pinned_.clear();
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->second.loading) {
                ++it;
                continue;
            }
            it = entries_.erase(it);
        }
        lru_.clear();
        bytes_ = 0;
    }
    loaded_.notify_all();
}

std::size_t ThumbnailCache::count() const {
    std::lock_guard lock(mu_);
    return lru_.size();
}

std::size_t ThumbnailCache::bytes() const {
    std::lock_guard lock(mu_);
    return bytes_;
}

}  // namespace detail

CachingImageManager::CachingImageManager(std::size_t memoryBudgetBytes, PhotoLibrary* library) : ImageManager(library) {
    impl_->cache = std::make_shared<detail::ThumbnailCache>(memoryBudgetBytes);
    impl_->preparation = std::make_unique<base::OperationQueue>(4);
    std::weak_ptr<detail::ThumbnailCache> weakCache = impl_->cache;
    impl_->observer = impl_->library->registerChangeObserver([weakCache](const LibraryChange& change) {
        auto cache = weakCache.lock();
        if (!cache) return;
        for (const auto& id : change.changedIdentifiers) cache->dropAsset(id);
        for (const auto& id : change.removedIdentifiers) cache->dropAsset(id);
    });
}

CachingImageManager::~CachingImageManager() {
    impl_->observer.reset();
    // No preparation may outlive the manager's last reference inside its own queue.
    impl_->preparation->cancelAllOperations();
    {
        base::ScopedBlockingCall blocking;
        impl_->preparation->waitUntilAllOperationsAreFinished();
    }
    impl_->cache->clear();
}

void CachingImageManager::startCachingImages(const std::vector<Asset>& assets, gfx::Size targetSize,
                                             ImageContentMode contentMode, const ImageRequestOptions&) {
    std::weak_ptr<Impl> weak = impl_;
    for (const Asset& asset : assets) {
        const std::string key = impl_->cacheKey(asset, targetSize, contentMode);
        if (key.empty()) continue;
        impl_->cache->pin(key);
        if (impl_->cache->peek(key)) continue;
        impl_->preparation->addOperation([weak, asset, targetSize, contentMode, key] {
            if (auto impl = weak.lock()) impl->prepare(asset, targetSize, contentMode, key);
        });
    }
}

void CachingImageManager::stopCachingImages(const std::vector<Asset>& assets, gfx::Size targetSize,
                                            ImageContentMode contentMode, const ImageRequestOptions&) {
    for (const Asset& asset : assets) {
        const std::string key = impl_->cacheKey(asset, targetSize, contentMode);
        if (!key.empty()) impl_->cache->unpin(key);
    }
}

void CachingImageManager::stopCachingImagesForAllAssets() {
    impl_->preparation->cancelAllOperations();
    impl_->cache->clear();
}

std::size_t CachingImageManager::cachedImageCount() const { return impl_->cache->count(); }
std::size_t CachingImageManager::cachedBytes() const { return impl_->cache->bytes(); }
std::size_t CachingImageManager::memoryBudget() const { return impl_->cache->budget(); }
std::size_t CachingImageManager::decodeCount() const { return impl_->cache->decodes.load(); }

}  // namespace photos
