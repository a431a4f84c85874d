/*
 * Computes item frames, touch points and scroll targets. The column layout works out its frames
 * once in prepareLayout and answers later queries from that array, so its answers are as fresh as
 * the last prepare. The touch views let their base class handle a touch first, then share one
 * helper that picks a touch, converts it to the view's coordinates and calls the matching block.
 * Both carousels pass the flow layout's attributes through one scaling helper, and their snapping
 * helper asks the layout for its own attributes again to find the target.
 */
#include "controls/touch_views.h"

#include <cmath>
#include <limits>

namespace vl {

// --- HorizontalFlowLayout -------------------------------------------------------------------------

void HorizontalFlowLayout::prepareLayout() {
    // Cleared before the early return, so a layout without a collection view or section reports no
    // items instead of stale ones.
    attrsArray_.clear();
    ui::CollectionView* cv = collectionView();
    if (!cv || cv->numberOfSections() < 1) return;
    const long count = cv->numberOfItemsInSection(0);
    const gfx::EdgeInsets inset = cv->contentInset();
    const gfx::Rect b = cv->bounds();
    const double w = itemSize().width, h = itemSize().height, s = minimumLineSpacing();
    // Rows per column; an item height of 0 or less gives a single row.
    long rows = 1;
    if (h > 0) {
        // Rounding up lets a last row be partly hidden: 100 pt of usable height with 40 pt items
        // gives 2.5, so 3 rows.
        const double r = std::ceil((b.height() - inset.top - inset.bottom) / h);
        // Insets larger than the bounds give a result below 1, which falls back to one row and
        // keeps the division by rows below valid. The upper test keeps the conversion to long in
        // range.
        rows = r >= 1 && r < double(std::numeric_limits<long>::max()) ? long(r) : 1;
    }
    // Only one column fits across: every item gets a row of its own.
    const bool stacked = b.width() < 2 * w && b.width() >= w;
    attrsArray_.reserve(size_t(count > 0 ? count : 0));
    for (long i = 0; i < count; ++i) {
        ui::LayoutAttributes a;
        a.indexPath = ui::IndexPath::forItem(i, 0);
        // Items run down a column before the next one starts: with 2 rows, item 2 gets column 1,
        // row 0. Stacked items stay in column 0 and ignore rows.
        const long c = stacked ? 0 : i / rows, r = stacked ? i : i % rows;
        // Only the left inset shifts the frames; the top inset counts in the row calculation
        // alone. The line spacing separates columns and rows alike.
        a.setFrame({inset.left + (w + s) * double(c), (h + s) * double(r), w, h});
        attrsArray_.push_back(a);
    }
}

std::optional<ui::LayoutAttributes> HorizontalFlowLayout::layoutAttributesForItemAtIndexPath(
    const ui::IndexPath& indexPath) {
    // The array is filled in item order, so the item number is its index. Before the first
    // prepareLayout the array is empty and each path gets nullopt.
    if (indexPath.section != 0 || indexPath.item < 0 || indexPath.item >= long(attrsArray_.size())) return std::nullopt;
    return attrsArray_[size_t(indexPath.item)];
}

std::vector<ui::LayoutAttributes> HorizontalFlowLayout::layoutAttributesForElementsInRect(const gfx::Rect&) {
    return attrsArray_;
}

gfx::Size HorizontalFlowLayout::collectionViewContentSize() {
    ui::CollectionView* cv = collectionView();
    if (!cv) return {};
    const double left = cv->contentInset().left;
    // The last item lies in the rightmost column, so its right edge gives the width. That edge
    // already contains the left inset, which is added once more: left 7 and an edge at 92 make 99.
    const double width = attrsArray_.empty() ? left : left + attrsArray_.back().frame().maxX();
    return {width, cv->bounds().height()};
}

// --- Touch forwarding -----------------------------------------------------------------------------

namespace {

std::optional<gfx::Point> anyLocation(const ui::TouchSet& touches, const ui::View* view) {
    // With several fingers down, the first non-null touch in the set's own order is used, and the
    // others are ignored.
    for (const auto& t : touches)
        if (t) return t->locationInView(view);
    return std::nullopt;
}

void forward(const ui::TouchSet& touches, const ui::View* view, bool allow, const TouchPointBlock& block) {
    if (!allow || !block) return;
    if (auto p = anyLocation(touches, view)) block(*p);
}

}  // namespace

void CustomView::touchesBegan(const ui::TouchSet& touches, const ui::Event* event) {
    ui::View::touchesBegan(touches, event);
    // Stored before the block is called, so a host can read beganPoint from inside beganBlock.
    if (allowSwipe)
        if (auto p = anyLocation(touches, this)) beganPoint = *p;
    forward(touches, this, allowSwipe, beganBlock);
}

void CustomView::touchesMoved(const ui::TouchSet& touches, const ui::Event* event) {
    ui::View::touchesMoved(touches, event);
    forward(touches, this, allowSwipe, movedBlock);
}

void CustomView::touchesEnded(const ui::TouchSet& touches, const ui::Event* event) {
    ui::View::touchesEnded(touches, event);
    forward(touches, this, allowSwipe, endedBlock);
}

void CustomView::touchesCancelled(const ui::TouchSet& touches, const ui::Event* event) {
    ui::View::touchesCancelled(touches, event);
    // A cancelled touch calls the ended block too, so a host that began a drag gets its finish; it
    // can't tell the two endings apart.
    forward(touches, this, allowSwipe, endedBlock);
}

void CustomCollectionView::touchesBegan(const ui::TouchSet& touches, const ui::Event* event) {
    ui::CollectionView::touchesBegan(touches, event);
    if (auto p = anyLocation(touches, this)) beganPoint = *p;
    forward(touches, this, allowSwipe, beganBlock);
}

void CustomCollectionView::touchesMoved(const ui::TouchSet& touches, const ui::Event* event) {
    ui::CollectionView::touchesMoved(touches, event);
    forward(touches, this, allowSwipe, movedBlock);
}

void CustomCollectionView::touchesEnded(const ui::TouchSet& touches, const ui::Event* event) {
    ui::CollectionView::touchesEnded(touches, event);
    forward(touches, this, allowSwipe, endedBlock);
}

void CustomCollectionView::touchesCancelled(const ui::TouchSet& touches, const ui::Event* event) {
    ui::CollectionView::touchesCancelled(touches, event);
    forward(touches, this, allowSwipe, endedBlock);
}

bool PtCollectionView::shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) {
    // The base class can refuse first, and allowBlock isn't asked then. The recognizer isn't
    // examined here, so the block decides for whichever one is passed in.
    if (!ui::CollectionView::shouldReceiveTouch(recognizer, touch)) return false;
    if (!allowBlock || !touch) return true;
    return allowBlock(touch->locationInView(this));
}

bool TouchPropagatedScrollView::touchesShouldCancelInContentView(ui::View*) { return true; }

// --- Carousels ------------------------------------------------------------------------------------

namespace {

void scaleByDistance(std::vector<ui::LayoutAttributes>& items, const ui::CollectionView& cv) {
    const double width = cv.bounds().width();
    // Written as a negation so that a NaN width leaves here as well as zero, before the division.
    if (!(width > 0)) return;
    const double middle = cv.contentOffset().x + width / 2;
    for (auto& a : items) {
        // Full size in the middle, shrinking linearly with distance: in a 300 pt wide view, an
        // item centred 100 pt away gets 1 - 100/300, about 0.67.
        const double scale = 1 - std::fabs(a.center.x - middle) / width;
        a.transform = gfx::AffineTransform::scale(scale, scale);
    }
}

gfx::Point snapToMiddle(ui::CollectionViewLayout& layout, gfx::Point proposed, double searchY) {
    ui::CollectionView* cv = layout.collectionView();
    if (!cv) return proposed;
    const gfx::Size size = cv->bounds().size;
    const double middle = proposed.x + size.width / 2;
    // This is a virtual call, so the items come back already scaled for the current offset. That
    // doesn't disturb the search, which reads centres and not frames.
    const auto items = layout.layoutAttributesForElementsInRect({proposed.x, searchY, size.width, size.height});
    const ui::LayoutAttributes* best = nullptr;
    for (const auto& a : items)
        if (a.category == ui::CollectionElementCategory::Cell &&
            (!best || std::fabs(a.center.x - middle) < std::fabs(best->center.x - middle)))
            best = &a;
    if (!best) return proposed;
    // The inverse of the middle computed above: a centre at 250 in a 300 pt wide view gives offset
    // 100. The vertical offset passes through unchanged.
    return {best->center.x - size.width / 2, proposed.y};
}

}  // namespace

void CustomFlowLayout::prepareLayout() {
    // Set before the base class computes its frames from it. As this runs at each prepare,
    // mItemSize overrides an item size set on the layout from outside.
    setItemSize(mItemSize);
    ui::CollectionViewFlowLayout::prepareLayout();
}

std::vector<ui::LayoutAttributes> CustomFlowLayout::layoutAttributesForElementsInRect(const gfx::Rect& rect) {
    auto items = ui::CollectionViewFlowLayout::layoutAttributesForElementsInRect(rect);
    if (collectionView()) scaleByDistance(items, *collectionView());
    return items;
}

gfx::Point CustomFlowLayout::targetContentOffsetForProposedContentOffset(gfx::Point proposed, gfx::Point) {
    return snapToMiddle(*this, proposed, proposed.y);
}

// The scale depends on the content offset, and scrolling moves the bounds, so the attributes must
// be asked for again at each scroll step.
bool CustomFlowLayout::shouldInvalidateLayoutForBoundsChange(const gfx::Rect&) { return true; }

std::vector<ui::LayoutAttributes> PagedCollectionFlowLayout::layoutAttributesForElementsInRect(const gfx::Rect& rect) {
    std::vector<ui::LayoutAttributes> copies = ui::CollectionViewFlowLayout::layoutAttributesForElementsInRect(rect);
    if (collectionView()) scaleByDistance(copies, *collectionView());
    return copies;
}

gfx::Point PagedCollectionFlowLayout::targetContentOffsetForProposedContentOffset(gfx::Point proposed, gfx::Point) {
    // The search rectangle starts at y 0 whatever the proposed y is, while the returned offset
    // still keeps that y.
    return snapToMiddle(*this, proposed, 0);
}

bool PagedCollectionFlowLayout::shouldInvalidateLayoutForBoundsChange(const gfx::Rect&) { return true; }

}  // namespace vl
