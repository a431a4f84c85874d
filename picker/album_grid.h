#pragma once
// AlbumGrid: what the two forms of an album page share (the plain view PhotoListView and the child
// controller PhotoListViewController): a vertical grid of one album's photos or videos, newest
// first, loaded in batches of 512 as the user scrolls, marked from the picker's selection, with an
// empty state and a long-press preview.
//
// Paging. Each batch continues strictly after the (creation date, identifier) of the last asset
// fetched, so every asset appears exactly once however many share one date; `hasMore` says the
// last batch was full. A fetch runs on the global high-priority queue and reads only the typed
// predicate; its batch is appended on the main queue, so the grid never sees the list change
// during a reload.
//
// Thumbnails go through one caching manager that the picker's pages share: each page warms the
// rows ahead of the visible ones and stops caching the rows it left behind.
//
// Main thread only, except the fetch.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "picker/picked_media.h"
#include "platform/photos/asset.h"
#include "platform/photos/caching_manager.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace vl {

// The picker, asked where an asset stands in its selection: its 0-based position, or -1.
class PhotoListViewDelegate {
public:
    virtual ~PhotoListViewDelegate() = default;
    virtual long assetIndex(const photos::Asset& asset) = 0;
};
using PhotoListVCDelegate = PhotoListViewDelegate;

// What the long-press preview shows: the thumbnail, aspect fill, at the preview size. The shared
// controls' thumbnail preview controller takes this place once it exists.
using ThumbPreviewFactory = std::function<ui::CollectionViewMenuPreview(const gfx::ImagePtr& image, gfx::Size size)>;
ui::CollectionViewMenuPreview makeThumbPreview(const gfx::ImagePtr& image, gfx::Size size);

class AlbumGrid : public ui::CollectionViewDataSource,
                  public ui::CollectionViewDelegateFlowLayout,
                  public std::enable_shared_from_this<AlbumGrid> {
public:
    static constexpr std::size_t kBatchSize = 512;
    enum ReqStatus : long { NothingRequested = 0, Fetching = 1, Finished = 2 };

    // Where the grid lives and how its form differs.
    struct Host {
        ui::View* view = nullptr;                   // the page's view: the grid and empty state go in it
        std::function<void()> showLoadingView;      // the form's spinner
        std::function<void()> hideLoadingView;
        bool truncateItemWidth = false;             // the controller form cuts the width to whole points
    };

    AlbumGrid(std::optional<photos::AssetCollection> collection, long assetType);

    // The form's view and spinner; set before the first request.
    void setHost(Host host) { host_ = std::move(host); }
    // Builds the collection view into the host's view (once).
    void buildGrid();
    bool isBuilt() const { return collectionView_ != nullptr; }

    // --- Settings (the host sets them) ---------------------------------------------------------------
    const std::optional<photos::AssetCollection>& collection() const { return collection_; }
    long assetType = 0;     // 1 videos, anything else photos
    long pageIndex = 0;
    double paddingTop = 0, paddingBottom = 0;
    bool wallpaper = false;
    bool thumb = false;
    bool allowMulti = false;
    bool forExif = false;
    std::weak_ptr<PhotoListViewDelegate> delegate;
    AlbumPageSelectHandler selectedBlock;
    ThumbPreviewFactory previewFactory;             // makeThumbPreview when unset
    void setImageManager(std::shared_ptr<photos::CachingImageManager> manager);

    // --- Operations --------------------------------------------------------------------------------------
    // Lays the grid over `bounds` (the page's own bounds) with the paddings and the column rule.
    void layoutForBounds(const gfx::Rect& bounds);
    // The next batch; nothing while a fetch runs.
    void requestData();
    // The marks of the visible cells, again from the delegate.
    void reloadSelectedStatus();
    void reloadData();

    // --- State (read by the forms and tests) ---------------------------------------------------------------
    const std::vector<photos::Asset>& dataSource() const { return dataSource_; }
    bool hasMore() const { return hasMore_; }
    long reqStatus() const { return reqStatus_; }
    const std::optional<photos::AssetPredicate::Cursor>& cursor() const { return cursor_; }
    long columns() const { return columns_; }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<ui::CollectionViewFlowLayout>& flowLayout() const { return flowLayout_; }
    const std::shared_ptr<ui::View>& emptyContainer() const { return emptyContainer_; }
    const std::shared_ptr<ui::ImageView>& emptyView() const { return emptyView_; }
    const std::shared_ptr<ui::Label>& emptyLabel() const { return emptyLabel_; }
    // The long-press preview's size for an asset (invalid: no cell under the finger), measured on
    // the page of `pageSize`.
    static gfx::Size previewSize(gfx::Size pageSize, const photos::Asset& asset);
    // Columns for a page of that size.
    static long columnsFor(gfx::Size pageSize, bool thumb);

    // --- Collection view -------------------------------------------------------------------------------------
    long numberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                     const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    std::shared_ptr<ui::CollectionViewMenuConfiguration> contextMenuConfiguration(
        ui::CollectionView& cv, const std::optional<ui::IndexPath>& indexPath, gfx::Point point) override;

private:
    std::shared_ptr<AlbumGrid> selfPtr() { return shared_from_this(); }
    void finishFetch(std::vector<photos::Asset> assets);
    void initEmptyContainer();
    void placeEmptyState();
    long markIndexFor(const photos::Asset& asset);
    void applyMark(class PhotoCell& cell, long index);
    void updateCaching();

    std::optional<photos::AssetCollection> collection_;
    Host host_;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<ui::View> emptyContainer_;
    std::shared_ptr<ui::ImageView> emptyView_;
    std::shared_ptr<ui::Label> emptyLabel_;
    std::shared_ptr<photos::CachingImageManager> imageManager_;

    std::vector<photos::Asset> dataSource_;
    std::unordered_set<std::string> identifiers_;
    std::optional<photos::AssetPredicate::Cursor> cursor_;
    bool hasMore_ = false;
    long reqStatus_ = NothingRequested;
    long columns_ = 4;
    gfx::Size itemSize_;
    // Items whose thumbnails the caching manager is warming: [cachedFirst_, cachedEnd_).
    std::size_t cachedFirst_ = 0, cachedEnd_ = 0;
};

}  // namespace vl
