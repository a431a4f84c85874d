#pragma once
// ColorThumbView: the short, one-line strip of small swatches under a colour heading (the text
// panels' colours, the watermark tint, the wallpaper calendar colour): a handful of colour values
// followed by a "more" cell. A swatch tap reports its value with more = false; the "more" cell
// reports the current value (nothing when none was ever chosen) with more = true, and the host
// opens its full colour list or the custom colour popup. The host keeps the solid list as a list of
// recent colours through replaceWithColors.
//
// Values match exactly here (sameColorValue): a Display P3 white is not an sRGB white.
//
// The geometry, row count, maxCount and the lists are fixed at creation. Each list takes at most
// as many built-in values as its table has and never fewer than none, so a one-row strip 800 pt
// or wider shows the whole table and a narrow strip with the transparent item shows that item
// alone.
//
// No application singletons here: the photo-editing plug-in builds this file too. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "panels/color_value.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

namespace vl {

class ColorThumbView : public ui::View, public ui::CollectionViewDataSource, public ui::CollectionViewDelegate {
public:
    static constexpr const char* kMoreIdentifier = "MoreIdentifier";
    // The value (nothing after a "more" tap before any choice) and whether the "more" cell was tapped.
    using ThumbColorHandler = std::function<void(const std::optional<ColorValue>& colors, bool more)>;

    // ui::make<ColorThumbView>(frame): the cut lists with the "more" cell;
    // ui::make<ColorThumbView>(frame, allowClear, false): the transparent item first in the solid list;
    // ui::make<ColorThumbView>(frame, false, true): the whole built-in lists and no "more" cell.
    explicit ColorThumbView(bool allowClear = false, bool forWatermark = false)
        : forWatermark_(forWatermark), allowClear_(allowClear) {}

    ThumbColorHandler selectedBlock;
    // What is shown, in order. A host may replace it (then reload collectionView()); the next
    // setShowGradient change or replaceWithColors rebuilds it.
    std::vector<ColorValue> dataSource;

    bool forWatermark() const { return forWatermark_; }
    bool allowClear() const { return allowClear_; }
    long row() const { return row_; }
    long maxCount() const { return maxCount_; }
    double itemSide() const { return itemSide_; }
    const std::vector<ColorValue>& colorArray() const { return colorArray_; }
    const std::vector<ColorValue>& gradientArray() const { return gradientArray_; }

    const std::optional<ColorValue>& selectedColorArray() const { return selectedColorArray_; }
    // Stores the value and reloads, so that the equal swatch carries the mark.
    void setSelectedColorArray(std::optional<ColorValue> colors);

    bool showGradient() const { return showGradient_; }
    // Shows the gradients (YES) or the solid list (NO); nothing when the flag does not change.
    void setShowGradient(bool show);
    // Makes `colors` current. A value not in the solid list drops the list's last value and leads
    // it (the length stays); a known one keeps its place. The solid list is shown again, whatever
    // showGradient says. `index` is not used.
    void replaceWithColors(const ColorValue& colors, long index = 0);

    // Fits the collection view to the bounds and reloads; a host that changes the frame calls it.
    void setupViews() override;

    const std::shared_ptr<ui::CollectionViewFlowLayout>& flowLayout() const { return flowLayout_; }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<ui::ImageView>& moreImageView() const { return moreImageView_; }
    // Index of the "more" cell; -1 for a watermark strip.
    long moreItemIndex() const { return forWatermark_ ? -1 : long(dataSource.size()); }

    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;

protected:
    void initView() override;

private:
    void remarkVisibleCells();

    bool forWatermark_ = false;
    bool allowClear_ = false;
    bool showGradient_ = false;
    long row_ = 1;
    long maxCount_ = 9;
    double itemSide_ = 0;
    std::vector<ColorValue> colorArray_;
    std::vector<ColorValue> gradientArray_;
    std::optional<ColorValue> selectedColorArray_;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<ui::ImageView> moreImageView_;
};

}  // namespace vl
