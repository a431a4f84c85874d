/*
 * Draws a scrolling strip of thumbnails and turns a tap into a callback with the pictures behind
 * it. The list view is its own data source and delegate: a reload leads back into
 * cellForItemAtIndexPath, which dequeues a cell, fills it from dataSource_ and marks it by
 * comparing its index with selectedIndex_. Cells keep no link to their item. Layout derives the
 * item size from the view's height, then the side insets from that size and the item count.
 */
#include "extensions/photo-edit/photo_thumb_list_view.h"

#include "platform/gfx/codec.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "toolkit/thumb_paths.h"

namespace vl::photoedit {

namespace {

gfx::Color accent() { return gfx::Color::p3(4, 178, 106); }
bool narrowScreen() { return ui::Screen::main().bounds().width() <= 320; }

}  // namespace

// --- PhotoThumbCell ------------------------------------------------------------------------------

void PhotoThumbCell::initView() {
    ui::CollectionViewCell::initView();
    deviceRatio_ = narrowScreen() ? 0.75 : 1;
    contentView()->setClipsToBounds(true);
    contentView()->setBackgroundColor(gfx::Color::displayP3(32 / 255.0, 32 / 255.0, 32 / 255.0));
    cellImageView_ = ui::make<ui::ImageView>(bounds());
    cellImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    cellImageView_->setBackgroundColor(gfx::Color::clear());
    cellImageView_->setClipsToBounds(true);
    contentView()->addSubview(cellImageView_);
    cellBorderView_ = ui::make<ui::View>(bounds());
    cellBorderView_->layer()->setBorderColor(accent());
    cellBorderView_->layer()->setBorderWidth(narrowScreen() ? 2 : 3);
    cellBorderView_->setHidden(true);
    contentView()->addSubview(cellBorderView_);
    // 24 * 0.75 = 18 on a narrow screen, else 24; half of it as corner radius gives a circle. The
    // list view later sets 20 x 20 instead.
    const double side = 24 * deviceRatio_;
    checkedView_ = ui::make<ui::ImageView>(gfx::Rect{0, 0, side, side});
    checkedView_->setImage(gfx::imageNamed("check"));
    checkedView_->setBackgroundColor(accent());
    checkedView_->layer()->setCornerRadius(side / 2);
    checkedView_->setClipsToBounds(true);
    checkedView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    checkedView_->setHidden(true);
    contentView()->addSubview(checkedView_);
}

void PhotoThumbCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    cellImageView_->setFrame(bounds());
    cellBorderView_->setFrame(bounds());
    // Only the centre is set, so a size given from outside, such as the list view's 20 x 20,
    // survives layout.
    checkedView_->setCenter({bounds().width() / 2, bounds().height() / 2});
}

void PhotoThumbCell::prepareForReuse() {
    ui::CollectionViewCell::prepareForReuse();
    checkedView_->setHidden(true);
}

void PhotoThumbCell::configWithURL(const std::string& path, bool autoSize) {
    const gfx::Rect b = bounds();
    cellImageView_->setFrame(b);
    auto picture = path.empty() ? nullptr : gfx::imageWithContentsOfFile(path);
    cellImageView_->setImage(picture);
    contentView()->setBackgroundColor(gfx::Color::clear());
    if (!autoSize) return;
    // A null picture takes the else branch. In a cell 100 wide, a picture 60 wide keeps its own
    // size, while one of 100 or more gets a width of 76 with margins of 12.
    if (picture && picture->size().width < b.width()) {
        cellImageView_->setBounds({0, 0, picture->size().width, picture->size().height});
    } else {
        cellImageView_->setFrame({0.12 * b.width(), 0.12 * b.height(), 0.76 * b.width(), 0.76 * b.height()});
    }
}

void PhotoThumbCell::configWithImage(const gfx::ImagePtr& image, bool autoSize) {
    cellImageView_->setImage(image);
    if (autoSize && image && image->size().width < bounds().width()) {
        cellImageView_->setBounds({0, 0, image->size().width, image->size().height});
    } else {
        cellImageView_->setFrame(bounds());
    }
}

void PhotoThumbCell::setCellSelected(bool selected, bool showBorder) {
    selectedStatus_ = selected;
    // Each branch also hides the other mark, so a change of marking style on the same cell leaves
    // no stale one.
    if (showBorder) {
        checkedView_->setHidden(true);
        cellBorderView_->setHidden(!selected);
    } else {
        cellBorderView_->setHidden(true);
        checkedView_->setHidden(!selected);
    }
}

void PhotoThumbCell::setCellSelected(bool selected) {
    selectedStatus_ = selected;
    cellBorderView_->setHidden(!selected);
    checkedView_->setHidden(true);
}

// --- PhotoThumbListView --------------------------------------------------------------------------

void PhotoThumbListView::initView() {
    ui::View::initView();
    flowLayout_ = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout_->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    flowLayout_->setMinimumLineSpacing(kSpacing);
    flowLayout_->setMinimumInteritemSpacing(kSpacing);
    collectionView_ = ui::make<ui::CollectionView>(bounds(), flowLayout_);
    collectionView_->setBackgroundColor(gfx::Color::clear());
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    collectionView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    collectionView_->setContentInset({0, 10, 0, 10});
    collectionView_->registerClass<PhotoThumbCell>(PhotoThumbCell::kIdentifier);
    // The view must already be owned by a shared pointer here, since it hands itself over as one
    // for both roles.
    auto self = weakSelf<PhotoThumbListView>().lock();
    collectionView_->setDataSource(self);
    collectionView_->setDelegate(self);
    addSubview(collectionView_);
}

void PhotoThumbListView::layoutSubviews() {
    ui::View::layoutSubviews();
    // 15 of the height stay free: a height of 115 with ratio_ 0.5 gives items of 50 x 100. The
    // item size must be set before setAlignCenter, which reads it back.
    const double h = bounds().height() - 15;
    flowLayout_->setItemSize({h * ratio_, h});
    collectionView_->setFrame(bounds());
    setAlignCenter(alignCenter_);
}

void PhotoThumbListView::setDataSource(std::vector<Item> items) {
    dataSource_ = std::move(items);
    collectionView_->reloadData();
}

void PhotoThumbListView::setSelectedIndex(std::int64_t index) {
    // The index is not checked: one that no item has, such as the initial -1, marks nothing. The
    // full reload redraws both the old and the new choice.
    selectedIndex_ = index;
    collectionView_->reloadData();
}

void PhotoThumbListView::setAlignCenter(bool alignCenter) {
    alignCenter_ = alignCenter;
    const double n = double(dataSource_.size());
    const double iw = flowLayout_->itemSize().width;
    // n items have n - 1 gaps: two of 85 take 170 + 10 = 180, which leaves 105 a side in a width
    // of 390.
    const double total = n * iw + (n - 1) * kSpacing;
    const double w = bounds().width();
    auto insets = collectionView_->contentInset();
    // Without n > 0 an empty list would count as -10 wide and pass the width test.
    if (alignCenter && n > 0 && total < w) {
        insets.left = insets.right = (w - total) / 2;
    } else {
        insets.left = insets.right = 15;
    }
    collectionView_->setContentInset(insets);
}

long PhotoThumbListView::numberOfItemsInSection(ui::CollectionView&, long) { return long(dataSource_.size()); }

ui::CollectionViewCellPtr PhotoThumbListView::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<PhotoThumbCell>(cv.dequeueReusableCell(PhotoThumbCell::kIdentifier, ip));
    if (!cell || ip.item < 0 || ip.item >= long(dataSource_.size())) return cell;
    cell->setBackgroundColor(gfx::Color::clear());
    const Item& item = dataSource_[std::size_t(ip.item)];
    if (const auto* path = std::get_if<std::string>(&item)) cell->configWithURL(*path, false);
    else cell->configWithImage(std::get<gfx::ImagePtr>(item), false);
    cell->setCellSelected(ip.item == selectedIndex_, false);
    // Must follow the config call, because configWithURL sets the content background to clear and
    // would undo cellBgColor.
    cell->setBackgroundColor(cellBgColor);
    cell->contentView()->setBackgroundColor(cellBgColor);
    cell->checkedView()->setBounds({0, 0, 20, 20});
    cell->checkedView()->layer()->setCornerRadius(10);
    return cell;
}

void PhotoThumbListView::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& ip) {
    if (ip.item < 0 || ip.item >= long(dataSource_.size())) return;
    gfx::ImagePtr thumb, picture;
    const Item& item = dataSource_[std::size_t(ip.item)];
    if (const auto* path = std::get_if<std::string>(&item)) std::tie(thumb, picture) = thumbAndPictureForPath(*path);
    else picture = std::get<gfx::ImagePtr>(item);
    // The local copy lets the block replace didSelectBlock while it runs. selectedIndex_ changes
    // only afterwards: inside the block selectedIndex() still gives the former choice, and a
    // selection set there is overwritten by the tapped index.
    if (auto block = didSelectBlock) block(thumb, picture, ip.item);
    selectedIndex_ = ip.item;
    collectionView_->reloadData();
}

}  // namespace vl::photoedit
