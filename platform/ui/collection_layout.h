#pragma once
// Collection layouts: the objects that place a collection view's cells and supplementary views.
//
// A layout answers, in content coordinates, where each element goes (its layout attributes), which
// elements fall in a rectangle, and how big the content is. The collection view calls
// prepareLayout() before it asks anything after an invalidation (a reload, a batch update, a
// layout change, invalidateLayout(), or a bounds change for which
// shouldInvalidateLayoutForBoundsChange answers yes), then asks layoutAttributesForElementsInRect
// for its visible rectangle at every layout and scroll step; a layout may return more than the
// rectangle holds (the collection view shows only what overlaps its bounds). After a drag it asks
// targetContentOffsetForProposedContentOffset(proposed, velocity), so a layout can snap where the
// content comes to rest.
//
// Subclasses override the virtual methods; the defaults describe an empty layout. A layout may cache
// in prepareLayout (or lazily in its queries, which are not const for that reason). It reads its
// collection view through collectionView() (numberOfSections, numberOfItemsInSection, bounds,
// contentOffset, adjustedContentInset, its delegate); the pointer is null while the layout belongs
// to no collection view.

#include <compare>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/geometry.h"

namespace ui {

class CollectionView;

// A position in a sectioned list: item (or row) `item` of section `section`. Ordered by section,
// then item.
struct IndexPath {
    long section = 0;
    long item = 0;

    long row() const { return item; }
    static IndexPath forItem(long item, long section) { return {section, item}; }
    static IndexPath forRow(long row, long section) { return {section, row}; }

    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
    friend bool operator==(const IndexPath&, const IndexPath&) = default;
};

std::string toString(const IndexPath& indexPath);   // "[section, item]"

enum class CollectionElementCategory { Cell = 0, SupplementaryView = 1, DecorationView = 2 };

// The kinds of supplementary view the flow layout makes.
inline constexpr const char* kCollectionElementKindSectionHeader = "CollectionElementKindSectionHeader";
inline constexpr const char* kCollectionElementKindSectionFooter = "CollectionElementKindSectionFooter";

// Where one element goes. The frame is the untransformed rectangle (centre and size); the transform
// acts about the centre, as a view's does.
struct CollectionViewLayoutAttributes {
    IndexPath indexPath;
    CollectionElementCategory category = CollectionElementCategory::Cell;
    std::string elementKind;   // for supplementary views
    gfx::Point center;
    gfx::Size size;
    gfx::AffineTransform transform;
    double alpha = 1;
    long zIndex = 0;
    bool hidden = false;

    gfx::Rect frame() const { return {center.x - size.width / 2, center.y - size.height / 2, size.width, size.height}; }
    void setFrame(const gfx::Rect& frame) {
        size = frame.size;
        center = frame.center();
    }

    static CollectionViewLayoutAttributes forCell(const IndexPath& indexPath, const gfx::Rect& frame);
    static CollectionViewLayoutAttributes forSupplementaryView(const std::string& kind, const IndexPath& indexPath,
                                                               const gfx::Rect& frame);
};

using LayoutAttributes = CollectionViewLayoutAttributes;

// True when the two rectangles share some area (edges that only touch do not count).
bool rectsOverlap(const gfx::Rect& a, const gfx::Rect& b);

class CollectionViewLayout : public std::enable_shared_from_this<CollectionViewLayout> {
public:
    // The zIndex of the item that follows the finger during interactive movement.
    static constexpr long kMovingItemZIndex = 10000;

    CollectionViewLayout() = default;
    virtual ~CollectionViewLayout();
    CollectionViewLayout(const CollectionViewLayout&) = delete;
    CollectionViewLayout& operator=(const CollectionViewLayout&) = delete;

    // The collection view this layout belongs to (non-owning); nullptr when none.
    CollectionView* collectionView() const { return collectionView_; }

    // Called before the collection view asks for attributes after an invalidation.
    virtual void prepareLayout() {}
    virtual std::vector<LayoutAttributes> layoutAttributesForElementsInRect(const gfx::Rect& rect) {
        (void)rect;
        return {};
    }
    virtual std::optional<LayoutAttributes> layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) {
        (void)indexPath;
        return std::nullopt;
    }
    virtual std::optional<LayoutAttributes> layoutAttributesForSupplementaryViewOfKind(const std::string& kind,
                                                                                       const IndexPath& indexPath) {
        (void)kind;
        (void)indexPath;
        return std::nullopt;
    }
    virtual gfx::Size collectionViewContentSize() { return {}; }

    // Where the content comes to rest: after a drag (with the velocity in pt/ms) and after
    // updates or a layout change (without). By default where proposed; the first calls the second.
    virtual gfx::Point targetContentOffsetForProposedContentOffset(gfx::Point proposed, gfx::Point velocity) {
        (void)velocity;
        return targetContentOffsetForProposedContentOffset(proposed);
    }
    virtual gfx::Point targetContentOffsetForProposedContentOffset(gfx::Point proposed) { return proposed; }

    // Asked for every change of the collection view's bounds (scrolling included); yes makes it
    // invalidate the layout. No by default.
    virtual bool shouldInvalidateLayoutForBoundsChange(const gfx::Rect& newBounds) {
        (void)newBounds;
        return false;
    }
    // The collection view prepares the layout again before its next query.
    virtual void invalidateLayout();

    // The item under the finger during interactive movement: by default the attributes of its
    // current slot, centred on `position`, above the others.
    virtual LayoutAttributes layoutAttributesForInteractivelyMovingItem(const IndexPath& indexPath, gfx::Point position);

private:
    friend class CollectionView;
    CollectionView* collectionView_ = nullptr;
};

using CollectionViewLayoutPtr = std::shared_ptr<CollectionViewLayout>;

}  // namespace ui
