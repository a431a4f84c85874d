/*
 * Shows two horizontally scrolling strips of thumbnails made of PhotoCells: one for items the
 * caller hands over, one for a fixed set of mask pictures. Each strip is the data source and
 * delegate of its own collection view, so a reload fills the cells from dataSource_. A tap calls
 * selectedBlock, then stores the index in selectedIndex_ and reloads, and the check mark is drawn
 * from that index. initView creates the layout and the collection view, so it has to run before
 * the other methods that use them.
 */
#include "picker/thumb_strips.h"

#include <cmath>

#include "app/shell/picture_table.h"
#include "picker/photo_cell.h"
#include "platform/gfx/codec.h"
#include "platform/ui/image_view.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "toolkit/thumb_paths.h"

namespace vl {

namespace {

// The look the strips give every cell: the selection shown by the check mark alone.
void markSelection(PhotoCell& cell, bool selected) {
    // Called first, so that the size, the round shape and the hidden border set below have the
    // last word on the cell's look.
    cell.showSelectedStatus(selected);
    cell.checkedView()->setBounds({0, 0, ImageCollectionView::kCheckSide, ImageCollectionView::kCheckSide});
    cell.checkedView()->layer()->setCornerRadius(ImageCollectionView::kCheckSide / 2);
    cell.cellBorderView()->setHidden(true);
}

// Null when the dequeued cell is not a PhotoCell, so callers test it before use. The background is
// cleared because a reused cell may still have the colour of its last use.
std::shared_ptr<PhotoCell> dequeuePhotoCell(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<PhotoCell>(collectionView.dequeueReusableCell(PhotoCell::kIdentifier, indexPath));
    if (cell) cell->setBackgroundColor(gfx::Color::clear());
    return cell;
}

}  // namespace

// --- ImageCollectionView -------------------------------------------------------------------------------

ImageCollectionView::ImageCollectionView(double ratio) : ratio_(ratio) {}

// The ratio is width over height, and the view's shorter side is filled. With ratio 1.5, a view of
// 300 x 60 gives items of 90 x 60, and one of 60 x 300 gives 60 x 40. A ratio that is zero,
// negative or not finite counts as 1.
gfx::Size ImageCollectionView::itemSizeFor(gfx::Size viewSize, double ratio) {
    const double r = std::isfinite(ratio) && ratio > 0 ? ratio : 1;
    if (viewSize.height > viewSize.width) return {viewSize.width, viewSize.width / r};
    return {viewSize.height * r, viewSize.height};
}

// Only a path can yield a thumbnail beside the picture. A picture item comes with a null
// thumbnail, and an array of pictures gives two nulls.
std::pair<gfx::ImagePtr, gfx::ImagePtr> ImageCollectionView::thumbAndPictureForItem(const ThumbItem& item) {
    if (const auto* path = std::get_if<std::string>(&item)) return thumbAndPictureForPath(*path);
    if (const auto* picture = std::get_if<gfx::ImagePtr>(&item)) return {nullptr, *picture};
    return {nullptr, nullptr};
}

void ImageCollectionView::initView() {
    ui::View::initView();
    flowLayout_ = std::make_shared<ui::CollectionViewFlowLayout>();
    // Taken from the bounds at this moment. Later layout passes do not touch the item size;
    // setRatio works it out again.
    flowLayout_->setItemSize(itemSizeFor(bounds().size, ratio_));
    flowLayout_->setMinimumLineSpacing(kSpacing);
    flowLayout_->setMinimumInteritemSpacing(kSpacing);
    flowLayout_->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    collectionView_ = ui::make<ui::CollectionView>(bounds(), flowLayout_);
    collectionView_->setBackgroundColor(gfx::Color::clear());
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    collectionView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    collectionView_->setContentInset({0, kSpacing, 0, kSpacing});
    collectionView_->registerClass<PhotoCell>(PhotoCell::kIdentifier);
    // The collection view is handed a shared pointer to this view, so the view must already be
    // owned by one when initView runs.
    auto self = weakSelf<ImageCollectionView>().lock();
    collectionView_->setDataSource(self);
    collectionView_->setDelegate(self);
    addSubview(collectionView_);
}

void ImageCollectionView::layoutSubviews() {
    ui::View::layoutSubviews();
    collectionView_->setFrame(bounds());
    // Called again with its own value because the insets depend on which side of the new bounds is
    // longer.
    setAlignCenter(alignCenter_);
}

// The selected index is left alone, so the check mark stays at the same position among the new
// items.
void ImageCollectionView::setDataSource(std::vector<ThumbItem> items) {
    dataSource_ = std::move(items);
    collectionView_->reloadData();
}

void ImageCollectionView::setRatio(double ratio) {
    ratio_ = ratio;
    flowLayout_->setItemSize(itemSizeFor(bounds().size, ratio_));
}

// Moves the mark without calling selectedBlock. An index that matches no item, such as -1, leaves
// every cell unmarked.
void ImageCollectionView::setSelectedIndex(std::int64_t index) {
    selectedIndex_ = index;
    collectionView_->reloadData();
}

void ImageCollectionView::setAlignCenter(bool alignCenter) {
    alignCenter_ = alignCenter;
    const gfx::Size s = bounds().size;
    // A wide or square view gets its margin at the left and right ends, a tall one at the top and
    // bottom.
    collectionView_->setContentInset(s.width >= s.height ? gfx::EdgeInsets{0, kSpacing, 0, kSpacing}
                                                         : gfx::EdgeInsets{kSpacing, 0, kSpacing, 0});
}

long ImageCollectionView::numberOfItemsInSection(ui::CollectionView&, long) { return long(dataSource_.size()); }

ui::CollectionViewCellPtr ImageCollectionView::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    auto cell = dequeuePhotoCell(cv, ip);
    // An index outside the items gives back the dequeued cell without contents, which avoids
    // reading past the vector.
    if (!cell || ip.item < 0 || ip.item >= long(dataSource_.size())) return cell;
    const ThumbItem& item = dataSource_[std::size_t(ip.item)];
    if (const auto* path = std::get_if<std::string>(&item)) {
        cell->configWithURL(*path, false);
    } else if (const auto* picture = std::get_if<gfx::ImagePtr>(&item)) {
        cell->configWithImage(*picture, false);
    } else if (const auto* pair = std::get_if<std::vector<gfx::ImagePtr>>(&item); pair && pair->size() == 2) {
        // Only an array of exactly two pictures is shown as a pair; another length falls to the
        // branch below, where a null picture is set in place of whatever a reused cell held.
        cell->configWithImageArray(*pair);
    } else {
        cell->configWithImage(nullptr, false);
    }
    markSelection(*cell, ip.item == selectedIndex_);
    cell->setBackgroundColor(cellBgColor);
    cell->contentView()->setBackgroundColor(cellBgColor);
    if (allowCellCorner) {
        cell->layer()->setCornerRadius(8);
        cell->setClipsToBounds(true);
    }
    return cell;
}

void ImageCollectionView::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    // The collection view's own selection is dropped at once, since the strip shows its choice
    // through selectedIndex_.
    cv.deselectItemAtIndexPath(ip, true);
    if (ip.item < 0 || ip.item >= long(dataSource_.size())) return;
    // Both pictures are held here before the block runs, so a block that replaces the items does
    // not take them away.
    const auto [thumb, picture] = thumbAndPictureForItem(dataSource_[std::size_t(ip.item)]);
    if (selectedBlock) selectedBlock(thumb, picture, ip.item);
    // Set after the block, so the tapped index wins over one the block may have set through
    // setSelectedIndex.
    selectedIndex_ = ip.item;
    collectionView_->reloadData();
}

// --- MaskCollectionView --------------------------------------------------------------------------------

std::vector<std::string> MaskCollectionView::maskPictureNames() {
    std::vector<std::string> names = {"textmask-0",     "shapemask-love", "shapemask-star",
                                      "shapemask-oval", "apple",          "shapemask-hexagon"};
    // Adds lab-mask1.png to lab-mask15.png after the six names above, 21 in all.
    for (int n = 1; n <= 15; ++n) names.push_back("lab-mask" + std::to_string(n) + ".png");
    return names;
}

void MaskCollectionView::initView() {
    ui::View::initView();
    const double w = bounds().width(), h = bounds().height();
    // On screens narrower than 375 points the gaps shrink from 30 to 24.
    deviceRatio_ = ui::Screen::main().bounds().width() < 375 ? 0.8 : 1;
    // Names without a picture are skipped, so the index given to selectedBlock counts the loaded
    // pictures and can differ from the position in maskPictureNames.
    for (const std::string& name : maskPictureNames())
        if (gfx::ImagePtr picture = pictureNamed(name)) dataSource_.push_back(std::move(picture));

    flowLayout_ = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout_->setItemSize({kItemSide, kItemSide});
    flowLayout_->setMinimumLineSpacing(30 * deviceRatio_);
    flowLayout_->setMinimumInteritemSpacing(30 * deviceRatio_);
    flowLayout_->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    // A band of fixed height, centred vertically in the view as it is now.
    collectionView_ = ui::make<ui::CollectionView>(gfx::Rect{0, (h - kStripHeight) / 2, w, kStripHeight}, flowLayout_);
    collectionView_->setBackgroundColor(gfx::Color::clear());
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    collectionView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    collectionView_->setContentInset({0, ImageCollectionView::kSpacing, 0, ImageCollectionView::kSpacing});
    collectionView_->registerClass<PhotoCell>(PhotoCell::kIdentifier);
    auto self = weakSelf<MaskCollectionView>().lock();
    collectionView_->setDataSource(self);
    collectionView_->setDelegate(self);
    addSubview(collectionView_);
}

void MaskCollectionView::layoutSubviews() {
    ui::View::layoutSubviews();
    // Only the width follows the view; the vertical position and height stay as initView set them.
    const gfx::Rect f = collectionView_->frame();
    collectionView_->setFrame({0, f.y(), bounds().width(), f.height()});
}

// Unmarks the cell in place, without a reload. A cell that is not on screen is not found and needs
// nothing: it is drawn unmarked when it scrolls in, as the index is -1 by then. The index is reset
// last because the lookup needs the old one.
void MaskCollectionView::clearSelectedStatus() {
    if (selectedIndex_ >= 0) {
        if (auto cell = std::dynamic_pointer_cast<PhotoCell>(collectionView_->cellForItemAtIndexPath({0, long(selectedIndex_)})))
            markSelection(*cell, false);
    }
    selectedIndex_ = -1;
}

long MaskCollectionView::numberOfItemsInSection(ui::CollectionView&, long) { return long(dataSource_.size()); }

ui::CollectionViewCellPtr MaskCollectionView::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    auto cell = dequeuePhotoCell(cv, ip);
    if (!cell || ip.item < 0 || ip.item >= long(dataSource_.size())) return cell;
    cell->configWithImage(dataSource_[std::size_t(ip.item)], false);
    markSelection(*cell, ip.item == selectedIndex_);
    cell->contentView()->setBackgroundColor(gfx::Color::clear());
    return cell;
}

void MaskCollectionView::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    cv.deselectItemAtIndexPath(ip, true);
    if (ip.item < 0 || ip.item >= long(dataSource_.size())) return;
    // Reported on every tap, also on the mask already marked, and before the mark moves.
    if (selectedBlock) selectedBlock(dataSource_[std::size_t(ip.item)], ip.item);
    selectedIndex_ = ip.item;
    collectionView_->reloadData();
}

}  // namespace vl
