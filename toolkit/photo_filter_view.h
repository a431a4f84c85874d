#pragma once
// PhotoFilterView: the horizontal strip of filter previews an editor shows in its bottom panel, one
// square per look of the photo, the current choice marked; a tap reports the preview's type.
// PhotoFilterCell is its cell.
//
// Preview order: 0 (the photo), 1 (poster: the photo under a clear-to-black gradient), then 15, 3,
// 5, 8, 9, 21, 18, 22, 23, 6, 20, 16, 4, 19, 17, 2, 12, 13, each only when its look gives an
// image. excludeTypeArray may leave out 0 and 1 (other types in it have no effect).
//
// Threads: setupWithOriginalImageNode is called on the main thread; the thumbnail fetch and the
// filter runs happen on the default global queue, and the finished lists are installed on the main
// queue only while their photo is still the strip's latest request (a late build for an earlier
// photo is dropped).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/view.h"
#include "toolkit/filter_helper.h"
#include "toolkit/image_node.h"

namespace vl {

using FilterSelectHandler = std::function<void(FilterType type)>;

class PhotoFilterCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "PhotoFilterCellIdentifier";

    void configWithImage(const gfx::ImagePtr& image, FilterType filterType);
    void showSelectedStatus(bool selected);

    const std::shared_ptr<ui::ImageView>& cellImageView() const { return cellImageView_; }
    const std::shared_ptr<ui::View>& cellBorderView() const { return cellBorderView_; }
    const std::shared_ptr<ui::Label>& cellNameLabel() const { return cellNameLabel_; }
    const std::shared_ptr<ui::View>& posterView() const { return posterView_; }
    const std::shared_ptr<ui::GradientLayer>& posterGradientLayer() const { return posterGradientLayer_; }

    void layoutSubviews() override;
    void prepareForReuse() override;

protected:
    void initView() override;

private:
    std::shared_ptr<ui::ImageView> cellImageView_;
    std::shared_ptr<ui::View> cellBorderView_;
    std::shared_ptr<ui::Label> cellNameLabel_;
    std::shared_ptr<ui::View> posterView_;
    std::shared_ptr<ui::GradientLayer> posterGradientLayer_;
};

class PhotoFilterView : public ui::View, public ui::CollectionViewDataSource, public ui::CollectionViewDelegateFlowLayout {
public:
    // The strip order after the photo and the poster.
    static const std::vector<FilterType>& filteredTypeOrder();

    explicit PhotoFilterView(FilterType selectedType = 0) : selectedType_(selectedType) {}

    FilterSelectHandler filterSelectBlock;
    void setFilterSelectBlock(FilterSelectHandler block) { filterSelectBlock = std::move(block); }
    void setExcludeTypeArray(std::vector<FilterType> types) { excludeTypeArray_ = std::move(types); }
    const std::vector<FilterType>& excludeTypeArray() const { return excludeTypeArray_; }

    FilterType selectedType() const { return selectedType_; }
    const std::optional<ui::IndexPath>& selectedIndexPath() const { return selectedIndexPath_; }
    const std::vector<gfx::ImagePtr>& dataSource() const { return dataSource_; }
    const std::vector<FilterType>& typeArray() const { return typeArray_; }
    const std::string& imageNodeName() const { return imageNodeName_; }
    gfx::Size itemSize() const { return itemSize_; }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<ui::CollectionViewFlowLayout>& flowLayout() const { return flowLayout_; }

    // Makes the previews for the node's photo (see above).
    void setupWithOriginalImageNode(const ImageNode& node);
    void resetFrame(const gfx::Rect& frame);

    // How many preview lists were installed, and how many builds were dropped as late (tests).
    int installCount() const { return installCount_; }
    int droppedCount() const { return droppedCount_; }

    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    void willDisplayCell(ui::CollectionView& cv, ui::CollectionViewCell& cell, const ui::IndexPath& ip) override;
    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;

protected:
    void initView() override;

private:
    void install(std::uint64_t request, std::vector<gfx::ImagePtr> images, std::vector<FilterType> types);

    FilterType selectedType_ = 0;
    std::vector<FilterType> excludeTypeArray_;
    std::optional<ui::IndexPath> selectedIndexPath_;
    std::vector<gfx::ImagePtr> dataSource_;
    std::vector<FilterType> typeArray_;
    std::string imageNodeName_;
    gfx::Size itemSize_;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::uint64_t latestRequest_ = 0;
    int installCount_ = 0;
    int droppedCount_ = 0;
};

// The previews for one source picture, in strip order (types and images), with the exclusions.
struct FilterPreviews {
    std::vector<gfx::ImagePtr> images;
    std::vector<FilterType> types;
};
FilterPreviews buildFilterPreviews(const gfx::ImagePtr& source, const std::vector<FilterType>& exclude);

}  // namespace vl
