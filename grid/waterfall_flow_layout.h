#pragma once
// WaterFallFlowLayout: the Grid editor's photo grid layout. Either one line of cells (a row that
// scrolls sideways, or a column) or a waterfall of equal-width columns, filled in turn (`sorted`)
// or shortest column first. Every frame is computed once per preparation from the delegate's sizes
// and settings and kept by item; queries read the cache.
//
// Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/ui/flow_layout.h"

namespace vl {

class WaterFallFlowLayout;

// What the layout asks its host. Every answer but the size is optional (nullopt: the default).
class WaterFallFlowLayoutDelegate {
public:
    virtual ~WaterFallFlowLayoutDelegate() = default;
    virtual gfx::Size sizeForItemAtIndex(WaterFallFlowLayout& layout, long index) = 0;
    virtual std::optional<long> columnCountInWaterFallLayout(WaterFallFlowLayout&) { return std::nullopt; }       // 1
    virtual std::optional<double> columnSpacingInWaterFallLayout(WaterFallFlowLayout&) { return std::nullopt; }   // 0
    virtual std::optional<double> rowSpacingInWaterFallLayout(WaterFallFlowLayout&) { return std::nullopt; }      // 0
    virtual std::optional<gfx::EdgeInsets> edgeInsetdInWaterFallLayout(WaterFallFlowLayout&) { return std::nullopt; }
    // 0 vertical, 1 horizontal.
    virtual std::optional<long> scrollDirectionInWaterFallLayout(WaterFallFlowLayout&) { return std::nullopt; }
};

class WaterFallFlowLayout : public ui::CollectionViewFlowLayout {
public:
    std::vector<ui::LayoutAttributes> attrsArray;
    std::vector<double> columnHeightArray;   // per column (waterfall) or per item (vertical line)
    std::vector<double> columnWidthArray;    // per item (horizontal line)
    double contentHeight = 0;                // without the bottom inset
    double contentWidth = 0;                 // without the right inset
    bool alignHeight = false;
    bool sorted = false;                     // waterfall: item k in column k mod count
    double screenWidth = 0;                  // cap of a waterfall's content width
    std::map<std::string, gfx::Rect> cellFrameDictionary;

    void setDelegate(const std::shared_ptr<WaterFallFlowLayoutDelegate>& delegate) { delegate_ = delegate; }

    // The settings, asked from the delegate every time.
    long colunmCount();
    double columnSpacing();
    double rowSpacing();
    gfx::EdgeInsets edgeInsets();
    long scrollDirection();

    // The number of items prepared when the layout belongs to no collection view (tests, the
    // editor's own arithmetic); the collection view's count otherwise.
    long itemCountOverride = -1;

    void prepareLayout() override;
    std::optional<ui::LayoutAttributes> layoutAttributesForItemAtIndexPath(const ui::IndexPath& indexPath) override;
    std::vector<ui::LayoutAttributes> layoutAttributesForElementsInRect(const gfx::Rect& rect) override;
    gfx::Size collectionViewContentSize() override;
    bool shouldInvalidateLayoutForBoundsChange(const gfx::Rect&) override { return false; }

private:
    long itemCount() const;
    std::shared_ptr<WaterFallFlowLayoutDelegate> delegateLocked() const { return delegate_.lock(); }
    std::weak_ptr<WaterFallFlowLayoutDelegate> delegate_;
};

}  // namespace vl
