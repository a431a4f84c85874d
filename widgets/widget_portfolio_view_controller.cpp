/*
 * Shows the saved widgets on three side-by-side pages and hands a tapped one to the editor. The
 * portfolio controller owns the pages; selectedPage is the state that its tab control and scroll
 * offset are kept in step with. A page takes models from its data manager, feeds them to reusable
 * cells, and puts up a drawn placeholder when the list is empty. Taps travel back up through
 * blocks that hold their targets weakly. Loading a page's view reads its list, and a page's
 * paddings must be set before resetFrame, which turns them into insets.
 */
#include "widgets/widget_portfolio_view_controller.h"

#include <algorithm>
#include <cmath>

#include "app/shell/picture_table.h"
#include "controls/custom_blur_button.h"
#include "controls/custom_segmented_control.h"
#include "controls/p_icon_button.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/gfx/codec.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "widgets/widget_edit_view_controller.h"

namespace vl {

namespace {
// Fills the placeholder's squares and colours its caption; the outline uses the same components at
// half alpha.
const gfx::Color kGrey = gfx::Color::p3(170, 178, 189, 1);
}

// ---- Placeholder ----

void WidgetPlaceholderView::initView() {
    ui::View::initView();
    // The container is laid out 20 taller than this view, so clipping cuts away its bottom border
    // and lower corners and the sketch looks like the top part of a screen.
    setClipsToBounds(true);
    containerView = ui::make<ui::View>(gfx::Rect{});
    containerView->layer()->setCornerRadius(14);
    containerView->layer()->setBorderWidth(2);
    containerView->layer()->setBorderColor(gfx::Color::p3(170, 178, 189, 0.5));
    addSubview(containerView);
    // Nine squares are the most a type needs: the opaque widget at index 0 and eight paler icons.
    // layoutSubviews relies on this count and order.
    for (int i = 0; i < 9; ++i) {
        auto square = ui::make<ui::View>(gfx::Rect{});
        square->layer()->setCornerRadius(10);
        square->setBackgroundColor(kGrey);
        square->setAlpha(i == 0 ? 1 : 0.5);
        containerView->addSubview(square);
        viewArray.push_back(square);
    }
}

// Lays out at once instead of waiting for the next pass, so frames read straight after the call
// already match the type. The bounds must therefore be right beforehand.
void WidgetPlaceholderView::setType(WidgetType type) {
    type_ = type;
    setNeedsLayout();
    layoutIfNeeded();
}

void WidgetPlaceholderView::layoutSubviews() {
    ui::View::layoutSubviews();
    const double W = bounds().width(), H = bounds().height();
    // c is the gap between icons, f the outer margin, d an icon's side, g and m the spans of two
    // and four icons with their gaps, and h the first position past a two-icon span. Four icons,
    // three gaps and two margins fill the width exactly. For W = 180: c = 7.2, f = 9.36, d =
    // 34.92, g = 77.04, m = 161.28, h = 93.6.
    const double c = 0.04 * W, f = 1.3 * c, d = (W - 5 * c - 0.6 * c) / 4, g = 2 * d + c, m = 4 * d + 3 * c,
                 h = c + f + g;
    containerView->setFrame({0, 0, W, H + 20});
    // An earlier pass for type 1 or 4 may have hidden the last four squares, so all are shown
    // again before this type is laid out.
    for (auto& v : viewArray) v->setHidden(false);
    if (type_ == 1 || type_ == 4) {
        viewArray[0]->setFrame({f, f, g, g});
        // A two by two block in the columns right of the widget. At width 180 the columns start at
        // 93.6 and 135.72; the second ends at 170.64, one margin short of the edge.
        const gfx::Point icons[] = {{h, f}, {h + d + c, f}, {h, f + d + c}, {h + d + c, f + d + c}};
        for (int k = 0; k < 4; ++k) viewArray[std::size_t(k + 1)]->setFrame({icons[k].x, icons[k].y, d, d});
        for (int k = 5; k < 9; ++k) viewArray[std::size_t(k)]->setHidden(true);
    } else if (type_ == 2 || type_ == 5) {
        viewArray[0]->setFrame({f, f, m, g});
        // k % 4 is the column and k / 4 the row. At width 180, k = 5 is column 1 of row 1: x =
        // 9.36 + 42.12 = 51.48, y = 93.6 + 42.12 = 135.72.
        for (int k = 0; k < 8; ++k)
            viewArray[std::size_t(k + 1)]->setFrame({f + (c + d) * (k % 4), h + (c + d) * (k / 4), d, d});
    } else {
        viewArray[0]->setFrame({f, f, m, m});
        // The same grid, below a widget four icons high. At width 180 the rows start at 177.84 and
        // 219.96, so in a placeholder 220 high the second row is practically all clipped.
        for (int k = 0; k < 8; ++k)
            viewArray[std::size_t(k + 1)]->setFrame({f + (c + d) * (k % 4), c + f + m + (c + d) * (k / 4), d, d});
    }
}

// ---- Cell ----

void WidgetListCell::initView() {
    ui::CollectionViewCell::initView();
    cellContainerView = ui::make<ui::View>(gfx::Rect{});
    cellContainerView->setClipsToBounds(true);
    contentView()->addSubview(cellContainerView);
    cellImageView = ui::make<ui::ImageView>(gfx::Rect{});
    cellImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    cellImageView->setClipsToBounds(true);
    cellImageView->layer()->setCornerRadius(22);
    cellImageView->setBackgroundColor(gfx::Color::p3(235, 239, 242, 0.5));
    cellContainerView->addSubview(cellImageView);
    cellTitleLabel = ui::make<ui::Label>(gfx::Rect{});
    cellTitleLabel->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Medium));
    cellTitleLabel->setTextAlignment(gfx::TextAlignment::Center);
    cellTitleLabel->setTextColor(gfx::Color::whiteColor());
    cellContainerView->addSubview(cellTitleLabel);
    cellDeleteButton = ui::make<PIconButton>(gfx::Rect{0, 0, 40, 40});
    cellDeleteButton->setImage(pictureNamed("delete"));
    cellDeleteButton->setPaddingInsets({9, 9, 9, 9});
    // The cell owns the button and the button keeps this closure, so a strong reference would be a
    // cycle and the cell would never be freed.
    auto weak = weakSelf<WidgetListCell>();
    cellDeleteButton->addTarget([weak](ui::Control&, const ui::Event*) {
        auto self = weak.lock();
        // Passing the cell lets the handler read the model shown at the moment of the tap, not one
        // captured when the cell was set up.
        if (self && self->deleteBlock) self->deleteBlock(*self);
    }, ui::ControlEvents::TouchUpInside);
    cellContainerView->addSubview(cellDeleteButton);
}

void WidgetListCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    // The bottom 40 is the title strip and matches the 40 that itemSize adds: a 165 by 205 cell
    // leaves a 165 by 165 picture.
    const double W = bounds().width(), H = bounds().height();
    cellContainerView->setFrame({0, 0, W, H});
    cellImageView->setFrame({0, 0, W, H - 40});
    cellTitleLabel->setFrame({5, H - 40, W - 10, 40});
    cellDeleteButton->setFrame({W - 40, H - 40, 40, 40});
}

void WidgetListCell::configWithModel(const WidgetModelPtr& m) {
    // Stored first because the worker's result is checked against it before it is shown.
    model = m;
    cellTitleLabel->setText(m ? m->name : "");
    // A reused cell still holds the previous entry's picture. Clearing it keeps that from showing
    // during the read, or for good when this entry has no usable picture.
    cellImageView->setImage(nullptr);
    if (!m) return;
    const auto names = m->pictureNames();
    if (names.empty()) return;
    const auto path = widgetPicturePath(names.front());
    if (!path) return;
    // A pending read does not keep the cell alive, but it does keep m alive, so no other model can
    // take the same address before the comparison below.
    auto weak = weakSelf<WidgetListCell>();
    base::DispatchQueue::global(base::QueuePriority::Default).async([weak, m, file = path->string()] {
        gfx::ImagePtr image = gfx::imageWithContentsOfFile(file);
        base::DispatchQueue::main().async([weak, m, image] {
            auto self = weak.lock();
            // The cell may have moved on to another entry during the read. Pointers are compared,
            // so a picture read for a model from before a list reload is dropped too.
            if (self && self->model == m) self->cellImageView->setImage(image);
        });
    });
}

// ---- Page ----

WidgetListViewController::WidgetListViewController(WidgetType t) : type(t), dataManager(WidgetDataManager::initWithType(t)) {}

void WidgetListViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    flowLayout = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout->setScrollDirection(ui::CollectionViewScrollDirection::Vertical);
    collectionView = ui::make<ui::CollectionView>(view()->bounds(), flowLayout);
    // shared_from_this needs a controller already owned by a shared_ptr, so this cannot move to
    // the constructor.
    auto self = std::dynamic_pointer_cast<WidgetListViewController>(shared_from_this());
    collectionView->setDataSource(self);
    collectionView->setDelegate(self);
    collectionView->setBackgroundColor(gfx::Color::clear());
    collectionView->setShowsVerticalScrollIndicator(false);
    collectionView->setShowsHorizontalScrollIndicator(false);
    // resetFrame sets insets that already include the safe area; automatic adjustment would count
    // it twice.
    collectionView->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    collectionView->registerClass<WidgetListCell>(WidgetListCell::kReuseIdentifier);
    view()->addSubview(collectionView);
    // Runs after the collection view exists so that the first load fills it. A placeholder put up
    // here is centred again by resetFrame once the page has its real size.
    loadData();
    forbidLayoutSubviews = false;
}

gfx::Size WidgetListViewController::itemSize(double width) const {
    // Small widgets go two to a row, others one, and a tablet doubles that. The width given up, 20
    // * n + 20, exceeds the 15 * n + 15 that insets and spacing use, so n items fit. For small at
    // 390: (390 - 60) / 2 = 165, and the row uses 2 * 165 + 45 = 375.
    double n = (type == 1) ? 2 : 1;
    if (iPad) n *= 2;
    const double w = (width - (20 * n + 20)) / n;
    // The picture's width divided by its height. Medium at 390 is 350 wide and 350 / 2.1 + 40,
    // about 206.7, high.
    const double r = type == 2 ? 2.1 : 1;
    return {w, w / r + 40};
}

void WidgetListViewController::resetFrame(const gfx::Rect& frame) {
    view()->setFrame(frame);
    initScreenData();
    if (collectionView) {
        collectionView->setFrame({0, 0, frame.width(), frame.height()});
        collectionView->setContentInset({paddingTop, 15, paddingBottom, 15});
        // Item sizes depend on the page width, so the grid has to ask for them again.
        collectionView->reloadData();
    }
    if (placeholderView) showPlaceholder();
}

void WidgetListViewController::loadData() {
    dataManager->loadData();
    // Reloaded right after the manager's list changes, so the grid does not go on with the old
    // item count.
    if (collectionView) collectionView->reloadData();
    if (dataManager->dataSource().empty()) {
        showPlaceholder();
    } else {
        if (placeholderView) placeholderView->removeFromSuperview();
        if (makeButton) makeButton->removeFromSuperview();
        // Both go together: showPlaceholder checks only placeholderView before it uses makeButton,
        // and resetFrame takes a set placeholderView as the sign of an empty page.
        placeholderView.reset();
        makeButton.reset();
    }
}

void WidgetListViewController::showPlaceholder() {
    const double W = view()->bounds().width(), H = view()->bounds().height();
    const double h = type == 1 ? 100 : type == 2 ? 180 : 220;
    // Built once per empty spell; later calls only place the views again, as after a change of
    // page size.
    if (!placeholderView) {
        placeholderView = ui::make<WidgetPlaceholderView>(gfx::Rect{0, 0, 180, h});
        view()->addSubview(placeholderView);
        makeButton = ui::make<ui::Button>(gfx::Rect{0, 0, 200, 50});
        static const char* const captions[] = {"Small widget.", "Medium widget.", "Large widget."};
        // The clamp keeps the index within the three captions: type 2 gives index 1, the medium
        // one.
        makeButton->setTitle(base::localized(captions[std::clamp<long>(type, 1, 3) - 1]), ui::ControlState::Normal);
        makeButton->setTitleColor(kGrey, ui::ControlState::Normal);
        makeButton->titleLabel()->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Medium));
        view()->addSubview(makeButton);
    }
    // Bounds come before setType, which lays out from them at once. On a 390 by 844 page of type 1
    // the centre is at y = 337.6, the bottom at 387.6 and the caption starts at 397.6.
    placeholderView->setBounds({0, 0, 180, h});
    placeholderView->setCenter({W / 2, 0.4 * H});
    placeholderView->setType(type);
    makeButton->setFrame({(W - 200) / 2, placeholderView->frame().maxY() + 10, 200, 50});
}

void WidgetListViewController::deleteModel(const WidgetModelPtr& model) {
    dataManager->deleteWidget(model);
    // A full reload, not the removal of one row, so that deleting the last entry also brings up
    // the placeholder.
    loadData();
}

long WidgetListViewController::numberOfItemsInSection(ui::CollectionView&, long) {
    return long(dataManager->dataSource().size());
}

ui::CollectionViewCellPtr WidgetListViewController::cellForItemAtIndexPath(ui::CollectionView& cv,
                                                                          const ui::IndexPath& indexPath) {
    auto dequeued = cv.dequeueReusableCell(WidgetListCell::kReuseIdentifier, indexPath);
    auto cell = std::dynamic_pointer_cast<WidgetListCell>(dequeued);
    // An index past the end of the list gets the cell back unconfigured instead of reading outside
    // the vector.
    if (!cell || indexPath.item >= long(dataManager->dataSource().size())) return dequeued;
    cell->configWithModel(dataManager->dataSource()[std::size_t(indexPath.item)]);
    auto weak = weakSelf<WidgetListViewController>();
    cell->deleteBlock = [weak](WidgetListCell& c) {
        if (auto self = weak.lock()) self->deleteModel(c.model);
    };
    return cell;
}

std::optional<gfx::Size> WidgetListViewController::sizeForItemAtIndexPath(ui::CollectionView& cv, ui::CollectionViewLayout&,
                                                                         const ui::IndexPath&) {
    return itemSize(view()->bounds().width());
}

std::optional<double> WidgetListViewController::minimumLineSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                    ui::CollectionViewLayout&, long) {
    return 15;
}

std::optional<double> WidgetListViewController::minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                         ui::CollectionViewLayout&, long) {
    return 15;
}

void WidgetListViewController::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) {
    cv.deselectItemAtIndexPath(indexPath, false);
    if (indexPath.item < long(dataManager->dataSource().size()) && editBlock)
        editBlock(dataManager->dataSource()[std::size_t(indexPath.item)]);
}

// ---- Portfolio ----

void WidgetPortfolisViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    navigationView = ui::make<ui::View>(gfx::Rect{});
    navigationView->setClipsToBounds(true);
    backButton = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 38, 38});
    backButton->setIcon(pictureNamed("back"));
    backButton->setIconSize({18, 18});
    if (backButton->bgBlurView()) backButton->bgBlurView()->setHidden(true);
    auto weak = weakSelf<WidgetPortfolisViewController>();
    backButton->clickBlock = [weak](CustomBlurButton&) {
        auto self = weak.lock();
        if (self && self->navigationController()) self->navigationController()->popViewControllerAnimated(true);
    };
    navigationView->addSubview(backButton);
    topTabView = CustomSegmentedControl::initWithItems(
        {base::localized("Small"), base::localized("Medium"), base::localized("Large")});
    // Selected before the callback is attached, because selectPage uses contentScrollView, which
    // is not built yet.
    topTabView->setSelectedSegmentIndex(0);
    topTabView->valueChangedBlock = [weak](std::int64_t index) {
        if (auto self = weak.lock()) self->selectPage(long(index));
    };
    navigationView->addSubview(topTabView);

    contentScrollView = ui::make<ui::ScrollView>(gfx::Rect{});
    contentScrollView->setPagingEnabled(true);
    contentScrollView->setShowsHorizontalScrollIndicator(false);
    contentScrollView->setShowsVerticalScrollIndicator(false);
    contentScrollView->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    contentScrollView->setDelegate(std::dynamic_pointer_cast<WidgetPortfolisViewController>(shared_from_this()));
    view()->addSubview(contentScrollView);
    for (auto* page : {&smallListVC, &mediumListVC, &largeListVC}) {
        const WidgetType t = page == &smallListVC ? 1 : page == &mediumListVC ? 2 : 3;
        *page = ui::makeController<WidgetListViewController>(t);
        (*page)->editBlock = [weak](const WidgetModelPtr& model) {
            if (auto self = weak.lock()) self->editModel(model);
        };
        addChildViewController(*page);
        // Asking for the view loads it and with it the page's list, so all three lists are read
        // when the portfolio opens.
        contentScrollView->addSubview((*page)->view());
        (*page)->didMoveToParentViewController(this);
    }
    // Added last so that the bar lies above the pages, which run the full height beneath it.
    view()->addSubview(navigationView);
    forbidLayoutSubviews = false;
}

void WidgetPortfolisViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    // The layout runs once: viewDidLoad opens this gate and the last line here shuts it. Later
    // passes therefore cannot pull the offset back to selectedPage in the middle of a swipe.
    if (forbidLayoutSubviews) return;
    const gfx::Rect b = view()->bounds();
    const double W = b.width(), H = b.height(), S = safeTop();
    navigationView->setFrame({0, 0, W, S + 44});
    backButton->setCenter({5 + 19, S + 22});
    // The back button ends at x = 43. On a 320 wide screen a 240 wide control would start at 40
    // and overlap it; at 210 it starts at 55.
    const double tabWidth = minWidth <= 320 ? 210 : 240;
    topTabView->setBounds({0, 0, tabWidth, 35});
    topTabView->setCenter({W / 2, S + 22});
    contentScrollView->setFrame({0, 0, W, H});
    contentScrollView->setContentSize({3 * W, H});
    contentScrollView->setContentOffset({W * double(selectedPage), 0});
    long i = 0;
    for (const auto& page : {smallListVC, mediumListVC, largeListVC}) {
        // Set before resetFrame, which reads them. The top one clears the 44 high bar and adds 15:
        // with a safe area of 47 it is 106.
        page->paddingTop = S + 44 + 15;
        page->paddingBottom = safeBottom() + 15;
        page->resetFrame({W * double(i++), 0, W, H});
    }
    forbidLayoutSubviews = true;
}

void WidgetPortfolisViewController::selectPage(long page) {
    if (page < 0 || page > 2) return;
    selectedPage = page;
    // Left alone when it already shows this page, as after a call that began with the control
    // itself.
    if (topTabView->selectedSegmentIndex() != page) topTabView->setSelectedSegmentIndex(page);
    contentScrollView->setContentOffset({contentScrollView->bounds().width() * double(page), 0}, false);
}

std::shared_ptr<WidgetListViewController> WidgetPortfolisViewController::pageForType(WidgetType type) const {
    // Types 4 and 5 share the pages of 1 and 2. The result is null until viewDidLoad has made the
    // pages, hence the check in editModel.
    if (type == 1 || type == 4) return smallListVC;
    if (type == 2 || type == 5) return mediumListVC;
    return largeListVC;
}

void WidgetPortfolisViewController::editModel(const WidgetModelPtr& model) {
    if (!model) return;
    auto editor = ui::makeController<WidgetEditViewController>();
    editor->model = model;
    auto weak = weakSelf<WidgetPortfolisViewController>();
    // Copied out so that the callback needs no model. Only the page of this type is reloaded after
    // a save.
    const WidgetType type = model->type;
    editor->updateBlock = [weak, type] {
        auto self = weak.lock();
        if (!self) return;
        if (auto page = self->pageForType(type)) page->loadData();
    };
    if (navigationController()) navigationController()->pushViewController(editor, true);
}

void WidgetPortfolisViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    // Offsets set by code, as in selectPage and the layout pass, must not change the selection;
    // only movement that began with a drag may.
    if (!userDragging) return;
    const double width = scrollView.bounds().width();
    if (width <= 0) return;
    // The nearest page wins: 624 / 390 = 1.6 rounds to 2. The clamp covers pulls beyond the first
    // or last page.
    const long page = std::clamp(long(std::lround(scrollView.contentOffset().x / width)), 0L, 2L);
    topTabView->setSelectedSegmentIndex(page);
    selectedPage = page;
}

// The flag stays up after the finger lifts, so the tabs also follow the glide until it comes to
// rest.
void WidgetPortfolisViewController::scrollViewWillBeginDragging(ui::ScrollView&) { userDragging = true; }
void WidgetPortfolisViewController::scrollViewDidEndDecelerating(ui::ScrollView&) { userDragging = false; }
void WidgetPortfolisViewController::scrollViewDidEndScrollingAnimation(ui::ScrollView&) { userDragging = false; }

}  // namespace vl
