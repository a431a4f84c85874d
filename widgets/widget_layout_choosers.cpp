/*
 * Builds a strip of layout previews and reports the one that gets picked. Building makes one
 * preview per number in layouts(); setupViews then sizes them to the strip, and setupWithAssets
 * hands them the photos. That order matters, because a preview without height ignores photos. A
 * tap ends in chooseItem, which records the index and passes that preview's nodes to selectBlock.
 */
#include "widgets/widget_layout_choosers.h"

#include "platform/base/dispatch.h"
#include "platform/ui/make.h"

namespace vl {

void WidgetsStyleBaseView::initView() {
    ui::View::initView();
    setUserInteractionEnabled(true);
    setMultipleTouchEnabled(true);
    flowLayout = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    flowLayout->setMinimumLineSpacing(15);
    flowLayout->setMinimumInteritemSpacing(15);
    collectionView = ui::make<ui::CollectionView>(bounds(), flowLayout);
    auto self = std::dynamic_pointer_cast<WidgetsStyleBaseView>(sharedSelf());
    collectionView->setDataSource(self);
    collectionView->setDelegate(self);
    collectionView->setBackgroundColor(gfx::Color::clear());
    collectionView->setShowsHorizontalScrollIndicator(false);
    collectionView->setShowsVerticalScrollIndicator(false);
    collectionView->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    collectionView->registerClass<ui::CollectionViewCell>(kReuseIdentifier);
    addSubview(collectionView);
    // The numbers from layouts() must be ones makeWidgetLayoutView knows, since it returns null
    // for others and the result is used at once. The thumb flag makes the cells fetch photos at
    // 640 instead of 1080.
    for (WidgetLayout layout : layouts()) {
        auto preview = makeWidgetLayoutView(layout);
        preview->thumb = true;
        dataSource.push_back(preview);
    }
    collectionView->reloadData();
}

gfx::Size WidgetsStyleBaseView::itemSize() const {
    const double h = bounds().height();
    return {previewAspect() * h, h};
}

// Centres the row when it fits and falls back to 15 when it doesn't. Six square previews 100 high
// take 6 x 100 + 5 x 15 = 675, so a strip 900 wide gets 112.5 on both sides, while one 375 wide
// would go negative and gets 15.
double WidgetsStyleBaseView::sideInset() const {
    if (!centres()) return 15;
    const double n = double(dataSource.size());
    const double inset = (bounds().width() - (n * itemSize().width + 15 * (n - 1))) / 2;
    return inset >= 15 ? inset : 15;
}

void WidgetsStyleBaseView::setupViews() {
    collectionView->setFrame({0, 0, bounds().width(), bounds().height()});
    const gfx::Size size = itemSize();
    for (const auto& preview : dataSource) {
        preview->setFrame({0, 0, size.width, size.height});
        preview->setupViews();
    }
    collectionView->reloadData();
}

void WidgetsStyleBaseView::setupWithAssets(const std::vector<MediaItem>& items) {
    assets = items;
    for (const auto& preview : dataSource) preview->setupWithAssets(items);
}

std::shared_ptr<WidgetsTypeBaseView> WidgetsStyleBaseView::selectedWidgetsView() const {
    if (selectedIndex < 0 || selectedIndex >= long(dataSource.size())) return nullptr;
    return dataSource[std::size_t(selectedIndex)];
}

long WidgetsStyleBaseView::numberOfItemsInSection(ui::CollectionView&, long) { return long(dataSource.size()); }

ui::CollectionViewCellPtr WidgetsStyleBaseView::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) {
    auto cell = cv.dequeueReusableCell(kReuseIdentifier, indexPath);
    if (!cell || indexPath.item >= long(dataSource.size())) return cell;
    const auto& preview = dataSource[std::size_t(indexPath.item)];
    // The preview is one long-lived view, not rebuilt per cell, so it leaves the cell that last
    // held it before entering this one.
    preview->removeFromSuperview();
    cell->addSubview(preview);
    cell->setClipsToBounds(true);
    cell->layer()->setCornerRadius(10);
    return cell;
}

std::optional<gfx::Size> WidgetsStyleBaseView::sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                      const ui::IndexPath&) {
    return itemSize();
}

std::optional<gfx::EdgeInsets> WidgetsStyleBaseView::insetForSectionAtIndex(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                            long) {
    const double side = sideInset();
    return gfx::EdgeInsets{0, side, 0, side};
}

void WidgetsStyleBaseView::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) {
    cv.deselectItemAtIndexPath(indexPath, false);
    chooseItem(indexPath.item);
}

void WidgetsStyleBaseView::chooseItem(long index) {
    if (index < 0 || index >= long(dataSource.size())) return;
    // An item scrolled out of view has no cell to outline, yet it is still selected and reported
    // below.
    std::shared_ptr<ui::View> cell;
    if (collectionView)
        for (const auto& visible : collectionView->visibleCells()) {
            auto path = collectionView->indexPathForCell(visible.get());
            if (path && path->item == index) cell = visible;
        }
    if (cell) {
        cell->layer()->setBorderWidth(3);
        cell->layer()->setBorderColor(gfx::Color::p3(4, 178, 106, 1));
        std::weak_ptr<ui::View> weak = cell;
        base::DispatchQueue::main().asyncAfter(1.0, [weak] {
            if (auto c = weak.lock()) c->layer()->setBorderWidth(0);
        });
    }
    // The index changes before selectBlock runs, so selectedWidgetsView already answers with the
    // new preview inside the callback. The nodes handed over are the preview's own, so edits to
    // them show up in it.
    selectedIndex = index;
    const auto& preview = dataSource[std::size_t(index)];
    if (selectBlock) selectBlock(preview->widgetLayout(), preview->nodeArray);
}

}  // namespace vl
