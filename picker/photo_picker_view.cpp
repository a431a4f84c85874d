/*
 * An embeddable view wraps a PickerCore and supplies what the core needs from its surroundings:
 * pages, a spinner, a controller to present from and the bottom inset. initView puts these into a
 * Form and builds the core; the header's setters then write straight to core_, so they need
 * initView to have run. Sizes come down through resetFrame, and listViewArray reads the pages back
 * out of the core.
 */
#include "picker/photo_picker_view.h"

#include "app/shell/control_colors.h"
#include "app/shell/window_manager.h"
#include "platform/ui/make.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace vl {

void PhotoPickerView::initView() {
    ui::View::initView();
    auto weak = weakSelf<PhotoPickerView>();
    PickerCore::Form form;
    form.noAccessKey = "Vistaloom has no access to your photos.";
    // A page of the picker's type; the core sets the rest.
    form.makePage = [weak](long, const std::optional<photos::AssetCollection>& collection) {
        auto self = weak.lock();
        auto page = ui::make<PhotoListView>(gfx::Rect{}, collection, self ? self->core_->assetType : 0);
        // The last field, owner, holds the PhotoListView itself; listViewArray relies on that when
        // it casts back without a check.
        return PickerPage{page->gridPtr(), page, [page](const gfx::Rect& f) { page->resetFrame(f); }, page};
    };
    form.showLoadingView = [weak] {
        if (auto self = weak.lock()) self->showLoadingView();
    };
    form.hideLoadingView = [weak] {
        if (auto self = weak.lock()) self->hideLoadingView();
    };
    // The root controller is looked up at each call, so one that is set or replaced later is still
    // found. Without a window the result is nullptr.
    form.presenter = []() -> std::shared_ptr<ui::ViewController> {
        auto window = WindowManager::sharedInstance().window;
        return window ? window->rootViewController() : nullptr;
    };
    form.safeBottom = [] { return WindowManager::sharedInstance().safeBottom(); };
    // core_ is assigned before build() is called, because makePage reads the asset type through
    // core_.
    core_ = std::make_shared<PickerCore>(this, std::move(form), showPreview_, assetType_);
    core_->build();
}

void PhotoPickerView::resetFrame(const gfx::Rect& frame) {
    setFrame(frame);
    core_->resetFrame(bounds());
    if (loadingAnimatedView_) loadingAnimatedView_->setCenter({bounds().width() / 2, bounds().height() / 2});
}

// An ordinary layout pass only recentres the spinner; the core gets its size from resetFrame.
void PhotoPickerView::layoutSubviews() {
    ui::View::layoutSubviews();
    if (loadingAnimatedView_) loadingAnimatedView_->setCenter({bounds().width() / 2, bounds().height() / 2});
}

std::vector<std::shared_ptr<PhotoListView>> PhotoPickerView::listViewArray() const {
    std::vector<std::shared_ptr<PhotoListView>> out;
    for (const auto& page : core_->pages()) out.push_back(std::static_pointer_cast<PhotoListView>(page.owner));
    return out;
}

void PhotoPickerView::showLoadingView() {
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

void PhotoPickerView::hideLoadingView() {
    if (!loadingAnimatedView_) return;
    loadingAnimatedView_->stopAnimating();
    loadingAnimatedView_->setHidden(true);
}

}  // namespace vl
