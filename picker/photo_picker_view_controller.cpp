/*
 * A controller drives a PickerCore, either as a screen of its own or embedded in a parent. The
 * constructor creates the core, so settings can be made before the view exists; viewDidLoad
 * completes the core's Form, gives it the view and builds it. It also arms one layout pass that
 * sizes the core, after which new sizes come through resetFrame. Done, Cancel and Back lead to a
 * report, a close or closeBlock, depending on the form.
 */
#include "picker/photo_picker_view_controller.h"

#include <algorithm>

#include "controls/custom_blur_button.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"

namespace vl {

// The flags derived from showInParent set the two forms apart: alone, the picker is full screen
// and reports at the end; embedded, it reports every change. The core gets nullptr as its
// container because the view is not loaded yet.
PhotoPickerViewController::PhotoPickerViewController(bool showInParent, bool showPreview, long assetType)
    : showInParent_(showInParent) {
    PickerCore::Form form;
    form.fullScreen = !showInParent;
    form.noAccessKey = "Vistaloom Pro has no access to your photos.";
    form.iconSide = 16;
    form.deselectPhotoWhileImporting = true;
    form.sameSwipeDoesNothing = true;
    form.foregroundReloadsStrip = true;
    form.reportEveryChange = showInParent;
    form.albumVideoLimitOne = true;
    form.stripGapTen = showInParent;
    form.sheetListsOnlyAll = false;
    core_ = std::make_shared<PickerCore>(nullptr, std::move(form), showPreview, assetType);
    core_->thumb = showInParent;
}

std::shared_ptr<PhotoPickerViewController> PhotoPickerViewController::make() {
    return ui::makeController<PhotoPickerViewController>();
}

std::shared_ptr<PhotoPickerViewController> PhotoPickerViewController::makeShowingInParent(bool showPreview,
                                                                                           long assetType) {
    return ui::makeController<PhotoPickerViewController>(true, showPreview, assetType);
}

// True when another screen is the root of the stack: [picker] gives false, [list, picker] gives
// true. viewDidLoad reads this once, so the picker must be on the stack before its view loads to
// get a Back button.
bool PhotoPickerViewController::isPushed() const {
    auto* nav = navigationController();
    return nav && nav->viewControllers().size() >= 2 && nav->viewControllers().front().get() != this;
}

void PhotoPickerViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto weak = ui::weakSelf(this);
    PickerCore::Form& form = core_->form();
    form.backButton = isPushed();
    form.makePage = [weak](long index, const std::optional<photos::AssetCollection>& collection) {
        auto self = weak.lock();
        auto page = PhotoListViewController::make(collection);
        // The index and the type must be set before loadViewIfNeeded, because the page's
        // viewDidLoad compares pageIndex with 0 to decide whether to ask for its first batch.
        page->grid().pageIndex = index;
        page->grid().assetType = self ? self->core_->assetType : 0;
        if (self) self->addChildViewController(page);
        page->loadViewIfNeeded();
        if (self) page->didMoveToParentViewController(self.get());
        return PickerPage{page->gridPtr(), page->view(), [page](const gfx::Rect& f) { page->resetFrame(f); }, page};
    };
    // Undoes the addChildViewController of makePage; otherwise this controller would go on holding
    // the removed page as a child.
    form.removePage = [](PickerPage& page) {
        if (auto controller = std::static_pointer_cast<PhotoListViewController>(page.owner))
            controller->removeFromParentViewController();
    };
    form.showLoadingView = [weak] {
        if (auto self = weak.lock()) self->showLoadingView();
    };
    form.hideLoadingView = [weak] {
        if (auto self = weak.lock()) self->hideLoadingView();
    };
    form.presenter = [weak]() -> std::shared_ptr<ui::ViewController> { return weak.lock(); };
    if (!showInParent_) {
        form.safeTop = [weak] {
            auto self = weak.lock();
            return self ? self->safeTop() : 0.0;
        };
    }
    form.safeBottom = [weak] {
        auto self = weak.lock();
        return self ? self->safeBottom() : 0.0;
    };
    if (showInParent_) {
        form.onDone = [weak] {
            // closeBlock is read at the moment of the tap, so a host may set it after the screen
            // is up.
            if (auto self = weak.lock(); self && self->core_->closeBlock) self->core_->closeBlock();
        };
        form.onCancel = form.onDone;
    } else {
        // The report goes out before the screen closes, and the locked self keeps the controller
        // alive through both steps.
        form.onDone = [weak] {
            auto self = weak.lock();
            if (!self) return;
            if (self->core_->selectedBlock) self->core_->selectedBlock(self->core_->selectedArray());
            self->close();
        };
        form.onCancel = [weak] {
            auto self = weak.lock();
            if (!self) return;
            if (self->core_->form().backButton)
                self->backAction();
            else
                self->close();
        };
    }
    core_->setContainer(view().get());
    core_->build();
    if (fromSheet_) {
        // Before the screen is built: no Cancel or Done, no top padding; the albums stay.
        core_->setFromSheet(true);
        // The pills are shown after setFromSheet(true), so they end up visible whatever that call
        // did to them.
        for (const auto& pill : {core_->photoButton(), core_->albumButton(), core_->fileButton()})
            static_cast<ui::View&>(*pill).setHidden(false);
    }
    forbidLayoutSubviews = false;
}

void PhotoPickerViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    if (forbidLayoutSubviews) return;
    // The width is capped at the screen's: a view 800 wide on a screen of 390 lays the core out at
    // 390. The flag set below makes later passes return early.
    const double w = std::min(view()->bounds().width(), ui::Screen::main().bounds().width());
    core_->resetFrame({0, 0, w, view()->bounds().height()});
    forbidLayoutSubviews = true;
}

void PhotoPickerViewController::resetFrame(const gfx::Rect& frame) {
    view()->setFrame(frame);
    core_->resetFrame({0, 0, frame.width(), frame.height()});
}

std::vector<std::shared_ptr<PhotoListViewController>> PhotoPickerViewController::listVCArray() const {
    std::vector<std::shared_ptr<PhotoListViewController>> out;
    for (const auto& page : core_->pages()) out.push_back(std::static_pointer_cast<PhotoListViewController>(page.owner));
    return out;
}

// The stack is counted at closing time. With two or more controllers the top one is popped; with
// one or none the presentation is dismissed, since a root controller cannot be popped.
void PhotoPickerViewController::close() {
    auto* nav = navigationController();
    if (!nav || nav->viewControllers().size() < 2)
        dismissViewControllerAnimated(true);
    else
        nav->popViewControllerAnimated(true);
}

void PhotoPickerViewController::backAction() {
    // Back reports without the exact-count rule.
    if (core_->selectedBlock) core_->selectedBlock(core_->selectedArray());
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace vl
