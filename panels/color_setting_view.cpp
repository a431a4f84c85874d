/*
 * Turns a list of colour values into a scrolling row of round swatches and keeps track of which
 * one is marked. The list is the single source for the collection view: code that replaces or
 * extends it must reload afterwards, and each cell is then drawn from its entry. The mark depends
 * on one stored index, applied when a cell is configured and again to the cells on screen when the
 * selection changes. A tap stores index and colours first, then calls the host's block, then
 * refreshes the marks.
 */
#include "panels/color_setting_view.h"

#include <algorithm>

#include "platform/gfx/named_image.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "toolkit/color_function.h"
#include "toolkit/text_node.h"

namespace vl {

namespace {

const gfx::Color kAccent = gfx::Color::p3(4, 178, 106);
const gfx::Color kSwatchBorder = gfx::Color::p3(235, 239, 242, 0.5);

}  // namespace

// --- ColorCell -------------------------------------------------------------------------------------

void ColorCell::initView() {
    ui::CollectionViewCell::initView();
    setClipsToBounds(true);
    contentView()->setClipsToBounds(true);
    const gfx::Rect b = bounds();

    // The order of creation is the drawing order: fill, transparency picture, gradient, selection
    // mark. The picture, gradient and mark start hidden until a value or a selection asks for
    // them.
    colorView_ = ui::make<ui::View>(b);
    contentView()->addSubview(colorView_);

    clearColorView_ = ui::make<ui::ImageView>(b);
    clearColorView_->setContentMode(ui::ContentMode::ScaleToFill);
    clearColorView_->setHidden(true);
    contentView()->addSubview(clearColorView_);

    bgGradientLayer_ = ui::GradientLayer::make();
    bgGradientLayer_->setFrame(b);
    bgGradientLayer_->setContentsScale(ui::Screen::main().scale());
    bgGradientLayer_->setMasksToBounds(true);
    bgGradientLayer_->setHidden(true);
    // Placed directly above the picture's layer; the mark is added afterwards and so stays on top
    // of a gradient.
    contentView()->layer()->insertSublayerAbove(bgGradientLayer_, clearColorView_->layer().get());

    checkShadowView_ = ui::make<ui::View>(gfx::Rect{0, 0, 16, 16});
    checkShadowView_->layer()->setShadowColor(gfx::Color::black());
    checkShadowView_->layer()->setShadowOpacity(0.35);
    checkShadowView_->layer()->setShadowRadius(3);
    checkShadowView_->layer()->setShadowOffset({0, 2});
    checkShadowView_->setHidden(true);
    checkBodyView_ = ui::make<ui::View>(gfx::Rect{0, 0, 16, 16});
    checkBodyView_->setBackgroundColor(kAccent);
    // Half of the 16 pt side, which makes the dot a circle.
    checkBodyView_->layer()->setCornerRadius(8);
    checkShadowView_->addSubview(checkBodyView_);
    contentView()->addSubview(checkShadowView_);
}

void ColorCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const gfx::Rect b = bounds();
    colorView_->setFrame(b);
    clearColorView_->setFrame(b);
    // The gradient is a bare layer, so its frame is set by hand here along with the views. The dot
    // sits inside the shadow carrier and moves with its centre.
    bgGradientLayer_->setFrame(b);
    checkShadowView_->setCenter({b.width() / 2, b.height() / 2});
}

// Cells are reused, so each call sets the visibility of all three backgrounds anew; otherwise a
// gradient or picture from the previous item could show through.
void ColorCell::configWithColorArray(const ColorValue& colors) {
    colorArray_ = colors;
    const std::size_t n = colors.size();
    clearColorView_->setHidden(true);
    bgGradientLayer_->setHidden(n < 2);
    colorView_->setHidden(n > 1);
    if (n <= 1) {
        // The picture appears for a single colour equal to clear. A list of two or more that
        // contains clear is drawn as a gradient.
        if (n == 1 && colors.front() == gfx::Color::clear()) {
            clearColorView_->setHidden(false);
            clearColorView_->setImage(gfx::imageNamed("clearcolor"));
        }
        colorView_->setBackgroundColor(n == 1 ? std::optional<gfx::Color>(colors.front()) : std::nullopt);
        return;
    }
    // A cell can be configured before its next layout pass, so the gradient takes the current
    // bounds here too.
    bgGradientLayer_->setFrame(bounds());
    bgGradientLayer_->setColors(colors);
    std::vector<double> locations;
    locations.reserve(n);
    // Spreads the stops evenly: three colours give 0, 0.5 and 1. At least two colours are certain
    // at this point, so n - 1 is not zero.
    for (std::size_t i = 0; i < n; ++i)
        locations.push_back(double(std::min(1.0f, float(i) / float(n - 1))));
    bgGradientLayer_->setLocations(std::move(locations));
    const auto [start, end] = gradientPointsForDirection(gradientDirection);
    bgGradientLayer_->setStartPoint(start);
    bgGradientLayer_->setEndPoint(end);
}

void ColorCell::showSelectedStatus(bool selected) { checkShadowView_->setHidden(!selected); }

// --- ColorSettingView ------------------------------------------------------------------------------

std::vector<ColorValue> ColorSettingView::solidList(bool withClearItem) {
    std::vector<ColorValue> list;
    // The transparent item takes index 0 and moves each solid colour up by one, so an index is
    // meaningful just for the list it came from.
    if (withClearItem) list.push_back(clearColorValue());
    for (const gfx::Color& c : ColorFunction::allColorList()) list.push_back({c});
    return list;
}

std::vector<ColorValue> ColorSettingView::gradientList() { return ColorFunction::allGradientList(); }

ColorSettingView::ColorSettingView() : dataSource(solidList(false)) {}

ColorSettingView::ColorSettingView(std::vector<ColorValue> list) : dataSource(std::move(list)) {}

ColorSettingView::~ColorSettingView() {
    // Runs in the destructor body, while the members still exist. Weak references to the strip
    // have already expired by then, so the block can't get a shared pointer to it through them.
    if (auto block = std::move(deallocBlock)) block();
}

void ColorSettingView::initView() {
    ui::View::initView();
    flowLayout_ = std::make_shared<HorizontalFlowLayout>();
    flowLayout_->setMinimumLineSpacing(10);
    flowLayout_->setMinimumInteritemSpacing(10);
    const double h = bounds().height();
    // A strip 30 pt high gets 30 pt swatches; one of 60, or one with no height yet, gets 40. The
    // size is settled here once, and a later layout changes the collection view's frame but not
    // the item size.
    const double side = h > 0 && h < 40 ? h : 40;
    flowLayout_->setItemSize({side, side});
    flowLayout_->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);

    collectionView_ = ui::make<ui::CollectionView>(bounds(), flowLayout_);
    collectionView_->registerClass<ColorCell>(ColorCell::kReuseIdentifier);
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    collectionView_->setBackgroundColor(std::nullopt);
    collectionView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    collectionView_->setContentInset({0, 10, 0, 10});
    // The strip must already be owned by a shared_ptr for this lock to succeed, which is not so in
    // a constructor.
    auto self = weakSelf<ColorSettingView>().lock();
    collectionView_->setDataSource(self);
    collectionView_->setDelegate(self);
    addSubview(collectionView_);
}

void ColorSettingView::layoutSubviews() {
    if (collectionView_) collectionView_->setFrame(bounds());
}

void ColorSettingView::setAllowClearColor(bool allow) {
    allowClearColor_ = allow;
    dataSource = solidList(allow);
    collectionView_->reloadData();
}

void ColorSettingView::setShowGradient(bool show) {
    showGradient_ = show;
    // Going back from gradients uses the stored clear-colour choice, so the transparent item
    // returns if it was allowed.
    dataSource = show ? gradientList() : solidList(allowClearColor_);
    collectionView_->reloadData();
}

void ColorSettingView::remarkVisibleCells() {
    for (const auto& cell : collectionView_->visibleCells()) {
        auto colorCell = std::dynamic_pointer_cast<ColorCell>(cell);
        if (!colorCell) continue;
        const auto ip = collectionView_->indexPathForCell(colorCell.get());
        // A cell without an index path is unmarked. Cells off screen need no visit, because they
        // get their mark when they are configured.
        colorCell->showSelectedStatus(ip && ip->item == selectedIndex_);
    }
}

void ColorSettingView::setupWithSelectedColors(const ColorValue& colors) {
    selectedColorArray = colors;
    selectedIndex_ = -1;
    if (!colors.empty()) {
        // Stops at the first match, so of several equal entries the earliest is marked.
        for (std::size_t i = 0; i < dataSource.size(); ++i) {
            if (sameColorText(dataSource[i], colors)) {
                selectedIndex_ = long(i);
                break;
            }
        }
    }
    // The marks are set before scrolling; a target still off screen is marked when its cell is
    // configured.
    remarkVisibleCells();
    if (selectedIndex_ >= 0) scrollToIndex(selectedIndex_);
}

// Existing entries move up by one and an equal colour further on is kept, so repeated calls
// lengthen the list.
void ColorSettingView::insertColors(const ColorValue& colors) {
    selectedColorArray = colors;
    dataSource.insert(dataSource.begin(), colors);
    selectedIndex_ = 0;
    collectionView_->reloadData();
}

void ColorSettingView::scrollToIndex(long index) {
    if (index < 0 || index >= long(dataSource.size())) return;
    // After a reload the item positions may still be pending; the layout pass settles them before
    // the scroll target is worked out.
    collectionView_->layoutIfNeeded();
    collectionView_->scrollToItemAtIndexPath(ui::IndexPath::forItem(index, 0),
                                             ui::CollectionViewScrollPosition::CenteredHorizontally, true);
}

long ColorSettingView::numberOfItemsInSection(ui::CollectionView&, long) { return long(dataSource.size()); }

ui::CollectionViewCellPtr ColorSettingView::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    auto cell = cv.dequeueReusableCell(ColorCell::kReuseIdentifier, ip);
    if (auto colorCell = std::dynamic_pointer_cast<ColorCell>(cell)) {
        ++cellConfigurations_;
        // An index outside the list gives an empty value, which leaves a bordered cell without a
        // fill.
        const bool inList = ip.item >= 0 && ip.item < long(dataSource.size());
        colorCell->configWithColorArray(inList ? dataSource[std::size_t(ip.item)] : ColorValue{});
        colorCell->showSelectedStatus(ip.item == selectedIndex_);
        auto& layer = *colorCell->layer();
        // Half the height makes the square cell round.
        layer.setCornerRadius(colorCell->bounds().height() / 2);
        layer.setBorderWidth(1);
        layer.setBorderColor(kSwatchBorder);
    }
    return cell;
}

void ColorSettingView::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    cv.deselectItemAtIndexPath(ip, false);
    if (ip.item < 0 || ip.item >= long(dataSource.size())) return;
    auto keepAlive = weakSelf<ColorSettingView>().lock();  // the block may drop the strip
    // Index and colours are stored before the block runs, so a host that reads the strip from
    // inside the block sees the new selection.
    selectedIndex_ = ip.item;
    selectedColorArray = dataSource[std::size_t(ip.item)];
    // A copy: the block may change the list (a host inserting its own colours).
    const ColorValue item = selectedColorArray;
    // The handler is copied too, so it can replace or clear selectedBlock while it runs. The marks
    // follow afterwards from the index as the block left it: if it called insertColors, the mark
    // goes to item 0.
    if (auto block = selectedBlock) block(item, selectedIndex_);
    remarkVisibleCells();
}

}  // namespace vl
