#pragma once
// The selection of a photo picker: the items picked so far, in pick order, each a library asset
// (from the album grids, or an import that the library holds) or a picture (an import).
//
// One list is shared by its host, the picker and the preview strip: it is one object, held through
// a shared pointer, edited in place, and handed to the host's selectedBlock as that very object.
// A host that keeps the pointer sees every later edit.
//
// Threads. Every operation takes the list's lock, so reading the list from one thread while an
// import appends from another never tears it; appendWithinLimit makes the count check and the
// append one step, so loads that finish together never both pass the check.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gfx/image.h"
#include "platform/photos/asset.h"

namespace vl {

struct MediaItem {
    photos::Asset asset;      // valid for a library asset
    gfx::ImagePtr image;      // set for a picture

    static MediaItem ofAsset(photos::Asset asset) { return MediaItem{std::move(asset), nullptr}; }
    static MediaItem ofImage(gfx::ImagePtr image) { return MediaItem{{}, std::move(image)}; }
    bool isAsset() const { return asset.isValid(); }
    bool isImage() const { return !isAsset() && image != nullptr; }

    // Assets are equal by local identifier, pictures by identity.
    friend bool operator==(const MediaItem& a, const MediaItem& b) {
        if (a.isAsset() || b.isAsset()) return a.isAsset() && b.isAsset() && a.asset == b.asset;
        return a.image == b.image;
    }
};

class PickedMediaList {
public:
    PickedMediaList() = default;
    explicit PickedMediaList(std::vector<MediaItem> items) : items_(std::move(items)) {}
    static std::shared_ptr<PickedMediaList> make(std::vector<MediaItem> items = {}) {
        return std::make_shared<PickedMediaList>(std::move(items));
    }

    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }
    bool empty() const { return count() == 0; }
    // The item at `index`; an empty item out of range.
    MediaItem at(std::size_t index) const {
        std::lock_guard lock(mutex_);
        return index < items_.size() ? items_[index] : MediaItem{};
    }
    std::vector<MediaItem> items() const {
        std::lock_guard lock(mutex_);
        return items_;
    }
    // The position of an equal item, or -1.
    long indexOf(const MediaItem& item) const {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i] == item) return long(i);
        return -1;
    }
    long indexOfAsset(const photos::Asset& asset) const {
        return asset.isValid() ? indexOf(MediaItem::ofAsset(asset)) : -1;
    }
    bool contains(const MediaItem& item) const { return indexOf(item) >= 0; }

    void append(MediaItem item) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
    }
    // Removes the first equal item; false when there is none.
    bool remove(const MediaItem& item) {
        std::lock_guard lock(mutex_);
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (*it == item) {
                items_.erase(it);
                return true;
            }
        }
        return false;
    }
    void removeAll() {
        std::lock_guard lock(mutex_);
        items_.clear();
    }
    void setItems(std::vector<MediaItem> items) {
        std::lock_guard lock(mutex_);
        items_ = std::move(items);
    }

    // One step: empties the list first when `replace`, then appends when the count is below
    // `maxCount` (0 or less: no limit). False when the list was full.
    bool appendWithinLimit(MediaItem item, long maxCount, bool replace) {
        std::lock_guard lock(mutex_);
        if (replace) items_.clear();
        if (maxCount > 0 && long(items_.size()) >= maxCount) return false;
        items_.push_back(std::move(item));
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::vector<MediaItem> items_;
};

using PickedMediaListPtr = std::shared_ptr<PickedMediaList>;
// The host's handlers (the list itself, not a copy) and the close handler.
using PickerSelectionHandler = std::function<void(const PickedMediaListPtr& selection)>;
using PickerCloseHandler = std::function<void()>;
// One item of the preview strip; one asset of an album page.
using PreviewStripItemHandler = std::function<void(const MediaItem& item)>;
using AlbumPageSelectHandler = std::function<void(const photos::Asset& asset)>;

}  // namespace vl
