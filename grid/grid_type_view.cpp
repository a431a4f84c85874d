/*
 * Draws the pictures of the grid layouts and runs the scrolling strip in which one is chosen.
 * Setting a choice reloads the strip; the collection view then asks for sizes and bare cells, and
 * each cell gets its title, picture and highlight just before it is displayed. A tap moves the
 * highlight, stores the choice and only then reports it. Throughout, a layout's number equals its
 * position in the strip, and the tap handling relies on that to find the old cell.
 */
#include "grid/grid_type_view.h"

#include <algorithm>
#include <string>

#include "platform/base/localization.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image_tint.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "toolkit/image_category.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

// Gives types 0 to 9, the last being the widest picture that gridTypePicture draws.
constexpr GridType kTypeCount = 10;

// The localised format with its first "%@" replaced by `value`.
std::string fillFormat(std::string format, const std::string& value) {
    // "Grid %@" with "3" becomes "Grid 3"; a translation without the placeholder comes back
    // unchanged.
    const auto at = format.find("%@");
    if (at != std::string::npos) format.replace(at, 2, value);
    return format;
}

// Guards each read of dataSource by index path; the test for a negative item comes before the cast
// to an unsigned type.
bool validItem(const std::vector<GridType>& types, const ui::IndexPath& ip) {
    return ip.section == 0 && ip.item >= 0 && std::size_t(ip.item) < types.size();
}

}  // namespace

// --- Pictures ----------------------------------------------------------------------------------

gfx::ImagePtr gridTypePicture(GridType type, double scale) {
    double w, h;
    std::vector<gfx::Rect> bars;
    // The bar is 2 wide and starts at 29, so it straddles the middle of the 60 wide picture; type
    // 1 does the same vertically.
    if (type == 0) {
        w = 60;
        h = 30;
        bars.push_back({29, 0, 2, 30});
    } else if (type == 1) {
        w = 30;
        h = 60;
        bars.push_back({0, 29, 30, 2});
    } else {
        // Types above 9 are drawn as 9 and negative ones as 2. Cells are 30 wide up to 5 columns
        // and 25 from 6 on: type 3 gives 90 × 60 with upright bars at 29 and 59, type 6 gives 150
        // × 50 with the first bar at 24.
        const GridType n = std::clamp<GridType>(type, 2, 9);
        const double c = n < 6 ? 30 : 25;
        w = c * double(n);
        h = 2 * c;
        // Starts at 1 because only the n - 1 inner borders need bars; the layer's own border draws
        // the outer edges.
        for (GridType k = 1; k < n; ++k) {
            bars.push_back({double(k) * c - 1, 0, 2, c});
            bars.push_back({double(k) * c - 1, c, 2, c});
        }
        bars.push_back({0, c - 1, c * double(n), 2});
    }
    const gfx::Color white = gfx::Color::displayP3(1, 1, 1, 1);
    auto layer = ui::Layer::make();
    layer->setBounds({0, 0, w, h});
    layer->setCornerRadius(8);
    layer->setBorderWidth(2);
    layer->setBorderColor(white);
    layer->setMasksToBounds(true);
    for (const gfx::Rect& r : bars) {
        auto bar = ui::Layer::make();
        bar->setFrame(r);
        bar->setBackgroundColor(white);
        layer->addSublayer(bar);
    }
    return PublicFunction::screenshotWithLayer(layer, scale);
}

// Type 2 needs 60 and is raised to 80, as are 0 and 1; type 3 gives 90, and types 5 and 6 both
// give 150 because the unit shrinks from 30 to 25.
double gridTypeItemWidth(GridType type) {
    const double u = type < 6 ? 30 : 25;
    return std::max(80.0, u * double(type));
}

// --- Cell --------------------------------------------------------------------------------------

gfx::Color GridTypeCell::selectedColor() { return gfx::Color::displayP3(0.01569, 0.69804, 0.41569, 1); }

void GridTypeCell::initView() {
    ui::CollectionViewCell::initView();
    const gfx::Rect b = bounds();
    cellTypeLabel = ui::make<ui::Label>(gfx::Rect{0, 0, b.width(), kTitleHeight});
    cellTypeLabel->setTextAlignment(gfx::TextAlignment::Center);
    cellTypeLabel->setTextColor(itemColor);
    cellTypeLabel->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Medium));
    contentView()->addSubview(cellTypeLabel);
    // A provisional size, since the type is not known yet; configWithType sets the real one.
    cellImageView = ui::make<ui::ImageView>(gfx::Rect{0, 0, 60, 20});
    cellImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    cellImageView->setBackgroundColor(std::nullopt);
    contentView()->addSubview(cellImageView);
    centreImageView();
}

// Centres the picture in the area below the title: in a cell 90 high the centre is at 60, so the
// 60 high picture of type 1 fills 30 to 90 exactly.
void GridTypeCell::centreImageView() {
    const gfx::Rect b = bounds();
    cellImageView->setCenter({b.width() / 2, (kTitleHeight + b.height()) / 2});
}

void GridTypeCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    if (!cellTypeLabel) return;
    cellTypeLabel->setFrame({0, 0, bounds().width(), kTitleHeight});
    centreImageView();
}

// The type must be stored first, as gridTypeImage reads it, and typeImage must be ready before
// showSelectedStatus uses it. Column pictures get 20 per column by 40, so type 3 is 60 × 40, the
// same proportions as the drawn 90 × 60.
void GridTypeCell::configWithType(GridType t) {
    type = t;
    if (t == 0) {
        cellTypeLabel->setText(base::localized("Horizontal"));
        cellImageView->setBounds({0, 0, 60, 20});
    } else if (t == 1) {
        cellTypeLabel->setText(base::localized("Vertical"));
        cellImageView->setBounds({0, 0, 20, 60});
    } else {
        cellTypeLabel->setText(fillFormat(base::localized("Grid %@"), std::to_string(t)));
        cellImageView->setBounds({0, 0, 20 * double(t), 40});
    }
    centreImageView();
    typeImage = gfx::imageWithTintColor(gridTypeImage(), itemColor);
    showSelectedStatus(selected_);
}

// Needs configWithType to have run. The green picture is made from typeImage each time and
// typeImage itself is never overwritten, so deselecting can simply put it back.
void GridTypeCell::showSelectedStatus(bool selected) {
    selected_ = selected;
    if (selected) {
        cellTypeLabel->setTextColor(selectedColor());
        cellImageView->setImage(ImageCategory::changedWithTintColor(typeImage, selectedColor()));
    } else {
        cellTypeLabel->setTextColor(itemColor);
        cellImageView->setImage(typeImage);
    }
}

gfx::ImagePtr GridTypeCell::gridTypeImage() const { return gridTypePicture(type, ui::Screen::main().scale()); }

// --- Strip -------------------------------------------------------------------------------------

void GridTypeView::initView() {
    ui::View::initView();
    dataSource.clear();
    for (GridType t = 0; t < kTypeCount; ++t) dataSource.push_back(t);
    flowLayout = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    flowLayout->setMinimumLineSpacing(kSpacing);
    flowLayout->setMinimumInteritemSpacing(kSpacing);
    collectionView = ui::make<ui::CollectionView>(bounds(), flowLayout);
    collectionView->setBackgroundColor(std::nullopt);
    collectionView->setShowsHorizontalScrollIndicator(false);
    collectionView->setShowsVerticalScrollIndicator(false);
    collectionView->setContentInset({0, kSideInset, 0, kSideInset});
    collectionView->registerClass<GridTypeCell>(GridTypeCell::kReuseIdentifier);
    // The strip is its own data source and delegate, so it must already be held by a shared_ptr
    // when this runs, or the lock yields null.
    auto self = std::static_pointer_cast<GridTypeView>(weakSelf<GridTypeView>().lock());
    collectionView->setDataSource(self);
    collectionView->setDelegate(self);
    addSubview(collectionView);
}

void GridTypeView::layoutSubviews() {
    ui::View::layoutSubviews();
    // Item heights come from bounds(), so a new size must also invalidate the flow layout, or the
    // cells would keep their old height.
    if (collectionView && collectionView->frame() != bounds()) {
        collectionView->setFrame(bounds());
        flowLayout->invalidateLayout();
    }
}

// Does not call gridTypeBlock, so the owner can set the choice without getting it reported back.
void GridTypeView::setSelectedType(GridType type) {
    selectedType_ = type;
    if (collectionView) collectionView->reloadData();
}

long GridTypeView::numberOfItemsInSection(ui::CollectionView&, long) { return long(dataSource.size()); }

ui::CollectionViewCellPtr GridTypeView::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    return cv.dequeueReusableCell(GridTypeCell::kReuseIdentifier, ip);
}

void GridTypeView::willDisplayCell(ui::CollectionView&, ui::CollectionViewCell& cell, const ui::IndexPath& ip) {
    auto* c = dynamic_cast<GridTypeCell*>(&cell);
    if (!c || !validItem(dataSource, ip)) return;
    const GridType t = dataSource[std::size_t(ip.item)];
    // Both calls are needed on a reused cell: the first applies the highlight left from its former
    // item, the second sets the right one.
    c->configWithType(t);
    c->showSelectedStatus(t == selectedType_);
}

std::optional<gfx::Size> GridTypeView::sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                             const ui::IndexPath& ip) {
    if (!validItem(dataSource, ip)) return std::nullopt;
    return gfx::Size{gridTypeItemWidth(dataSource[std::size_t(ip.item)]), bounds().height()};
}

void GridTypeView::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    // Clears the collection view's own selection; the current choice lives in selectedType_ alone.
    cv.deselectItemAtIndexPath(ip, false);
    if (!validItem(dataSource, ip)) return;
    const GridType t = dataSource[std::size_t(ip.item)];
    if (t == selectedType_) return;
    // Choices equal their positions, so the old choice's cell is item number selectedType.
    if (auto old = std::dynamic_pointer_cast<GridTypeCell>(cv.cellForItemAtIndexPath({0, long(selectedType_)})))
        old->showSelectedStatus(false);
    // A cell scrolled out of view may not be found and is then skipped; willDisplayCell gives it
    // the right colour when it appears.
    if (auto now = std::dynamic_pointer_cast<GridTypeCell>(cv.cellForItemAtIndexPath(ip))) now->showSelectedStatus(true);
    // Stored before the block runs, so that code called from it already reads the new choice.
    selectedType_ = t;
    auto keep = weakSelf<GridTypeView>().lock();   // the block may drop the strip
    // Calls a copy, so the block may replace gridTypeBlock while it is still running.
    if (auto block = gridTypeBlock) block(t);
}

}  // namespace vl
