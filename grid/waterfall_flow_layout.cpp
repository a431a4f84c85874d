/*
 * Places cells in one row, one column or a waterfall of several columns. A preparation forgets the
 * old frames and running extents, then places the items in index order, each one starting from the
 * edges its predecessors left behind. The resulting frames are kept by item number, and rectangle
 * queries and the content size read what that pass left. Placement moves the shared extents, so
 * its order matters and the cache must be emptied together with them. Settings come from a weakly
 * held delegate, with defaults once it is gone.
 */
#include "grid/waterfall_flow_layout.h"

#include <algorithm>

#include "platform/ui/collection_view.h"

namespace vl {

long WaterFallFlowLayout::colunmCount() {
    auto d = delegateLocked();
    if (!d) return 1;
    return d->columnCountInWaterFallLayout(*this).value_or(1);
}

double WaterFallFlowLayout::columnSpacing() {
    auto d = delegateLocked();
    return d ? d->columnSpacingInWaterFallLayout(*this).value_or(0) : 0;
}

double WaterFallFlowLayout::rowSpacing() {
    auto d = delegateLocked();
    return d ? d->rowSpacingInWaterFallLayout(*this).value_or(0) : 0;
}

gfx::EdgeInsets WaterFallFlowLayout::edgeInsets() {
    auto d = delegateLocked();
    return d ? d->edgeInsetdInWaterFallLayout(*this).value_or(gfx::EdgeInsets{}) : gfx::EdgeInsets{};
}

long WaterFallFlowLayout::scrollDirection() {
    auto d = delegateLocked();
    return d ? d->scrollDirectionInWaterFallLayout(*this).value_or(0) : 0;
}

// A negative override means the collection view is asked, and of that only section 0 counts. No
// view or no section gives 0.
long WaterFallFlowLayout::itemCount() const {
    if (itemCountOverride >= 0) return itemCountOverride;
    ui::CollectionView* cv = collectionView();
    if (!cv || cv->numberOfSections() < 1) return 0;
    return cv->numberOfItemsInSection(0);
}

// The cache has to go first: a frame left in it would be returned as it is, and the running
// heights would not advance past that item.
void WaterFallFlowLayout::prepareLayout() {
    ui::CollectionViewFlowLayout::prepareLayout();
    cellFrameDictionary.clear();
    contentHeight = 0;
    contentWidth = 0;
    columnHeightArray.clear();
    columnWidthArray.clear();
    const long columns = colunmCount();
    if (columns >= 2) {
        columnHeightArray.assign(std::size_t(columns), 0.0);
        columnWidthArray.assign(std::size_t(columns), 0.0);
    }
    attrsArray.clear();
    const long count = itemCount();
    for (long i = 0; i < count; ++i) {
        if (auto attributes = layoutAttributesForItemAtIndexPath(ui::IndexPath::forItem(i, 0)))
            attrsArray.push_back(*attributes);
        // Placement has already written this item's slot in the list for its direction, so there
        // the zero lands one further on and the next item overwrites it.
        if (columns == 1) {
            columnHeightArray.push_back(0);
            columnWidthArray.push_back(0);
        }
    }
}

std::optional<ui::LayoutAttributes> WaterFallFlowLayout::layoutAttributesForItemAtIndexPath(const ui::IndexPath& indexPath) {
    const std::string key = std::to_string(indexPath.item);
    if (auto it = cellFrameDictionary.find(key); it != cellFrameDictionary.end())
        return ui::LayoutAttributes::forCell(indexPath, it->second);
    auto d = delegateLocked();
    const gfx::Size size = d ? d->sizeForItemAtIndex(*this, indexPath.item) : gfx::Size{};
    const double w = size.width, h = size.height;
    const gfx::EdgeInsets ins = edgeInsets();
    const long columns = colunmCount();
    const long k = indexPath.item;
    gfx::Rect frame;
    // The per-item lists grow as items are placed; a query outside a preparation extends them.
    auto at = [](std::vector<double>& list, long i) -> double& {
        if (list.size() <= std::size_t(i)) list.resize(std::size_t(i) + 1, 0.0);
        return list[std::size_t(i)];
    };
    if (columns <= 1) {
        if (scrollDirection() == 1) {
            contentHeight = h + ins.top;
            // The first item starts at the inset, with no spacing before it. With left inset 7,
            // width 40 and spacing 10, the next one starts at 47 + 10 = 57.
            const double x = k == 0 ? ins.left : double(float(at(columnWidthArray, k - 1))) + columnSpacing();
            contentWidth = x + w;
            at(columnWidthArray, k) = x + w;
            frame = {x, ins.top, w, h};
        } else {
            contentWidth = w + ins.left;
            const double y = k == 0 ? ins.top : double(float(at(columnHeightArray, k - 1))) + rowSpacing();
            contentHeight = y + h;
            at(columnHeightArray, k) = y + h;
            frame = {ins.left, y, w, h};
        }
    } else {
        if (columnHeightArray.size() < std::size_t(columns)) columnHeightArray.resize(std::size_t(columns), 0.0);
        long j = 0;
        if (sorted) {
            j = k % columns;
        } else {
            // The strict comparison keeps the leftmost column on a tie: heights 80, 50, 50 give
            // column 1.
            for (long c = 1; c < columns; ++c)
                if (columnHeightArray[std::size_t(c)] < columnHeightArray[std::size_t(j)]) j = c;
        }
        const double t = columnHeightArray[std::size_t(j)];
        // The item's own width sets the column step, so columns line up only while the sizes share
        // one width.
        const double x = ins.left + double(j) * (w + columnSpacing());
        // The cap limits the scrollable width, not the frames. screenWidth must be set before
        // placing, as its default 0 holds the width at 0.
        if (x + w > contentWidth) contentWidth = std::min(x + w, screenWidth);
        // A height of 0 marks an empty column, which takes the top inset instead of row spacing.
        const double y = t == 0 ? t + ins.top : t + rowSpacing();
        frame = {x, y, w, h};
        columnHeightArray[std::size_t(j)] = y + h;
        contentHeight = std::max(contentHeight, y + h);
    }
    // Without this entry a repeated query would place the item again, further down its column.
    cellFrameDictionary[key] = frame;
    return ui::LayoutAttributes::forCell(indexPath, frame);
}

std::vector<ui::LayoutAttributes> WaterFallFlowLayout::layoutAttributesForElementsInRect(const gfx::Rect& rect) {
    std::vector<ui::LayoutAttributes> out;
    for (const ui::LayoutAttributes& a : attrsArray) {
        auto it = cellFrameDictionary.find(std::to_string(a.indexPath.item));
        const gfx::Rect frame = it != cellFrameDictionary.end() ? it->second : a.frame();
        if (rect.intersects(frame)) out.push_back(ui::LayoutAttributes::forCell(a.indexPath, frame));
    }
    return out;
}

// The left and top insets are already part of the frames' positions, so only the opposite sides
// are added here.
gfx::Size WaterFallFlowLayout::collectionViewContentSize() {
    const gfx::EdgeInsets ins = edgeInsets();
    return {contentWidth + ins.right, contentHeight + ins.bottom};
}

}  // namespace vl
