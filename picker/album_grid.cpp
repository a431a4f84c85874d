/*
 * Shows photos or videos as a scrolling grid that loads itself batch by batch, newest first.
 * requestData() reads a batch on a background queue, starting after cursor_, and finishFetch()
 * merges it on the main queue and grows the grid. Scrolling moves the window of cached thumbnails
 * and asks for the next batch near the end. Selection is not kept here: cells ask the delegate for
 * their mark whenever they are bound or refreshed. buildGrid() has to run before
 * layoutForBounds(), which does nothing without a collection view.
 */
#include "picker/album_grid.h"

#include <algorithm>
#include <cmath>

#include "app/shell/sd_iphone_version.h"
#include "app/shell/picture_table.h"
#include "app/shell/window_manager.h"
#include "controls/thumb_preview_view_controller.h"
#include "picker/photo_cell.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/gfx/font.h"
#include "platform/photos/library.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/window.h"
#include "toolkit/image_category.h"

namespace vl {

namespace {

gfx::Color emptyGrey() { return gfx::Color::p3(168, 174, 176); }

// Network access is allowed so that pictures not stored on the device can be cached too.
photos::ImageRequestOptions thumbnailOptions() {
    photos::ImageRequestOptions options;
    options.deliveryMode = photos::ImageRequestDeliveryMode::HighQualityFormat;
    options.networkAccessAllowed = true;
    return options;
}

}  // namespace

// The preview used by contextMenuConfiguration() when no previewFactory is set.
ui::CollectionViewMenuPreview makeThumbPreview(const gfx::ImagePtr& image, gfx::Size size) {
    return ui::CollectionViewMenuPreview::forController(ThumbPreviewViewController::previewWithImage(image, size));
}

// Without a collection the grid reads from the whole library, filtered by media type. Nothing is
// fetched or built until requestData() and buildGrid() are called.
AlbumGrid::AlbumGrid(std::optional<photos::AssetCollection> collection, long type)
    : assetType(type), collection_(std::move(collection)) {}

void AlbumGrid::setImageManager(std::shared_ptr<photos::CachingImageManager> manager) {
    imageManager_ = std::move(manager);
}

void AlbumGrid::buildGrid() {
    // Repeated calls keep the existing view, its scroll position and its layout.
    if (collectionView_) return;
    // A manager passed to setImageManager() beforehand is used as it is; otherwise the grid makes
    // its own with a fixed cache size.
    if (!imageManager_) imageManager_ = std::make_shared<photos::CachingImageManager>(AlbumGrid::kThumbnailCacheBytes);
    flowLayout_ = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout_->setScrollDirection(ui::CollectionViewScrollDirection::Vertical);
    // With no gaps between items, the columns can share the full width, which the width
    // calculation in layoutForBounds() relies on.
    flowLayout_->setMinimumLineSpacing(0);
    flowLayout_->setMinimumInteritemSpacing(0);
    const gfx::Rect bounds = host_.view ? host_.view->bounds() : gfx::Rect{};
    collectionView_ = ui::make<ui::CollectionView>(gfx::Rect{0, 0, bounds.width(), bounds.height()}, flowLayout_);
    collectionView_->setBackgroundColor(gfx::Color::clear());
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    collectionView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    collectionView_->registerClass<PhotoCell>(PhotoCell::kIdentifier);
    // The collection view holds its data source and delegate weakly; the page owns the grid.
    collectionView_->setDataSource(std::shared_ptr<ui::CollectionViewDataSource>(selfPtr(), this));
    // These pointers share the grid's own reference count while pointing at one of its interfaces,
    // so the weak references expire together with the grid.
    collectionView_->setDelegate(std::shared_ptr<ui::CollectionViewDelegateFlowLayout>(selfPtr(), this));
    if (host_.view) host_.view->addSubview(collectionView_);
}

// A phone gets 4 columns; an iPad gets 6 when the page is wider than tall and 5 otherwise, a
// square page included. Thumb mode adds one, so a landscape iPad then shows 7.
long AlbumGrid::columnsFor(gfx::Size pageSize, bool thumb) {
    long columns = 4;
    if (SDiPhoneVersion::iPad()) columns = pageSize.width > pageSize.height ? 6 : 5;
    return thumb ? columns + 1 : columns;
}

void AlbumGrid::layoutForBounds(const gfx::Rect& bounds) {
    if (!collectionView_) return;
    collectionView_->setContentInset({paddingTop, 0, paddingBottom, 0});
    collectionView_->setFrame({0, 0, bounds.width(), bounds.height()});
    columns_ = columnsFor(bounds.size, thumb);
    const double exact = bounds.width() / double(columns_);
    // Rounding down keeps a row from exceeding the page: 390 / 4 is 97.5, which becomes 97, and
    // four cells take 388 points.
    const double width = host_.truncateItemWidth ? std::floor(exact) : exact;
    double height = exact;
    if (wallpaper) {
        const gfx::Rect screen = ui::Screen::main().bounds();
        // Wallpaper cells take the shape of the screen: at 390 by 844 a cell 97.5 wide becomes 211
        // high. The 0.75 covers a screen with no size yet, where the ratio would be zero or
        // undefined.
        const double r = screen.width() > 0 && screen.height() > 0 ? screen.width() / screen.height() : 0.75;
        height = exact / r;
    }
    itemSize_ = {width, host_.truncateItemWidth ? height : height};
    flowLayout_->setItemSize(itemSize_);
    collectionView_->reloadData();
    placeEmptyState();
}

// --- Fetching ------------------------------------------------------------------------------------------

void AlbumGrid::requestData() {
    // Scrolling near the end calls this again and again, so a request made while one is running is
    // dropped. finishFetch() opens the gate again.
    if (reqStatus_ == Fetching) return;
    reqStatus_ = Fetching;
    ++fetchCount_;
    if (host_.showLoadingView) host_.showLoadingView();

    photos::FetchOptions options = photos::FetchOptions::newestFirst(kBatchSize);
    options.predicate.mediaType = assetType == 1 ? photos::MediaType::Video : photos::MediaType::Image;
    options.predicate.after = cursor_;
    // The background block gets copies of the collection and options and a weak pointer, so it
    // neither reads the grid's members off the main queue nor keeps the grid alive.
    std::weak_ptr<AlbumGrid> weak = selfPtr();
    const auto collection = collection_;
    base::DispatchQueue::global(base::DispatchQueue::Priority::High).async([weak, collection, options] {
        auto& library = photos::PhotoLibrary::shared();
        const photos::FetchResult<photos::Asset> result =
            collection ? library.fetchAssetsInCollection(*collection, options)
                       : library.fetchAssetsWithMediaType(*options.predicate.mediaType, options);
        std::vector<photos::Asset> assets = result.objects();
        // The list and the views are changed back on the main queue. If the grid has gone by then,
        // the batch is discarded.
        base::DispatchQueue::main().async([weak, assets = std::move(assets)]() mutable {
            if (auto self = weak.lock()) self->finishFetch(std::move(assets));
        });
    });
}

void AlbumGrid::finishFetch(std::vector<photos::Asset> assets) {
    // An empty batch keeps the cursor: nothing lies beyond it yet, and starting again from the newest
    // asset would only fetch what the list already holds.
    if (!assets.empty()) cursor_ = photos::AssetPredicate::Cursor{assets.back().creationDate, assets.back().localIdentifier};
    // Judged by the raw batch, before duplicates are removed. A short batch ends the paging; a
    // library that fills its last batch exactly costs one more fetch, which comes back empty.
    hasMore_ = assets.size() >= kBatchSize;
    // Taken before the append, as it marks where the new items begin.
    const std::size_t shown = dataSource_.size();
    for (auto& asset : assets) {
        // insert().second is false for an identifier already in the list, so an asset delivered
        // twice keeps its first place and gets no second cell.
        if (identifiers_.insert(asset.localIdentifier).second) dataSource_.push_back(std::move(asset));
    }
    if (dataSource_.empty()) {
        initEmptyContainer();
    } else if (emptyContainer_) {
        emptyContainer_->setHidden(true);
    }
    if (host_.hideLoadingView) host_.hideLoadingView();
    // Set before the return below, so that a grid whose view is not built yet can still fetch its
    // next batch.
    reqStatus_ = Finished;
    if (!collectionView_) return;
    // The first batch needs a full reload. A later one that held nothing new leaves the grid
    // untouched.
    if (shown == 0 || dataSource_.size() == shown) {
        if (shown == 0) collectionView_->reloadData();
        return;
    }
    // A later batch only adds items after those shown: the cells on screen keep their photos and
    // pictures, and the grid grows beneath them (a reload would bind and draw every visible cell
    // afresh in the middle of a scroll).
    std::vector<ui::IndexPath> added;
    added.reserve(dataSource_.size() - shown);
    // With 200 items shown and 300 now in the list, this names items 200 to 299. The paths must
    // match the growth of dataSource_ exactly, because the collection view checks its item count
    // against them.
    for (std::size_t i = shown; i < dataSource_.size(); ++i) added.push_back(ui::IndexPath::forItem(long(i), 0));
    ui::performWithoutAnimation([&] { collectionView_->insertItems(added); });
}

// Binds the cells again from the current list; it fetches nothing and leaves the cursor where it
// is.
void AlbumGrid::reloadData() {
    if (collectionView_) collectionView_->reloadData();
}

// --- Empty state ---------------------------------------------------------------------------------------

void AlbumGrid::initEmptyContainer() {
    if (!host_.view) return;
    // Built once and then reused; finishFetch() hides it as soon as the list has an item.
    if (emptyContainer_) {
        emptyContainer_->setHidden(false);
        return;
    }
    emptyContainer_ = ui::make<ui::View>(gfx::Rect{0, 0, 300, 180});
    // Centred in the container: (300 - 60) / 2 = 120.
    emptyView_ = ui::make<ui::ImageView>(gfx::Rect{120, 0, 60, 60});
    emptyView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    emptyView_->setImage(ImageCategory::changedWithTintColor(pictureNamed("empty_sad"), emptyGrey()));
    emptyContainer_->addSubview(emptyView_);
    emptyLabel_ = ui::make<ui::Label>(gfx::Rect{0, 90, 300, 20});
    emptyLabel_->setTextAlignment(gfx::TextAlignment::Center);
    emptyLabel_->setNumberOfLines(0);
    // The named font may be missing, in which case the system font of the same size stands in.
    emptyLabel_->setFont(gfx::Font::named("AvenirNext-Regular", 14).value_or(gfx::Font::systemFont(14)));
    emptyLabel_->setTextColor(emptyGrey());
    emptyLabel_->setText(base::localized("Your album is empty."));
    emptyContainer_->addSubview(emptyLabel_);
    host_.view->addSubview(emptyContainer_);
    placeEmptyState();
}

// Called after a layout and after the container is created, so the message is placed whichever
// happens first. Its centre sits above the middle of the page: at a height of 800, y is 320.
void AlbumGrid::placeEmptyState() {
    if (!emptyContainer_ || !host_.view) return;
    const gfx::Rect b = host_.view->bounds();
    emptyContainer_->setCenter({b.width() / 2, b.height() * 0.4});
}

// --- Cells and marks -------------------------------------------------------------------------------------

long AlbumGrid::numberOfItemsInSection(ui::CollectionView&, long) { return long(dataSource_.size()); }

// -1 means not selected, and is also the answer when the delegate is gone.
long AlbumGrid::markIndexFor(const photos::Asset& asset) {
    auto d = delegate.lock();
    return d ? d->assetIndex(asset) : -1;
}

// With multiple selection the cell receives the index itself, -1 included; otherwise just whether
// there is one. Index 0 is the first selected asset, hence the >= 0.
void AlbumGrid::applyMark(PhotoCell& cell, long index) {
    if (allowMulti)
        cell.showIndex(index);
    else
        cell.showSelectedStatus(index >= 0);
}

ui::CollectionViewCellPtr AlbumGrid::cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                            const ui::IndexPath& indexPath) {
    auto base = collectionView.dequeueReusableCell(PhotoCell::kIdentifier, indexPath);
    auto cell = std::dynamic_pointer_cast<PhotoCell>(base);
    if (!cell) return base;
    cell->setBackgroundColor(gfx::Color::clear());
    // Passed on at each bind, so a manager replaced through setImageManager() also reaches
    // recycled cells.
    cell->setImageManager(imageManager_);
    const long row = indexPath.item;
    // A row outside the list yields an empty asset instead of reading past the end.
    const photos::Asset asset =
        row >= 0 && std::size_t(row) < dataSource_.size() ? dataSource_[std::size_t(row)] : photos::Asset{};
    cell->configWithAsset(asset, false);
    // Set on each bind, since a recycled cell may still show the mark of its former asset.
    applyMark(*cell, markIndexFor(asset));
    return cell;
}

void AlbumGrid::reloadSelectedStatus() {
    if (!collectionView_) return;
    // Refreshing the marks of visible cells is enough: the others get theirs when they are bound.
    // Their pictures are not requested again, as a reload would do.
    for (const auto& base : collectionView_->visibleCells()) {
        if (auto cell = std::dynamic_pointer_cast<PhotoCell>(base)) applyMark(*cell, markIndexFor(cell->asset()));
    }
}

void AlbumGrid::didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
    // The collection view's own selection is cleared at once, because the visible mark comes from
    // the delegate through applyMark().
    collectionView.deselectItemAtIndexPath(indexPath, false);
    auto cell = std::dynamic_pointer_cast<PhotoCell>(collectionView.cellForItemAtIndexPath(indexPath));
    // A cell whose first thumbnail has not come yet takes no tap.
    if (!cell || !cell->cellImageView()->image()) return;
    const long row = indexPath.item;
    if (row < 0 || std::size_t(row) >= dataSource_.size()) return;
    // A copy, so it stays valid even if the block changes the list.
    const photos::Asset asset = dataSource_[std::size_t(row)];
    if (selectedBlock) selectedBlock(asset);
    // Runs after the block, so the marks reflect whatever the tap changed in the delegate's
    // selection.
    reloadSelectedStatus();
}

// --- Scrolling ---------------------------------------------------------------------------------------------

void AlbumGrid::scrollViewDidScroll(ui::ScrollView& scrollView) {
    updateCaching();
    // Asks for more within 20 points of the end: with a view 800 high and content of 2400, from an
    // offset just above 1580.
    if (hasMore_ && scrollView.contentOffset().y + scrollView.bounds().height() > scrollView.contentSize().height - 20)
        requestData();
}

void AlbumGrid::updateCaching() {
    // The height check also guards the divisions below before the first layout.
    if (!collectionView_ || !imageManager_ || dataSource_.empty() || itemSize_.height <= 0) return;
    // Rows of the visible screen, and one screen ahead of it; rows behind stop being cached.
    const double rowHeight = itemSize_.height;
    const double top = collectionView_->contentOffset().y;
    const double height = collectionView_->bounds().height();
    // The offset is negative while the top inset or a bounce is showing, so the row is held at 0.
    const long firstRow = std::max(0L, long(std::floor(top / rowHeight)));
    // With rows of 100, an offset of 250, a height of 800 and 4 columns, the rows run from 2 up to
    // 19, which gives items 8 up to but not including 76.
    const long lastRow = long(std::ceil((top + 2 * height) / rowHeight));
    const std::size_t first = std::min(dataSource_.size(), std::size_t(firstRow) * std::size_t(columns_));
    const std::size_t end = std::min(dataSource_.size(), std::size_t(std::max(lastRow, 0L)) * std::size_t(columns_));
    // Most small scroll steps stay within the same rows and end here, without touching the image
    // manager.
    if (first == cachedFirst_ && end == cachedEnd_) return;
    const gfx::Size target = PhotoCell::thumbnailSizeForCell(itemSize_);
    std::vector<photos::Asset> start, stop;
    // Only the differences are sent: when the window moves from 8-76 to 12-80, items 8 to 11 stop
    // and 76 to 79 start.
    for (std::size_t i = cachedFirst_; i < cachedEnd_ && i < dataSource_.size(); ++i)
        if (i < first || i >= end) stop.push_back(dataSource_[i]);
    for (std::size_t i = first; i < end; ++i)
        if (i < cachedFirst_ || i >= cachedEnd_) start.push_back(dataSource_[i]);
    // Stopping uses the same target, mode and options as starting, so that both describe the same
    // cached thumbnails.
    const auto options = thumbnailOptions();
    if (!stop.empty()) imageManager_->stopCachingImages(stop, target, photos::ImageContentMode::AspectFill, options);
    if (!start.empty()) imageManager_->startCachingImages(start, target, photos::ImageContentMode::AspectFill, options);
    cachedFirst_ = first;
    cachedEnd_ = end;
}

// --- Long-press preview ------------------------------------------------------------------------------------

gfx::Size AlbumGrid::previewSize(gfx::Size pageSize, const photos::Asset& asset) {
    double w = pageSize.width - 30;
    gfx::EdgeInsets safe;
    if (auto window = WindowManager::sharedInstance().window) safe = window->safeAreaInsets();
    double h = pageSize.height - safe.top - safe.bottom - 10;
    // An invalid asset, or one without a height, leaves the full available area and avoids a
    // division by zero.
    if (asset.isValid() && asset.pixelHeight > 0) {
        const double r = double(asset.pixelWidth) / double(asset.pixelHeight);
        if (r < 2)
            w = h * r;
        else
            h = w / r;
    }
    return {w, h};
}

std::shared_ptr<ui::CollectionViewMenuConfiguration> AlbumGrid::contextMenuConfiguration(
    ui::CollectionView& cv, const std::optional<ui::IndexPath>& indexPath, gfx::Point point) {
    std::shared_ptr<PhotoCell> cell;
    // The cell is looked up from the touch point, not from indexPath. A point between cells, or a
    // cell not on screen, leaves it null, and the preview then has no image and the full available
    // size.
    if (auto at = cv.indexPathForItemAtPoint(point)) cell = std::dynamic_pointer_cast<PhotoCell>(cv.cellForItemAtIndexPath(*at));
    const gfx::Size page = host_.view ? host_.view->bounds().size : cv.bounds().size;
    const gfx::Size size = previewSize(page, cell ? cell->asset() : photos::Asset{});
    const gfx::ImagePtr image = cell ? cell->cellImageView()->image() : nullptr;
    auto configuration = std::make_shared<ui::CollectionViewMenuConfiguration>();
    const ThumbPreviewFactory factory = previewFactory ? previewFactory : ThumbPreviewFactory(makeThumbPreview);
    // Image and size are captured by value, because the provider may run after the cell has been
    // reused for another asset.
    configuration->previewProvider = [factory, image, size] { return factory(image, size); };
    // The menu has no entries, so a long press shows the preview alone.
    configuration->actionProvider = [] { return ui::CollectionViewMenu{"", {}}; };
    return configuration;
}

}  // namespace vl
