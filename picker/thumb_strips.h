#pragma once
// The thumbnail strips that the editors put into their bottom panels, shown in the photo grid's
// PhotoCell:
//
// ImageCollectionView: a strip of option thumbnails (mask shapes, background pictures, frames) with
// one selected item, marked by the cell's check mark alone.
// MaskCollectionView: the fixed strip of mask shapes of the Grid editor's single-photo editor and
// the photo-cutting screen; item 0 is the entry for no mask.
//
// Both build themselves once from the frame given at creation. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/view.h"

namespace vl {

class PhotoCell;

// One option of an ImageCollectionView: the path of a picture file, a picture, or a pair of pictures
// (the dark look first, the light look second). Anything else (nothing, a list of another length)
// shows an empty cell and passes no pictures.
using ThumbItem = std::variant<std::monostate, std::string, gfx::ImagePtr, std::vector<gfx::ImagePtr>>;

class ImageCollectionView : public ui::View,
                            public ui::CollectionViewDataSource,
                            public ui::CollectionViewDelegate {
public:
    static constexpr double kSpacing = 15;
    static constexpr double kCheckSide = 20;

    // ui::make<ImageCollectionView>(frame, ratio): `ratio` is one item's width over its height.
    explicit ImageCollectionView(double ratio = 1);

    // Called on a tap, while selectedIndex still holds the previous choice, with the item's
    // thumbnail and picture (see thumbAndPictureForItem) and its index. The host captures itself
    // weakly.
    std::function<void(const gfx::ImagePtr& thumb, const gfx::ImagePtr& picture, std::int64_t index)> selectedBlock;

    const std::vector<ThumbItem>& dataSource() const { return dataSource_; }
    // Stores the items and reloads.
    void setDataSource(std::vector<ThumbItem> items);
    double ratio() const { return ratio_; }
    // Stores the ratio and sizes the items again.
    void setRatio(double ratio);
    // -1: nothing is selected.
    std::int64_t selectedIndex() const { return selectedIndex_; }
    // Stores the index and reloads.
    void setSelectedIndex(std::int64_t index);
    // The background of every cell; none by default.
    std::optional<gfx::Color> cellBgColor;
    bool allowCellCorner = false;   // rounds the cells (8 pt)
    bool alignCenter() const { return alignCenter_; }
    // Stores the flag and sets the content insets by the view's shape: 15 on the left and right when
    // it is at least as wide as high, else 15 on the top and bottom. Every layout pass does it again.
    void setAlignCenter(bool alignCenter);

    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<ui::CollectionViewFlowLayout>& flowLayout() const { return flowLayout_; }

    // One item's size: (width, width / ratio) in a view taller than wide, else (height x ratio,
    // height). A ratio that is not a finite number above 0 counts as 1.
    static gfx::Size itemSizeFor(gfx::Size viewSize, double ratio);
    // For a path: the picture of that file as thumbnail when the path contains "thumb-" (else none),
    // and as picture the file at the path with every "thumb-" taken out. For a picture: no thumbnail
    // and the picture. For anything else: neither.
    static std::pair<gfx::ImagePtr, gfx::ImagePtr> thumbAndPictureForItem(const ThumbItem& item);

    long numberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                     const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    double ratio_;
    std::vector<ThumbItem> dataSource_;
    std::int64_t selectedIndex_ = -1;
    bool alignCenter_ = false;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout_;
};

class MaskCollectionView : public ui::View,
                           public ui::CollectionViewDataSource,
                           public ui::CollectionViewDelegate {
public:
    static constexpr double kItemSide = 35;
    static constexpr double kStripHeight = 40;

    // The mask shapes in their order: "textmask-0" (no mask), the four shapes and the fruit, then
    // "lab-mask1.png" to "lab-mask15.png".
    static std::vector<std::string> maskPictureNames();

    // Called on a tap with the shape's picture and its index; index 0 means no mask.
    std::function<void(const gfx::ImagePtr& picture, std::int64_t index)> selectedBlock;

    // 0.8 on a screen narrower than 375 pt, else 1; scales the gap between the shapes.
    double deviceRatio() const { return deviceRatio_; }
    // The shapes that could be drawn, in order (a picture that cannot be loaded is left out).
    const std::vector<gfx::ImagePtr>& dataSource() const { return dataSource_; }
    std::int64_t selectedIndex() const { return selectedIndex_; }
    // Only stores: set it before the strip is shown.
    void setSelectedIndex(std::int64_t index) { selectedIndex_ = index; }
    // The visible cell of the selected shape shows itself unselected, and nothing is selected.
    void clearSelectedStatus();

    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<ui::CollectionViewFlowLayout>& flowLayout() const { return flowLayout_; }

    long numberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                     const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    double deviceRatio_ = 1;
    std::vector<gfx::ImagePtr> dataSource_;
    std::int64_t selectedIndex_ = 0;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout_;
};

}  // namespace vl
