/*
 * Two thin shells put one AlbumGrid on screen, one as a plain view and one as a child controller.
 * Each shell fills an AlbumGrid::Host with its view and its spinner callbacks and hands it over
 * before asking for data, because the grid reaches the spinner through that host. After that, data
 * requests and selection refreshes go straight to the grid, and the shell passes on new bounds.
 */
#include "picker/photo_list_view.h"

#include "app/shell/control_colors.h"
#include "platform/base/dispatch.h"
#include "platform/ui/application.h"
#include "platform/ui/make.h"

namespace vl {

// --- PhotoListView -------------------------------------------------------------------------------------

PhotoListView::PhotoListView(std::optional<photos::AssetCollection> collection, long assetType)
    : grid_(std::make_shared<AlbumGrid>(std::move(collection), assetType)) {}

// The view owns the grid and the grid receives these callbacks, so they capture a weak pointer: a
// strong one would close an ownership cycle. A callback that comes after the view is gone does
// nothing.
void PhotoListView::initView() {
    ui::View::initView();
    auto weak = weakSelf<PhotoListView>();
    AlbumGrid::Host host;
    host.view = this;
    host.showLoadingView = [weak] {
        if (auto self = weak.lock()) self->showLoadingView();
    };
    host.hideLoadingView = [weak] {
        if (auto self = weak.lock()) self->hideLoadingView();
    };
    grid_->setHost(std::move(host));
    // The first batch is asked for before the grid exists, so the grid lies above the spinner.
    grid_->requestData();
    grid_->buildGrid();
}

// The frame must be set first, since the grid and the spinner are both placed from the resulting
// bounds(). A page of 390 by 600 centres the spinner at (195, 300).
void PhotoListView::resetFrame(const gfx::Rect& frame) {
    setFrame(frame);
    grid_->layoutForBounds(bounds());
    if (loadingAnimatedView_) loadingAnimatedView_->setCenter({bounds().width() / 2, bounds().height() / 2});
}

// The spinner is made on the first call and reused later. It is centred on each call from the
// current bounds, which may still be empty when the first batch is asked for; resetFrame then
// moves it.
void PhotoListView::showLoadingView() {
    if (!loadingAnimatedView_) {
        loadingAnimatedView_ = ui::make<ui::ActivityIndicator>(gfx::Rect{}, ui::ActivityIndicatorStyle::Arc);
        loadingAnimatedView_->setColor(accentGreen());
        loadingAnimatedView_->setLineWidth(4);
        loadingAnimatedView_->setRadius(16);
        loadingAnimatedView_->sizeToFit();
        addSubview(loadingAnimatedView_);
    }
    loadingAnimatedView_->setCenter({bounds().width() / 2, bounds().height() / 2});
    loadingAnimatedView_->setHidden(false);
    loadingAnimatedView_->startAnimating();
}

void PhotoListView::hideLoadingView() {
    if (!loadingAnimatedView_) return;
    loadingAnimatedView_->stopAnimating();
    loadingAnimatedView_->setHidden(true);
}

// --- PhotoListViewController -------------------------------------------------------------------------------

PhotoListViewController::PhotoListViewController(std::optional<photos::AssetCollection> collection)
    : grid_(std::make_shared<AlbumGrid>(std::move(collection), 0)) {}

std::shared_ptr<PhotoListViewController> PhotoListViewController::make(
    std::optional<photos::AssetCollection> collection) {
    return ui::makeController<PhotoListViewController>(std::move(collection));
}

void PhotoListViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto weak = ui::weakSelf(this);
    AlbumGrid::Host host;
    host.view = view().get();
    host.truncateItemWidth = true;
    host.showLoadingView = [weak] {
        if (auto self = weak.lock()) self->showLoadingView();
    };
    host.hideLoadingView = [weak] {
        if (auto self = weak.lock()) self->hideLoadingView();
    };
    grid_->setHost(std::move(host));
    // Only the first page asks by itself; the others wait for the host's requestData.
    if (grid_->pageIndex == 0) grid_->requestData();
    grid_->buildGrid();
    // The handler works on either kind of thread and sends the reload to the main queue when
    // needed. The weak pointer is locked inside reload, so the page is looked up where the reload
    // runs, and one that is gone by then is skipped.
    foregroundToken_ = base::NotificationCenter::defaultCenter().addObserver(
        ui::kApplicationWillEnterForeground, nullptr, [weak](const base::Notification&) {
            auto reload = [weak] {
                if (auto self = weak.lock()) self->grid_->reloadData();
            };
            if (base::DispatchQueue::isMainThread())
                reload();
            else
                base::DispatchQueue::main().async(reload);
        });
}

void PhotoListViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    layoutLoadingView();
}

void PhotoListViewController::resetFrame(const gfx::Rect& frame) {
    view()->setFrame(frame);
    grid_->layoutForBounds(view()->bounds());
}

}  // namespace vl
