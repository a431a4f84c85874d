/*
 * Shows a vector of photo nodes as a vertical grid over a blur and keeps that vector in step with
 * what the user does. initView builds the subviews once and makes this object the collection
 * view's data source and delegate; setupViews then fits them to the current bounds and reloads.
 * Counts, cells and sizes are all read from dataSource, so code that changes it must reload
 * afterwards, as the delete and move paths here do. The long press only drives the collection
 * view's interactive movement; the vector is reordered in moveItemAtIndexPath.
 */
#include "grid/editable_photo_list_view.h"

#include <algorithm>

#include "grid/custom_cell.h"
#include "grid/grid_canvas_layout.h"
#include "platform/ui/button.h"
#include "platform/ui/long_press.h"
#include "platform/ui/make.h"

namespace vl {

void EditablePhotoListView::initView() {
    blurView = ui::make<ui::VisualEffectView>(bounds(), ui::BlurStyle::SystemThickMaterialDark);
    // Added before the collection view so that it lies behind it; the cleared backgrounds of the
    // list and its cells let the blur show through.
    addSubview(blurView);
    flowLayout = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout->setScrollDirection(ui::CollectionViewScrollDirection::Vertical);
    collectionView = ui::make<ui::CollectionView>(bounds(), flowLayout);
    collectionView->setBackgroundColor(std::nullopt);
    collectionView->setShowsVerticalScrollIndicator(false);
    collectionView->setShowsHorizontalScrollIndicator(false);
    collectionView->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    collectionView->registerClass<CustomCell>(CustomCell::kReuseIdentifier);
    auto self = weakSelf<EditablePhotoListView>().lock();
    collectionView->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
    collectionView->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self));
    addSubview(collectionView);
    // The view owns the recognizer, so a strong capture in its handler would form a cycle and keep
    // both alive.
    auto weak = weakSelf<EditablePhotoListView>();
    longPressGesture = std::make_shared<ui::LongPressGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        auto self = weak.lock();
        if (!self) return;
        // Taken in the collection view's own coordinates, which the item lookup and the movement
        // target both expect.
        const gfx::Point p = g.locationInView(self->collectionView.get());
        switch (g.state()) {
            case ui::GestureRecognizerState::Began: self->longPressBegan(p); break;
            case ui::GestureRecognizerState::Changed: self->longPressChanged(p); break;
            case ui::GestureRecognizerState::Ended: self->longPressEnded(); break;
            default: self->longPressCancelled(); break;
        }
    });
    collectionView->addGestureRecognizer(longPressGesture);
}

void EditablePhotoListView::setupViews() {
    // Does nothing until initView has created the subviews.
    if (!collectionView) return;
    blurView->setFrame(bounds());
    collectionView->setFrame(bounds());
    collectionView->reloadData();
}

void EditablePhotoListView::longPressBegan(gfx::Point point) {
    // A press that lands between cells starts no movement.
    if (auto indexPath = collectionView->indexPathForItemAtPoint(point))
        collectionView->beginInteractiveMovementForItemAtIndexPath(*indexPath);
}

void EditablePhotoListView::longPressChanged(gfx::Point point) { collectionView->updateInteractiveMovementTargetPosition(point); }
void EditablePhotoListView::longPressEnded() { collectionView->endInteractiveMovement(); }
void EditablePhotoListView::longPressCancelled() { collectionView->cancelInteractiveMovement(); }

long EditablePhotoListView::numberOfItemsInSection(ui::CollectionView&, long) { return long(dataSource.size()); }

ui::CollectionViewCellPtr EditablePhotoListView::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) {
    auto reused = cv.dequeueReusableCell(CustomCell::kReuseIdentifier, indexPath);
    auto cell = std::dynamic_pointer_cast<CustomCell>(reused);
    if (!cell) return reused;
    cell->forbidReload = true;
    // An index outside the list, including a negative one that wraps to a huge size_t, gives a
    // null node.
    const ImageNodePtr node = std::size_t(indexPath.item) < dataSource.size() ? dataSource[std::size_t(indexPath.item)] : nullptr;
    cell->configWithImageNode(node, true);
    cell->deleteButton->setHidden(false);
    auto weak = weakSelf<EditablePhotoListView>();
    cell->deleteBlock = [weak](CustomCell& c) {
        auto self = weak.lock();
        if (!self) return;
        // Searches by node, not by a captured index, because earlier deletions and moves shift
        // positions. If a node is listed twice, the first entry goes.
        auto it = std::find(self->dataSource.begin(), self->dataSource.end(), c.imageNode);
        if (it == self->dataSource.end()) return;
        self->dataSource.erase(it);
        self->collectionView->reloadData();
    };
    cell->setBackgroundColor(std::nullopt);
    cell->contentView()->setBackgroundColor(std::nullopt);
    return cell;
}

void EditablePhotoListView::moveItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& from, const ui::IndexPath& to) {
    const std::size_t a = std::size_t(from.item), b = std::size_t(to.item);
    if (a >= dataSource.size() || b >= dataSource.size()) return;
    // Copied out first, since erase destroys its slot. Erasing before inserting leaves the node
    // exactly at index b: moving 0 to 2 in A B C D gives B C D, then B C A D.
    ImageNodePtr node = dataSource[a];
    dataSource.erase(dataSource.begin() + long(a));
    dataSource.insert(dataSource.begin() + long(b), node);
    collectionView->reloadData();
}

std::optional<gfx::Size> EditablePhotoListView::sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                       const ui::IndexPath& indexPath) {
    // A stale index gets a zero size instead of reading past the list.
    if (indexPath.item < 0 || std::size_t(indexPath.item) >= dataSource.size()) return gfx::Size{};
    return gridCellSize(dataSource[std::size_t(indexPath.item)].get(), gridType, itemMaxWidth, itemMaxHeight);
}

}  // namespace vl
