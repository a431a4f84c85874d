/*
 * Builds a strip of round swatches followed by a "more" cell and reports taps to the host.
 * `initView` works out the geometry and cuts the built-in tables once, into a solid and a gradient
 * list, and `dataSource` holds a copy of whichever is shown. The collection view reads that copy
 * for its item count and its cells, so code that changes it must reload afterwards. The current
 * value is kept apart from the lists and matched exactly. A tap updates it and re-marks the
 * visible cells in place, while the setters reload.
 */
#include "panels/color_thumb_view.h"

#include <algorithm>
#include <cmath>

#include "panels/color_setting_view.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/make.h"
#include "toolkit/color_function.h"

namespace vl {

namespace {

const gfx::Color kSwatchBorder = gfx::Color::p3(235, 239, 242);
const gfx::Color kMoreBackground = gfx::Color::p3(240, 240, 240, 0.35);

// How many of a table's `available` entries a list of `wanted` takes: never more than the table
// holds, never fewer than none.
std::size_t takeCount(long wanted, std::size_t available) {
    // The clamp is done on signed numbers before the cast. A strip 60 wide with the transparent
    // item asks for -1 solid colours, which as a `size_t` would be a huge count.
    return std::size_t(std::clamp<long>(wanted, 0, long(available)));
}

}  // namespace

void ColorThumbView::initView() {
    ui::View::initView();
    const gfx::Rect b = bounds();
    row_ = 1;
    double side = std::trunc(b.height());
    if (side > 35) {
        // Whole rows of 35 are counted first, then the height left after the gaps of 5 is shared
        // out. A height of 110 gives 3 rows and a side of (110 - 10) / 3, cut to 33; a height of
        // 50 stays one row with a side of 50.
        row_ = long(side) / 35;
        side = std::trunc((b.height() - 5.0 * double(row_ - 1)) / double(row_));
    }
    itemSide_ = side;
    maxCount_ = 9;
    // A width of 250 gives 6.25 - 1, cut to 5. The side plays no part, so taller swatches can need
    // more than the width and scroll.
    if (row_ == 1) maxCount_ = long(std::trunc(b.width() / 40 - 1));

    const std::vector<gfx::Color> solids = ColorFunction::thumbColorList();
    const std::vector<ColorValue> gradients = ColorFunction::thumbGradientList();
    colorArray_.clear();
    gradientArray_.clear();
    if (forWatermark_) {
        for (const gfx::Color& c : solids) colorArray_.push_back({c});
        gradientArray_ = gradients;
    } else {
        long solidCount = maxCount_;
        if (allowClear_) {
            colorArray_.push_back(clearColorValue());
            solidCount = maxCount_ - 1;
        }
        const std::size_t n = takeCount(solidCount, solids.size());
        for (std::size_t i = 0; i < n; ++i) colorArray_.push_back({solids[i]});
        gradientArray_.assign(gradients.begin(), gradients.begin() + std::ptrdiff_t(takeCount(maxCount_, gradients.size())));
    }
    dataSource = colorArray_;

    flowLayout_ = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout_->setMinimumLineSpacing(5);
    flowLayout_->setMinimumInteritemSpacing(5);
    flowLayout_->setItemSize({itemSide_, itemSide_});
    flowLayout_->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);

    moreImageView_ = ui::make<ui::ImageView>(gfx::Rect{0, 0, 20, 20});
    moreImageView_->setContentMode(ui::ContentMode::ScaleToFill);
    moreImageView_->setImage(gfx::imageNamed("more-3"));

    collectionView_ = ui::make<ui::CollectionView>(b, flowLayout_);
    collectionView_->registerClass<ColorCell>(ColorCell::kReuseIdentifier);
    collectionView_->registerClass<ui::CollectionViewCell>(kMoreIdentifier);
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    collectionView_->setBackgroundColor(std::nullopt);
    auto self = weakSelf<ColorThumbView>().lock();
    collectionView_->setDataSource(self);
    collectionView_->setDelegate(self);
    addSubview(collectionView_);
}

void ColorThumbView::setupViews() {
    // The collection view is made late in `initView`, so a call before that point has nothing to
    // fit. Side, row count and lists are not worked out again here.
    if (!collectionView_) return;
    collectionView_->setFrame(bounds());
    collectionView_->reloadData();
}

void ColorThumbView::setSelectedColorArray(std::optional<ColorValue> colors) {
    selectedColorArray_ = std::move(colors);
    collectionView_->reloadData();
}

void ColorThumbView::setShowGradient(bool show) {
    // Compares the flag, not the list on show. After `replaceWithColors` the solid list can be
    // showing with the flag still on, and passing true again then leaves it there.
    if (show == showGradient_) return;
    showGradient_ = show;
    dataSource = show ? gradientArray_ : colorArray_;
    collectionView_->reloadData();
}

void ColorThumbView::replaceWithColors(const ColorValue& colors, long) {
    const bool known = std::any_of(colorArray_.begin(), colorArray_.end(),
                                   [&](const ColorValue& v) { return sameColorValue(v, colors); });
    if (!known) {
        if (!colorArray_.empty()) colorArray_.pop_back();
        colorArray_.insert(colorArray_.begin(), colors);
    }
    // Copied before `dataSource` is overwritten, because `colors` may refer to one of its
    // elements.
    selectedColorArray_ = colors;
    dataSource = colorArray_;
    collectionView_->reloadData();
}

// Touches only the cells on screen. Those that appear later get their mark in
// `cellForItemAtIndexPath`, and the cast skips the "more" cell.
void ColorThumbView::remarkVisibleCells() {
    for (const auto& cell : collectionView_->visibleCells())
        if (auto colorCell = std::dynamic_pointer_cast<ColorCell>(cell))
            colorCell->showSelectedStatus(selectedColorArray_ &&
                                          sameColorValue(colorCell->colorArray(), *selectedColorArray_));
}

long ColorThumbView::numberOfItemsInSection(ui::CollectionView&, long) {
    return long(dataSource.size()) + (forWatermark_ ? 0 : 1);
}

ui::CollectionViewCellPtr ColorThumbView::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    if (ip.item >= 0 && ip.item < long(dataSource.size())) {
        auto cell = cv.dequeueReusableCell(ColorCell::kReuseIdentifier, ip);
        if (auto colorCell = std::dynamic_pointer_cast<ColorCell>(cell)) {
            const ColorValue& value = dataSource[std::size_t(ip.item)];
            colorCell->configWithColorArray(value);
            // Set for every swatch, on or off, because a reused cell may still carry the mark of
            // its last item.
            colorCell->showSelectedStatus(selectedColorArray_ && sameColorValue(value, *selectedColorArray_));
            auto& layer = *colorCell->layer();
            layer.setCornerRadius(colorCell->bounds().width() / 2);
            colorCell->setClipsToBounds(true);
            layer.setBorderWidth(1);
            layer.setBorderColor(kSwatchBorder);
        }
        return cell;
    }
    auto cell = cv.dequeueReusableCell(kMoreIdentifier, ip);
    // The strip has one image view for this cell, so it is added again to whichever cell is handed
    // out and then centred in it.
    cell->contentView()->addSubview(moreImageView_);
    cell->setBackgroundColor(kMoreBackground);
    cell->layer()->setCornerRadius(cell->bounds().height() / 2);
    cell->setClipsToBounds(true);
    const gfx::Rect b = cell->contentView()->bounds();
    moreImageView_->setCenter({b.width() / 2, b.height() / 2});
    return cell;
}

void ColorThumbView::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    cv.deselectItemAtIndexPath(ip, false);
    auto keepAlive = weakSelf<ColorThumbView>().lock();  // the block may drop the strip
    const bool more = ip.item == moreItemIndex();
    if (!more) {
        // The list may have been replaced without a reload, so an index from the cells on screen
        // can lie past its end.
        if (ip.item < 0 || ip.item >= long(dataSource.size())) return;
        selectedColorArray_ = dataSource[std::size_t(ip.item)];
        remarkVisibleCells();
    }
    const std::optional<ColorValue> value = selectedColorArray_;
    // Both the value and the block are copied first, so the block may change the selection or
    // replace `selectedBlock` while it runs.
    if (auto block = selectedBlock) block(value, more);
}

}  // namespace vl
