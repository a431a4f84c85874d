#include "platform/ui/collection_layout.h"

#include "platform/ui/collection_view.h"

namespace ui {

std::string toString(const IndexPath& p) { return "[" + std::to_string(p.section) + ", " + std::to_string(p.item) + "]"; }

CollectionViewLayoutAttributes CollectionViewLayoutAttributes::forCell(const IndexPath& indexPath, const gfx::Rect& frame) {
    CollectionViewLayoutAttributes a;
    a.indexPath = indexPath;
    a.category = CollectionElementCategory::Cell;
    a.setFrame(frame);
    return a;
}

CollectionViewLayoutAttributes CollectionViewLayoutAttributes::forSupplementaryView(const std::string& kind,
                                                                                   const IndexPath& indexPath,
                                                                                   const gfx::Rect& frame) {
    CollectionViewLayoutAttributes a;
    a.indexPath = indexPath;
    a.category = CollectionElementCategory::SupplementaryView;
    a.elementKind = kind;
    a.setFrame(frame);
    return a;
}

bool rectsOverlap(const gfx::Rect& a, const gfx::Rect& b) {
    if (a.isNull() || b.isNull()) return false;
    const gfx::Rect x = a.standardized(), y = b.standardized();
    return x.minX() < y.maxX() && y.minX() < x.maxX() && x.minY() < y.maxY() && y.minY() < x.maxY();
}

CollectionViewLayout::~CollectionViewLayout() = default;

void CollectionViewLayout::invalidateLayout() {
    if (collectionView_) collectionView_->layoutDidInvalidate();
}

LayoutAttributes CollectionViewLayout::layoutAttributesForInteractivelyMovingItem(const IndexPath& indexPath,
                                                                                  gfx::Point position) {
    LayoutAttributes a = layoutAttributesForItemAtIndexPath(indexPath).value_or(LayoutAttributes::forCell(indexPath, {}));
    a.center = position;
    a.zIndex = kMovingItemZIndex;
    return a;
}

}  // namespace ui
