/*
 * Shows ratio choices as a scrolling row of square cells with one of them selected. The owner
 * fills dataSource, for instance from defaultRatios, and the collection view then asks the strip
 * for the count and the cells. The selection lives in selectedIndex_ alone, and cells learn of a
 * change through reloadData. Both a tap and setSelectedIndex change it, but only a tap reports the
 * node through ratioBlock. Insets depend on the number of entries and are computed during layout,
 * so a changed dataSource needs a layout pass as well as a reload.
 */
#include "widgets/cut_ratio_list_view.h"

#include <algorithm>

#include "platform/base/localization.h"
#include "platform/ui/make.h"
#include "toolkit/image_category.h"

namespace vl {

namespace {

// Marks the selected entry's title; its icon keeps the cell's tintColor.
const gfx::Color kAccent = gfx::Color::p3(4, 178, 106, 1);

RatioNodePtr entry(const char* image, const std::string& title, const char* ratioText, double ratio, std::int64_t cut) {
    RatioNodePtr node = RatioNode::nodeWithImageName(image, title, ratioText, ratio);
    node->cutType = cut;
    return node;
}

}  // namespace

// ---- The cell ----

void CutRatioCell::initView() {
    ui::CollectionViewCell::initView();
    imageView = ui::make<ui::ImageView>(gfx::Rect{});
    imageView->setContentMode(ui::ContentMode::ScaleAspectFit);
    contentView()->addSubview(imageView);
    titleLabel = ui::make<ui::Label>(gfx::Rect{});
    titleLabel->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Medium));
    titleLabel->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel->setNumberOfLines(0);
    titleLabel->setTextColor(tintColor);
    contentView()->addSubview(titleLabel);
}

void CutRatioCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const gfx::Rect b = bounds();
    // The 30-point title and a 5-point gap are taken off the height. A cell lower than 35 points
    // gets an empty icon frame instead of a negative size.
    const double side = std::max(0.0, b.height() - 35);
    imageView->setFrame({(b.width() - side) / 2, 0, side, side});
    titleLabel->setFrame({0, b.height() - 30, b.width(), 30});
}

void CutRatioCell::configWithNode(const RatioNodePtr& node) {
    // A null node clears both icon and title, so a reused cell does not keep its previous entry.
    // The tint is applied here, so a later change of tintColor reaches the icon only at the next
    // configuration.
    imageView->setImage(node && node->image ? ImageCategory::changedWithTintColor(node->image, tintColor) : nullptr);
    titleLabel->setText(node ? node->title : std::string());
}

void CutRatioCell::showSelectedStatus(bool selected) {
    selected_ = selected;
    titleLabel->setTextColor(selected ? kAccent : tintColor);
}

// ---- The strip ----

std::vector<RatioNodePtr> CutRatioListView::defaultRatios(bool pad) {
    const std::string moment = base::localized("Moment"), widget = base::localized("Widget");
    std::vector<RatioNodePtr> list;
    list.push_back(entry("cut-11", "1:1", "1:1", 1, 0));
    list.push_back(entry("cut-moment", moment + "(1:1)", "1:1", 1, 0));
    if (pad) {
        list.push_back(entry("cut-widget-s-ipad", widget + "(1:1)", "1:1", 1, 2));
        list.push_back(entry("cut-widget-m-ipad", widget + "(2.1:1)", "2.1:1", 2.1, 3));
        // Shares its title and ratio with the first widget entry; only the icon and the cut type,
        // 4 instead of 2, tell them apart.
        list.push_back(entry("cut-widget-l-ipad", widget + "(1:1)", "1:1", 1, 4));
        list.push_back(entry("cut-widget-max-ipad", widget + "(2.1:1)", "2.1:1", 2.1, 5));
    } else {
        list.push_back(entry("cut-widget-s", widget + "(1:1)", "1:1", 1, 2));
        list.push_back(entry("cut-widget-m", widget + "(2.1:1)", "2.1:1", 2.1, 3));
    }
    list.push_back(entry("cut-34", "3:4", "3:4", 0.75, 0));
    list.push_back(entry("cut-916", "9:16", "9:16", 0.5625, 0));
    list.push_back(entry("cut-43", "4:3", "4:3", double(4.0f / 3.0f), 0));
    list.push_back(entry("cut-169", "16:9", "16:9", double(16.0f / 9.0f), 0));
    return list;
}

void CutRatioListView::initView() {
    ui::View::initView();
    flowLayout_ = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout_->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    flowLayout_->setMinimumLineSpacing(0);
    flowLayout_->setMinimumInteritemSpacing(0);
    collectionView_ = ui::make<ui::CollectionView>(bounds(), flowLayout_);
    collectionView_->setBackgroundColor(std::nullopt);
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    collectionView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    collectionView_->registerClass<CutRatioCell>(CutRatioCell::kReuseIdentifier);
    // The strip must already be owned by a shared_ptr when this runs, because it hands itself out
    // as data source and delegate. Create it through ui::make.
    auto self = std::static_pointer_cast<CutRatioListView>(weakSelf<CutRatioListView>().lock());
    collectionView_->setDataSource(self);
    collectionView_->setDelegate(self);
    addSubview(collectionView_);
}

void CutRatioListView::layoutSubviews() {
    ui::View::layoutSubviews();
    if (!collectionView_) return;
    const gfx::Rect b = bounds();
    collectionView_->setFrame(b);
    flowLayout_->setItemSize({b.height(), b.height()});
    const double total = double(dataSource.size()) * b.height();
    // At a width of 390 and a height of 60, four entries take 240 points and get 75 on each side;
    // eight take 480 and get 15. A row exactly as wide as the strip also gets 15.
    const double side = total < b.width() ? (b.width() - total) / 2 : 15;
    gfx::EdgeInsets inset = collectionView_->contentInset();
    inset.left = inset.right = side;
    collectionView_->setContentInset(inset);
}

void CutRatioListView::setSelectedIndex(std::int64_t index) {
    selectedIndex_ = index;
    collectionView_->reloadData();
    // An index outside the list stays stored but is not scrolled to. With -1, for example, no
    // entry is shown as selected.
    if (index < 0 || index >= std::int64_t(dataSource.size())) return;
    // The reload must be laid out first, so that the scroll works from the positions of the new
    // entries.
    collectionView_->layoutIfNeeded();
    collectionView_->scrollToItemAtIndexPath(ui::IndexPath::forItem(long(index), 0),
                                             ui::CollectionViewScrollPosition::CenteredHorizontally, false);
}

long CutRatioListView::numberOfItemsInSection(ui::CollectionView&, long) { return long(dataSource.size()); }

ui::CollectionViewCellPtr CutRatioListView::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    auto cell = cv.dequeueReusableCell(CutRatioCell::kReuseIdentifier, ip);
    if (auto ratio = std::dynamic_pointer_cast<CutRatioCell>(cell)) {
        ratio->configWithNode(dataSource.at(std::size_t(ip.item)));
        // Set on every pass, for unselected entries too, since a reused cell may still show the
        // accent colour.
        ratio->showSelectedStatus(ip.item == selectedIndex_);
    }
    return cell;
}

void CutRatioListView::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    // Clears the collection view's own selection; the highlight follows selectedIndex_ instead.
    cv.deselectItemAtIndexPath(ip, false);
    const std::int64_t r = ip.item;
    if (r < 0 || r >= std::int64_t(dataSource.size()) || r == selectedIndex_) return;
    auto keep = weakSelf<CutRatioListView>().lock();  // the block may drop the strip
    selectedIndex_ = r;
    cv.reloadData();
    // Runs last, so the block already sees the new selectedIndex. Calling a copy lets the block
    // replace ratioBlock while it runs.
    if (auto block = ratioBlock) block(dataSource[std::size_t(r)]);
}

}  // namespace vl
