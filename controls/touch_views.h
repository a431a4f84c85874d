#pragma once
// Collection layouts and views that hand their touches to their hosts.
//
// HorizontalFlowLayout fills columns top to bottom and scrolls sideways (the colour swatch strips,
// the font list). CustomView and CustomCollectionView pass the touches that land on them to three
// blocks while allowSwipe is on: the editors' canvases on which a new text box is dragged out.
// PtCollectionView lets its host veto the touches its scrolling may take. TouchPropagatedScrollView
// scrolls even when the drag starts on a button. CustomFlowLayout and PagedCollectionFlowLayout are
// carousels that shrink items away from the centre and snap the nearest one to it.

#include <functional>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"

namespace vl {

// Item size and minimumLineSpacing come from the flow-layout settings; the host sets the
// collection view's content insets. Only section 0 is laid out.
class HorizontalFlowLayout : public ui::CollectionViewFlowLayout {
public:
    const std::vector<ui::LayoutAttributes>& attrsArray() const { return attrsArray_; }

    void prepareLayout() override;
    std::optional<ui::LayoutAttributes> layoutAttributesForItemAtIndexPath(const ui::IndexPath& indexPath) override;
    // Every item's attributes, whatever the rectangle.
    std::vector<ui::LayoutAttributes> layoutAttributesForElementsInRect(const gfx::Rect& rect) override;
    gfx::Size collectionViewContentSize() override;

private:
    std::vector<ui::LayoutAttributes> attrsArray_;
};

using TouchPointBlock = std::function<void(gfx::Point location)>;

// A plain container; beganPoint is stored only while allowSwipe is on.
class CustomView : public ui::View {
public:
    gfx::Point beganPoint;
    bool allowSwipe = false;
    TouchPointBlock beganBlock;
    TouchPointBlock movedBlock;
    TouchPointBlock endedBlock;

    void setAllowSwipe(bool allow) { allowSwipe = allow; }

    void touchesBegan(const ui::TouchSet& touches, const ui::Event* event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event* event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event* event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event* event) override;
};

// A collection view; beganPoint is stored at every touch-down, whatever allowSwipe says.
class CustomCollectionView : public ui::CollectionView {
public:
    using ui::CollectionView::CollectionView;

    gfx::Point beganPoint;
    bool allowSwipe = false;
    TouchPointBlock beganBlock;
    TouchPointBlock movedBlock;
    TouchPointBlock endedBlock;

    void setAllowSwipe(bool allow) { allowSwipe = allow; }

    void touchesBegan(const ui::TouchSet& touches, const ui::Event* event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event* event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event* event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event* event) override;
};

// Its pan takes a touch when allowBlock is unset or answers true for the touch's location.
class PtCollectionView : public ui::CollectionView {
public:
    using ui::CollectionView::CollectionView;

    std::function<bool(gfx::Point location)> allowBlock;
    void setAllowBlock(std::function<bool(gfx::Point location)> block) { allowBlock = std::move(block); }

    bool shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) override;
};

// Cancels the touches of every content view, buttons included, once a drag begins.
class TouchPropagatedScrollView : public ui::ScrollView {
public:
    bool touchesShouldCancelInContentView(ui::View* view) override;
};

// Scales each item by its distance from the middle and snaps the nearest item to the middle.
class CustomFlowLayout : public ui::CollectionViewFlowLayout {
public:
    explicit CustomFlowLayout(gfx::Size itemSize) : mItemSize(itemSize) {}
    static std::shared_ptr<CustomFlowLayout> initWithItemSize(gfx::Size itemSize) {
        return std::make_shared<CustomFlowLayout>(itemSize);
    }

    gfx::Size mItemSize;

    void prepareLayout() override;
    std::vector<ui::LayoutAttributes> layoutAttributesForElementsInRect(const gfx::Rect& rect) override;
    gfx::Point targetContentOffsetForProposedContentOffset(gfx::Point proposed, gfx::Point velocity) override;
    bool shouldInvalidateLayoutForBoundsChange(const gfx::Rect& newBounds) override;
};

// The same carousel, searching its snap target from the top of the content.
class PagedCollectionFlowLayout : public ui::CollectionViewFlowLayout {
public:
    std::vector<ui::LayoutAttributes> layoutAttributesForElementsInRect(const gfx::Rect& rect) override;
    gfx::Point targetContentOffsetForProposedContentOffset(gfx::Point proposed, gfx::Point velocity) override;
    bool shouldInvalidateLayoutForBoundsChange(const gfx::Rect& newBounds) override;
};

}  // namespace vl
