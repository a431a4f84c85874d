/*
 * Shows a list of picked items as a horizontal row of square cells and passes taps and deletions
 * on to its host. The list arrives through reloadWithDataSource, is kept as a shared object and is
 * read afresh whenever the collection view asks for counts and cells. Deletion runs from a cell's
 * button through deleteCell to the host's deleteBlock; the host edits the list and then reloads
 * the strip. Because the list can change between a reload and a tap, each row is checked against
 * the current count before use.
 */
#include "picker/photo_selected_view.h"

#include "picker/photo_cell.h"
#include "platform/ui/view_animation.h"

namespace vl {

// Builds the layout and the collection view that the other methods use unchecked, so it has to run
// before them. Items are as wide as the strip is high at this moment: 64 by 64 for a strip of 390
// by 64, and empty for one made without a frame, until reloadWithDataSource sizes them again.
void PhotoSelectedView::initView() {
    ui::View::initView();
    const double w = bounds().width(), h = bounds().height();
    flowLayout_ = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout_->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    flowLayout_->setMinimumLineSpacing(0);
    flowLayout_->setMinimumInteritemSpacing(0);
    flowLayout_->setItemSize({h, h});
    collectionView_ = ui::make<ui::CollectionView>(gfx::Rect{0, 0, w, h}, flowLayout_);
    collectionView_->setBackgroundColor(gfx::Color::clear());
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    collectionView_->registerClass<PhotoCell>(kCellIdentifier);
    auto self = std::static_pointer_cast<PhotoSelectedView>(sharedSelf());
    // These pointers share the strip's own reference count but point at its interface parts; a
    // separately created shared_ptr to `this` would delete the strip a second time.
    collectionView_->setDataSource(std::shared_ptr<ui::CollectionViewDataSource>(self, this));
    collectionView_->setDelegate(std::shared_ptr<ui::CollectionViewDelegate>(self, this));
    addSubview(collectionView_);
}

void PhotoSelectedView::resetFrame(const gfx::Rect& frame) {
    setFrame(frame);
    // Placed in the strip's own coordinates, so the origin is 0 wherever the strip lies in its
    // parent.
    collectionView_->setFrame({0, 0, bounds().width(), bounds().height()});
    collectionView_->reloadData();
}

void PhotoSelectedView::reloadWithDataSource(const PickedMediaListPtr& dataSource, bool isPanorama, bool toEnd) {
    isPanorama_ = isPanorama;
    const double h = bounds().height();
    // Panorama items are four times as wide; no caller asks for them, so the cells stay photo cells.
    flowLayout_->setItemSize({isPanorama ? h * 4 : h, h});
    // Stored before the reload, which asks for counts and cells from this member.
    dataSource_ = dataSource;
    ui::performWithoutAnimation([&] {
        collectionView_->reloadData();
        const std::size_t n = dataSource_ ? dataSource_->count() : 0;
        // With an empty list the target below would be item -1.
        if (n > 0 && toEnd) {
            // The scroll needs the positions of the new items, which the reload alone has not yet
            // worked out.
            collectionView_->layoutIfNeeded();
            collectionView_->scrollToItemAtIndexPath({0, long(n) - 1}, ui::CollectionViewScrollPosition::Left, true);
        }
    });
}

long PhotoSelectedView::numberOfItemsInSection(ui::CollectionView&, long) {
    return dataSource_ ? long(dataSource_->count()) : 0;
}

ui::CollectionViewCellPtr PhotoSelectedView::cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                    const ui::IndexPath& indexPath) {
    auto base = collectionView.dequeueReusableCell(kCellIdentifier, indexPath);
    auto cell = std::dynamic_pointer_cast<PhotoCell>(base);
    // A cell of another type is handed back as it is, since the collection view still needs a cell
    // for the row.
    if (!cell) return base;
    cell->setBackgroundColor(gfx::Color::clear());
    const std::size_t n = dataSource_ ? dataSource_->count() : 0;
    const long row = indexPath.item;
    // The host may have shortened the list since the last count; such a row gets a cell without
    // new content.
    if (row >= 0 && std::size_t(row) < n) {
        const MediaItem item = dataSource_->at(std::size_t(row));
        if (item.isAsset())
            cell->configWithAsset(item.asset, false);
        else
            cell->configWithImage(item.image, false);
        // Rows count from 0 and labels from 1, so row 0 of three shows "1". A single item passes
        // -1, which hides the number.
        cell->showIndex(n > 1 ? row : -1);
    }
    cell->deleteButton()->setHidden(false);
    // The cell lives inside the strip, so a strong pointer in its block would keep both alive for
    // good.
    auto weak = weakSelf<PhotoSelectedView>();
    cell->deleteBlock = [weak](PhotoCell& c) {
        if (auto self = weak.lock()) self->deleteCell(c);
    };
    return cell;
}

void PhotoSelectedView::deleteCell(const ui::CollectionViewCell& cell) {
    // Looked up at the tap, not stored in the block, because earlier deletions shift the rows.
    const auto indexPath = collectionView_->indexPathForCell(&cell);
    if (!indexPath || !dataSource_) return;
    const long row = indexPath->item;
    if (row < 0 || std::size_t(row) >= dataSource_->count()) return;
    // Copied out, because the host's handler may remove this entry from the list while it runs.
    const MediaItem item = dataSource_->at(std::size_t(row));
    collectionView_->reloadData();
    if (deleteBlock) deleteBlock(item);
}

void PhotoSelectedView::didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
    // Drops the selection at once, so the strip keeps no selected cell and the same item can be
    // tapped again.
    collectionView.deselectItemAtIndexPath(indexPath, false);
    const long row = indexPath.item;
    if (!dataSource_ || row < 0 || std::size_t(row) >= dataSource_->count()) return;
    if (selectedBlock) selectedBlock(dataSource_->at(std::size_t(row)));
}

}  // namespace vl
