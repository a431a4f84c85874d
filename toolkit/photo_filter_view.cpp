#include "toolkit/photo_filter_view.h"

#include <algorithm>

#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/font.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "toolkit/image_manager.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {
const gfx::Color kMarkColor = gfx::Color::displayP3(4 / 255.0, 178 / 255.0, 106 / 255.0, 1);

// The last component of a path split at "/".
std::string lastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool excluded(const std::vector<FilterType>& exclude, FilterType t) {
    return std::find(exclude.begin(), exclude.end(), t) != exclude.end();
}
}  // namespace

// --- Cell ------------------------------------------------------------------------------------------

void PhotoFilterCell::initView() {
    ui::CollectionViewCell::initView();
    contentView()->setClipsToBounds(true);
    const gfx::Rect b = bounds();
    cellImageView_ = ui::make<ui::ImageView>(b);
    cellImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    cellImageView_->setBackgroundColor(std::nullopt);
    cellImageView_->layer()->setCornerRadius(5);
    cellImageView_->setClipsToBounds(true);
    contentView()->addSubview(cellImageView_);

    cellBorderView_ = ui::make<ui::View>(b);
    cellBorderView_->layer()->setBorderWidth(2);
    cellBorderView_->layer()->setBorderColor(kMarkColor);
    cellBorderView_->layer()->setCornerRadius(5);
    cellBorderView_->setHidden(true);
    contentView()->addSubview(cellBorderView_);

    cellNameLabel_ = ui::make<ui::Label>(gfx::Rect{0, b.height() - 22, b.width(), 20});
    cellNameLabel_->setTextAlignment(gfx::TextAlignment::Center);
    cellNameLabel_->setTextColor(gfx::Color::whiteColor());
    cellNameLabel_->setFont(gfx::Font::systemFont(12, gfx::Font::Weight::Medium));
    contentView()->addSubview(cellNameLabel_);

    posterView_ = ui::make<ui::View>(b);
    posterView_->setClipsToBounds(true);
    posterView_->setHidden(true);
    posterGradientLayer_ = ui::GradientLayer::make();
    posterGradientLayer_->setColors({gfx::Color::displayP3(0, 0, 0, 0), gfx::Color::displayP3(0, 0, 0, 1)});
    posterGradientLayer_->setLocations({0, 1});
    posterGradientLayer_->setStartPoint({0, 0});
    posterGradientLayer_->setEndPoint({0, 1});
    posterGradientLayer_->setContentsScale(ui::Screen::main().scale());
    posterGradientLayer_->setFrame(b);
    posterView_->layer()->addSublayer(posterGradientLayer_);
    contentView()->addSubview(posterView_);
}

void PhotoFilterCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    if (!posterView_) return;
    posterView_->setFrame(bounds());
    const gfx::Rect pb = posterView_->bounds();
    posterGradientLayer_->setBounds(pb);
    posterGradientLayer_->setPosition({bounds().width() / 2, bounds().height() / 2});
}

void PhotoFilterCell::prepareForReuse() { cellImageView_->setImage(nullptr); }

void PhotoFilterCell::configWithImage(const gfx::ImagePtr& image, FilterType filterType) {
    cellImageView_->setImage(image);
    cellNameLabel_->setText(FilterHelper::filterNameWithType(filterType).value_or(""));
    posterView_->setHidden(filterType != 1);
}

void PhotoFilterCell::showSelectedStatus(bool selected) { cellBorderView_->setHidden(!selected); }

// --- Strip -----------------------------------------------------------------------------------------

const std::vector<FilterType>& PhotoFilterView::filteredTypeOrder() {
    static const std::vector<FilterType> order = {15, 3, 5, 8, 9, 21, 18, 22, 23, 6, 20, 16, 4, 19, 17, 2, 12, 13};
    return order;
}

FilterPreviews buildFilterPreviews(const gfx::ImagePtr& source, const std::vector<FilterType>& exclude) {
    FilterPreviews out;
    if (!source) return out;
    for (FilterType t : {FilterType(0), FilterType(1)}) {
        if (excluded(exclude, t)) continue;
        out.images.push_back(source);
        out.types.push_back(t);
    }
    for (FilterType t : PhotoFilterView::filteredTypeOrder()) {
        if (auto image = FilterHelper::filterImageWithType(t, source)) {
            out.images.push_back(std::move(image));
            out.types.push_back(t);
        }
    }
    return out;
}

void PhotoFilterView::initView() {
    ui::View::initView();
    const gfx::Rect b = bounds();
    itemSize_ = {b.height(), b.height()};
    flowLayout_ = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout_->setItemSize(itemSize_);
    flowLayout_->setMinimumLineSpacing(5);
    flowLayout_->setMinimumInteritemSpacing(5);
    flowLayout_->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    collectionView_ = ui::make<ui::CollectionView>(b, flowLayout_);
    collectionView_->setBackgroundColor(std::nullopt);
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    collectionView_->registerClass<PhotoFilterCell>(PhotoFilterCell::kReuseIdentifier);
    auto self = std::static_pointer_cast<PhotoFilterView>(weakSelf<PhotoFilterView>().lock());
    collectionView_->setDataSource(self);
    collectionView_->setDelegate(self);
    addSubview(collectionView_);
}

void PhotoFilterView::resetFrame(const gfx::Rect& frame) {
    setFrame(frame);
    collectionView_->setFrame(bounds());
    collectionView_->reloadData();
}

void PhotoFilterView::setupWithOriginalImageNode(const ImageNode& node) {
    std::string name;
    if (node.asset)
        name = node.asset->filename;
    else if (!node.filePath.empty())
        name = lastComponent(node.filePath);
    if (name.empty() && !node.image) return;
    if (!imageNodeName_.empty() && imageNodeName_ == name && !dataSource_.empty()) return;
    imageNodeName_ = name;
    const double s = ui::Screen::main().scale();
    const std::uint64_t request = ++latestRequest_;
    const std::optional<photos::Asset> asset = node.asset;
    const std::string filePath = node.filePath;
    const gfx::ImagePtr image = node.image;
    const gfx::Size item = itemSize_;
    const std::vector<FilterType> exclude = excludeTypeArray_;
    std::weak_ptr<PhotoFilterView> weak = std::static_pointer_cast<PhotoFilterView>(weakSelf<PhotoFilterView>().lock());
    base::DispatchQueue::global().async([=] {
        gfx::ImagePtr source;
        if (asset) {
            ImageManager::sharedInstance().getThumbImageFromPHAsset(
                *asset, {50 * s, 50 * s}, true,
                [&source](const gfx::ImagePtr& thumb, const std::string&, const std::string&) { source = thumb; });
        } else if (!filePath.empty()) {
            source = PublicFunction::scaleImage(gfx::imageWithContentsOfFile(filePath), item);
        } else {
            source = PublicFunction::scaleImage(image, item);
        }
        FilterPreviews previews = buildFilterPreviews(source, exclude);
        base::DispatchQueue::main().async([weak, request, previews = std::move(previews)]() mutable {
            if (auto self = weak.lock()) self->install(request, std::move(previews.images), std::move(previews.types));
        });
    });
}

void PhotoFilterView::install(std::uint64_t request, std::vector<gfx::ImagePtr> images, std::vector<FilterType> types) {
    if (request != latestRequest_) {
        ++droppedCount_;
        return;
    }
    dataSource_ = std::move(images);
    typeArray_ = std::move(types);
    ++installCount_;
    collectionView_->reloadData();
}

long PhotoFilterView::numberOfItemsInSection(ui::CollectionView&, long) { return long(dataSource_.size()); }

ui::CollectionViewCellPtr PhotoFilterView::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    return cv.dequeueReusableCell(PhotoFilterCell::kReuseIdentifier, ip);
}

void PhotoFilterView::willDisplayCell(ui::CollectionView&, ui::CollectionViewCell& cell, const ui::IndexPath& ip) {
    auto* c = dynamic_cast<PhotoFilterCell*>(&cell);
    if (!c || ip.item < 0 || std::size_t(ip.item) >= dataSource_.size()) return;
    const FilterType t = typeArray_[std::size_t(ip.item)];
    c->configWithImage(dataSource_[std::size_t(ip.item)], t);
    c->showSelectedStatus(t == selectedType_);
}

void PhotoFilterView::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    cv.deselectItemAtIndexPath(ip, false);
    if (ip.item < 0 || std::size_t(ip.item) >= typeArray_.size()) return;
    // Clear the mark of the visible cell that shows the previous choice.
    for (const ui::IndexPath& visible : cv.indexPathsForVisibleItems()) {
        if (visible.item < 0 || std::size_t(visible.item) >= typeArray_.size()) continue;
        if (typeArray_[std::size_t(visible.item)] != selectedType_) continue;
        if (auto c = std::dynamic_pointer_cast<PhotoFilterCell>(cv.cellForItemAtIndexPath(visible))) c->showSelectedStatus(false);
    }
    selectedType_ = typeArray_[std::size_t(ip.item)];
    selectedIndexPath_ = ip;
    if (auto c = std::dynamic_pointer_cast<PhotoFilterCell>(cv.cellForItemAtIndexPath(ip))) c->showSelectedStatus(true);
    auto keep = weakSelf<PhotoFilterView>().lock();   // the block may drop the strip
    if (auto block = filterSelectBlock) block(selectedType_);
}

}  // namespace vl
