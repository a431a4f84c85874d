/*
 * Builds the photo picker inside a host's view and runs it: access to the library decides between
 * the no-access text and an album job, whose result becomes one grid page per album title. Grid
 * taps, strip removals and imports meet in one shared selection list; most of these paths then
 * refresh the strip and, if the form asks for it, report the list to the host. The core must be
 * owned by a shared pointer before build(), and build() must come before layout or selection
 * calls, which use the controls and the list it makes. Queued work and control handlers hold the
 * core weakly.
 */
#include "picker/picker_core.h"

#include <algorithm>
#include <cmath>

#include "app/shell/control_colors.h"
#include "app/shell/picture_table.h"
#include "app/shell/window_manager.h"
#include "controls/custom_blur_button.h"
#include "controls/gradient_bg_button.h"
#include "controls/p_icon_button.h"
#include "controls/top_scroll_tab_view.h"
#include "picker/photo_selected_view.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/base/memory.h"
#include "platform/gfx/font.h"
#include "platform/ui/application.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "toolkit/image_category.h"
#include "toolkit/prompt_function.h"

namespace vl {

namespace {

// Serves as the strip's height and also as the width counted for one item in layoutPreview.
constexpr double kStripHeight = 64;
constexpr double kPillWidth = 65, kPillHeight = 32;

gfx::Color pillTextColor() { return gfx::Color::p3(239, 239, 239); }
gfx::Color emptyGrey() { return gfx::Color::p3(168, 174, 176); }

// Runs `fn` with the core when it still exists.
template <class F>
auto guarded(const std::weak_ptr<PickerCore>& weak, F fn) {
    // The locked pointer lives until `fn` returns, so a handler that makes the host drop the
    // picker can't destroy the core halfway through the call. Once the core is gone the callback
    // does nothing.
    return [weak, fn](auto&&... args) {
        if (auto self = weak.lock()) fn(*self, std::forward<decltype(args)>(args)...);
    };
}

}  // namespace

// Only stores its arguments. Anything that needs shared_from_this() waits for build(), because no
// shared pointer owns the object yet. The container is a plain pointer that the core doesn't own,
// and it has to be set by the time build() runs.
PickerCore::PickerCore(ui::View* container, Form form, bool showPreview, long type)
    : assetType(type), container_(container), form_(std::move(form)), showPreview_(showPreview) {}

namespace {
// Blocks from this size on go back to the system as soon as they are freed: above a cell's
// thumbnail (about 150 KB), which come and go too often to be mapped one by one.
constexpr std::size_t kThumbnailBlockBytes = std::size_t(256) << 10;
}  // namespace

// The order matters: buildControls wires the importer's callbacks, so the importer is made before
// it, and decidePermission can add the no-access view at once, so it comes after the controls. The
// list is made anew here, so a host hands in its own through setSelectedArray afterwards.
void PickerCore::build() {
    selectedArray_ = PickedMediaList::make();
    // Stands in until publishAlbums replaces the whole album list, so collectionNameArray() has
    // one title while the job runs or when access is refused.
    albums_.titles = {base::localized("All")};
    // Thumbnails are decoded on the loaders' threads and let go of on the main thread as the grid
    // scrolls on. With the allocator's bound fixed (it would raise it, and its trim threshold, to
    // the largest block freed), the cells' kept pictures are mapped on their own and given back
    // when freed, and what the loaders' heaps free is trimmed: a long scroll holds no more than a
    // short one.
    base::returnLargeBlocksPromptly(kThumbnailBlockBytes);
    // One manager for all pages: buildPages hands this same object to each grid.
    imageManager_ = std::make_shared<photos::CachingImageManager>(AlbumGrid::kThumbnailCacheBytes);
    importer_ = PickerImporter::make();
    container_->setBackgroundColor(gfx::Color::p3(0, 0, 0));
    container_->setClipsToBounds(true);
    if (form_.showLoadingView) form_.showLoadingView();
    buildControls();
    decidePermission();

    std::weak_ptr<PickerCore> weak = shared_from_this();
    auto& center = base::NotificationCenter::defaultCenter();
    // Both observers pass through the main queue, so the flag is touched on the main thread only
    // and a background notice is handled before the foreground notice that follows it.
    backgroundToken_ = center.addObserver(ui::kApplicationDidEnterBackground, nullptr, [weak](const base::Notification&) {
        base::DispatchQueue::main().async(guarded(weak, [](PickerCore& self) { self.appBackground_ = true; }));
    });
    foregroundToken_ = center.addObserver(ui::kApplicationWillEnterForeground, nullptr, [weak](const base::Notification&) {
        base::DispatchQueue::main().async(guarded(weak, [](PickerCore& self) {
            // A foreground notice with no background notice before it is ignored. Clearing the
            // flag at the end gives one refresh per return to the app.
            if (!self.appBackground_) return;
            if (PickerPage* page = self.currentPage()) page->grid->requestData();
            if (self.form_.foregroundReloadsStrip && self.photoSelectedView_)
                self.photoSelectedView_->collectionView()->reloadData();
            self.appBackground_ = false;
        }));
    });
}

// Subviews are added from back to front: the page scroller goes in first so that the buttons and
// the strip lie over it. publishAlbums later inserts the tabs directly above the scroller, which
// keeps them under these controls. Most frames here are provisional until resetFrame places them.
void PickerCore::buildControls() {
    std::weak_ptr<PickerCore> weak = shared_from_this();
    const double side = form_.iconSide;

    contentScrollView_ = ui::make<ui::ScrollView>();
    contentScrollView_->setPagingEnabled(true);
    contentScrollView_->setShowsHorizontalScrollIndicator(false);
    contentScrollView_->setShowsVerticalScrollIndicator(false);
    contentScrollView_->setScrollsToTop(false);
    contentScrollView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    // The aliasing constructor makes a pointer to the delegate part of this object that shares the
    // core's own reference count, rather than starting a second one.
    contentScrollView_->setDelegate(std::shared_ptr<ui::ScrollViewDelegate>(shared_from_this(), this));
    container_->addSubview(contentScrollView_);

    cancelButton_ = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 30, form_.fullScreen ? 30.0 : 28.0});
    cancelButton_->setIcon(pictureNamed(form_.backButton ? "back" : "close"));
    cancelButton_->setIconSize({side, side});
    cancelButton_->clickBlock = guarded(weak, [](PickerCore& self, CustomBlurButton&) { self.cancelAction(); });
    container_->addSubview(cancelButton_);

    doneButton_ = ui::make<GradientBgButton>(gfx::Rect{0, 0, 34, 28});
    doneButton_->setImage(pictureNamed("check"), ui::ControlState::Normal);
    doneButton_->setIconSize({side, side});
    doneButton_->layer()->setCornerRadius(14);
    doneButton_->setClipsToBounds(true);
    doneButton_->addTarget(guarded(weak, [](PickerCore& self, ui::Control&, const ui::Event*) { self.doneAction(); }),
                           ui::ControlEvents::TouchUpInside);
    container_->addSubview(doneButton_);

    auto makePill = [&](const std::string& key) {
        auto pill = ui::make<CustomBlurButton>(gfx::Rect{0, 0, kPillWidth, kPillHeight});
        pill->setTitle(base::localized(key));
        pill->setNormalTextColor(pillTextColor());
        pill->setSelectedTextColor(gfx::Color::whiteColor());
        pill->layer()->setCornerRadius(16);
        pill->setClipsToBounds(true);
        stylePill(*pill, false, false);
        container_->addSubview(pill);
        return pill;
    };
    // The title is chosen once, here. A later change of assetType still reaches the album job, if
    // that hasn't started, and the next import, but not this label.
    photoButton_ = makePill(assetType == 1 && !form_.fullScreen ? "Video" : "Photo");
    albumButton_ = makePill("Album");
    fileButton_ = makePill("Files");
    stylePill(*photoButton_, true, true);
    // A tap on a pill that is already selected is dropped, so the same source isn't opened again
    // on top of itself. The Files pill follows the same rule.
    albumButton_->clickBlock = guarded(weak, [](PickerCore& self, CustomBlurButton& b) {
        if (!b.selected()) self.albumAction();
    });
    fileButton_->clickBlock = guarded(weak, [](PickerCore& self, CustomBlurButton& b) {
        if (!b.selected()) self.fileAction();
    });

    previewView_ = ui::make<ui::View>(gfx::Rect{0, 0, 100, kStripHeight});
    previewView_->layer()->setCornerRadius(10);
    previewView_->setClipsToBounds(true);
    previewView_->setHidden(true);
    previewBlurView_ = ui::make<ui::VisualEffectView>(gfx::Rect{0, 0, 100, kStripHeight}, ui::BlurStyle::SystemThinMaterialDark);
    previewView_->addSubview(previewBlurView_);
    clearButton_ = ui::make<PIconButton>(gfx::Rect{0, 7, 50, 50});
    clearButton_->setImage(pictureNamed("delete"), ui::ControlState::Normal);
    clearButton_->setPaddingInsets({15, 15, 15, 15});
    clearButton_->addTarget(guarded(weak, [](PickerCore& self, ui::Control&, const ui::Event*) { self.clearAction(); }),
                            ui::ControlEvents::TouchUpInside);
    previewView_->addSubview(clearButton_);
    // The strip starts at x = 50, right of the 50 point clear button. layoutPreview counts on the
    // same 50.
    photoSelectedView_ = ui::make<PhotoSelectedView>(gfx::Rect{50, 0, 50, kStripHeight});
    photoSelectedView_->deleteBlock = guarded(weak, [](PickerCore& self, const MediaItem& item) { self.removeFromStrip(item); });
    previewView_->addSubview(photoSelectedView_);
    container_->addSubview(previewView_);
    reloadStrip(false);

    // Only the fixed parts are wired here. The list, the limit and the asset type are handed over
    // in importStarted, at each import, since the host may change them in between.
    importer_->presenter = form_.presenter;
    importer_->videoAlbumLimitOne = form_.albumVideoLimitOne;
    importer_->albumClosed = guarded(weak, [](PickerCore& self) { self.albumEndAction(); });
    importer_->filesCancelled = guarded(weak, [](PickerCore& self) { self.fileEndAction(); });
    // The pills are restored first; then the strip and the host catch up with what the import did
    // to the list.
    importer_->importEnded = guarded(weak, [](PickerCore& self) {
        self.fileEndAction();
        self.afterSelectionChange();
    });
}

// --- Settings ------------------------------------------------------------------------------------------

void PickerCore::setSelectedArray(PickedMediaListPtr list) { selectedArray_ = list ? std::move(list) : PickedMediaList::make(); }

// The bottom inset lets the last grid row scroll clear of the strip. It uses previewHeight_ as
// resetFrame last computed it, and goes to the pages that exist at the time of the call.
void PickerCore::setShowPreview(bool show) {
    showPreview_ = show;
    if (previewView_) previewView_->setHidden(!show);
    for (auto& page : pages_)
        if (auto cv = page.grid->collectionView()) cv->setContentInset({0, 0, show ? previewHeight_ : 0, 0});
}

void PickerCore::setFromSheet(bool fromSheet) {
    // Also read later: by the album job, to restrict the list to "All" when the form says so, and
    // by layoutPages, which drops the top padding because the controls it made room for are
    // hidden.
    fromSheet_ = fromSheet;
    for (ui::View* v : {static_cast<ui::View*>(doneButton_.get()), static_cast<ui::View*>(cancelButton_.get()),
                        static_cast<ui::View*>(photoButton_.get()), static_cast<ui::View*>(albumButton_.get()),
                        static_cast<ui::View*>(fileButton_.get())})
        if (v) v->setHidden(fromSheet);
}

// --- Permission and albums --------------------------------------------------------------------------------

void PickerCore::decidePermission() {
    auto& library = photos::PhotoLibrary::shared();
    const auto status = library.authorizationStatus();
    // Only an undecided status prompts the user. The answer is brought to the main queue because
    // applyPermission touches views, and the loading view stays up until then.
    if (status == photos::AuthorizationStatus::NotDetermined) {
        std::weak_ptr<PickerCore> weak = shared_from_this();
        library.requestAuthorization([weak](photos::AuthorizationStatus answer) {
            base::DispatchQueue::main().async(guarded(weak, [answer](PickerCore& self) { self.applyPermission(answer); }));
        });
        return;
    }
    applyPermission(status);
}

// Any status other than Authorized ends in the no-access view.
void PickerCore::applyPermission(photos::AuthorizationStatus status) {
    if (status == photos::AuthorizationStatus::Authorized)
        startAlbumJob();
    else
        showNoAccess();
}

void PickerCore::showNoAccess() {
    state_ = State::NoAccess;
    if (form_.hideLoadingView) form_.hideLoadingView();
    // The view is built once. A repeated call still updates the state and hides the loading view
    // above.
    if (emptyContainer_) return;
    emptyContainer_ = ui::make<ui::View>(gfx::Rect{0, 0, 300, 180});
    emptyView_ = ui::make<ui::ImageView>(gfx::Rect{120, 0, 60, 60});
    emptyView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    emptyView_->setImage(ImageCategory::changedWithTintColor(pictureNamed("empty_sad"), emptyGrey()));
    emptyContainer_->addSubview(emptyView_);
    emptyLabel_ = ui::make<ui::Label>(gfx::Rect{0, 90, 300, 20});
    emptyLabel_->setTextAlignment(gfx::TextAlignment::Center);
    emptyLabel_->setNumberOfLines(0);
    emptyLabel_->setFont(gfx::Font::named("AvenirNext-Regular", 14).value_or(gfx::Font::systemFont(14)));
    emptyLabel_->setTextColor(emptyGrey());
    emptyLabel_->setText(base::localized(form_.noAccessKey));
    emptyContainer_->addSubview(emptyLabel_);
    container_->addSubview(emptyContainer_);
    // Centred from the container because resetFrame may not have run yet; resetFrame applies the
    // same 0.4 of the height afterwards.
    const gfx::Rect b = container_->bounds();
    emptyContainer_->setCenter({b.width() / 2, b.height() * 0.4});
}

void PickerCore::startAlbumJob() {
    // On the next turn of the main loop, so that the switches a host sets right after making the
    // picker reach the job.
    std::weak_ptr<PickerCore> weak = shared_from_this();
    // Three steps: the settings are gathered on the main queue, the library is read on the global
    // queue, and the result is published back on the main queue.
    base::DispatchQueue::main().async(guarded(weak, [weak](PickerCore& self) {
        self.jobOptions_.assetType = self.assetType;
        self.jobOptions_.forExif = self.forExif;
        self.jobOptions_.onlyAll = self.form_.sheetListsOnlyAll && self.fromSheet_;
        self.jobOptions_.allowScreenshots = self.allowScreenshots;
        // The worker gets its own copy, so it never reads the core's fields from another thread.
        const AlbumListOptions options = self.jobOptions_;
        base::DispatchQueue::global().async([weak, options] {
            AlbumList list = loadAssetCollections(options);
            // Written out instead of using guarded(), which calls its function as const: moving
            // the list out of the capture needs a mutable lambda.
            base::DispatchQueue::main().async([weak, list = std::move(list)]() mutable {
                if (auto self = weak.lock()) self->publishAlbums(std::move(list));
            });
        });
    }));
}

// Main queue only. The tabs are made before layoutPages, whose top padding depends on whether they
// exist; with a single title there are none.
void PickerCore::publishAlbums(AlbumList list) {
    if (form_.hideLoadingView) form_.hideLoadingView();
    albums_ = std::move(list);
    state_ = State::Ready;
    // The job may finish before the first resetFrame, when bounds_ is still empty, so the
    // container's width is the fallback.
    const double w = bounds_.width() > 0 ? bounds_.width() : container_->bounds().width();
    if (albums_.titles.size() >= 2) {
        topTabView_ = TopScrollTabView::initWithFrame(gfx::Rect{0, 0, w, 28}, albums_.titles, 60);
        topTabView_->setUserInteractionEnabled(true);
        topTabView_->setCenter({w / 2, (form_.safeTop ? form_.safeTop() : 0) + 72});
        topTabView_->selectedBlock = guarded(shared_from_this(), [](PickerCore& self, std::int64_t i) { self.selectTab(long(i)); });
        container_->insertSubviewAbove(topTabView_, contentScrollView_);
    }
    buildPages();
    layoutPages();
}

// Drops the old pages, both their views and whatever the form's removePage lets go of, then makes
// one page per title. The scroller must exist already.
void PickerCore::buildPages() {
    for (auto& page : pages_) {
        if (page.view) page.view->removeFromSuperview();
        if (form_.removePage) form_.removePage(page);
    }
    pages_.clear();
    auto self = shared_from_this();
    std::weak_ptr<PickerCore> weak = self;
    for (std::size_t i = 0; i < albums_.titles.size(); ++i) {
        PickerPage page = form_.makePage(long(i), albums_.collectionForTitle(albums_.titles[i]));
        AlbumGrid& grid = *page.grid;
        grid.pageIndex = long(i);
        // These settings are copied into the grid now, so changing them on the core later doesn't
        // reach pages already built.
        grid.wallpaper = wallpaper;
        grid.thumb = thumb;
        grid.allowMulti = maxCount > 1;
        grid.forExif = forExif;
        grid.setImageManager(imageManager_);
        // Through this delegate the grid asks assetIndex for an asset's position in the selection,
        // or -1 when it isn't picked.
        grid.delegate = std::shared_ptr<PhotoListViewDelegate>(self, this);
        grid.selectedBlock = guarded(weak, [](PickerCore& core, const photos::Asset& asset) { core.didSelectAsset(asset); });
        if (auto cv = grid.collectionView()) cv->setScrollsToTop(i == 0);
        if (page.view) contentScrollView_->addSubview(page.view);
        pages_.push_back(std::move(page));
    }
}

void PickerCore::layoutPages() {
    const double w = bounds_.width(), h = bounds_.height();
    // Called from both publishAlbums and resetFrame, whichever comes first: without a size it does
    // nothing, and without pages it just sizes an empty scroller.
    if (w <= 0 || h <= 0 || !contentScrollView_) return;
    contentMaxHeight_ = h;
    contentScrollView_->setFrame({0, 0, w, h});
    contentScrollView_->setContentSize({w * double(pages_.size()), h});
    const double top = form_.safeTop ? form_.safeTop() : 0;
    const double bottom = form_.safeBottom ? form_.safeBottom() : 0;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        AlbumGrid& grid = *pages_[i].grid;
        if (fromSheet_) {
            grid.paddingTop = 0;
            grid.paddingBottom = form_.fullScreen ? bottom + 64 : bottom;
        } else {
            // With tabs, content starts 98 below the safe top. In the embedded form resetFrame
            // puts the tabs at 62 to 90, which leaves 8 points; on the full screen they span 52 to
            // 80, which leaves 18.
            grid.paddingTop = top + (topTabView_ ? 98 : 54);
            grid.paddingBottom = bottom + (form_.fullScreen ? 64 : 20);
        }
        if (pages_[i].resetFrame) pages_[i].resetFrame({w * double(i), 0, w, h});
    }
    // Offsets depend on the width, so a resize has to move the scroller to stay on the same page:
    // page 2 sits at 780 when the width is 390 and at 1688 when it is 844. During a drag the
    // finger keeps control.
    if (!userDragging_) contentScrollView_->setContentOffset({w * double(selectedPage_), 0});
}

// --- Layout ------------------------------------------------------------------------------------------------

void PickerCore::resetFrame(const gfx::Rect& bounds) {
    // Stored first because layoutPreview and layoutPages read it.
    bounds_ = bounds;
    const double w = bounds.width();
    const double top = form_.safeTop ? form_.safeTop() : 0;
    const double bottom = form_.safeBottom ? form_.safeBottom() : 0;
    previewHeight_ = bottom + kStripHeight;
    const double rowY = form_.fullScreen ? top + 22 : 27;
    cancelButton_->setCenter({15 + cancelButton_->bounds().width() / 2, rowY});
    doneButton_->setCenter({w - 15 - doneButton_->bounds().width() / 2, rowY});
    // The pill centres are 80 apart and each pill is 65 wide, which leaves 15 points between
    // neighbours.
    photoButton_->setCenter({w / 2 - 80, rowY});
    albumButton_->setCenter({w / 2, rowY});
    fileButton_->setCenter({w / 2 + 80, rowY});
    layoutPreview();
    if (topTabView_) topTabView_->setFrame({0, top + (form_.fullScreen ? 52 : 62), w, 28});
    layoutPages();
    if (emptyContainer_) emptyContainer_->setCenter({w / 2, bounds.height() * 0.4});
}

void PickerCore::layoutPreview() {
    if (!previewView_) return;
    const double w = bounds_.width() > 0 ? bounds_.width() : container_->bounds().width();
    const double h = bounds_.height() > 0 ? bounds_.height() : container_->bounds().height();
    const double bottom = form_.safeBottom ? form_.safeBottom() : 0;
    // 50 for the clear button plus 64 per item, capped at 15 points from each side. At a width of
    // 390, two items give 178, while five would give 370 and are held to 360, so the strip scrolls
    // from there on.
    const double width = std::min(w - 30, 50 + kStripHeight * double(selectedArray_->count()));
    // With a bottom inset of 34 the gap is 34, and with none it is 10. The stripGapTen form
    // measures a fixed 10 from the lower edge of the bounds.
    const double gap = form_.stripGapTen ? 10 : std::max(bottom, 10.0);
    previewView_->setFrame({(w - width) / 2, h - kStripHeight - gap, width, kStripHeight});
    previewBlurView_->setFrame({0, 0, width, kStripHeight});
    // The floor of 0 covers bounds narrower than 80, where the capped width is less than the clear
    // button's 50.
    photoSelectedView_->resetFrame({50, 0, std::max(0.0, width - 50), kStripHeight});
}

void PickerCore::reloadStrip(bool toEnd) {
    if (photoSelectedView_) photoSelectedView_->reloadWithDataSource(selectedArray_, false, toEnd);
}

// --- Selection ---------------------------------------------------------------------------------------------

long PickerCore::assetIndex(const photos::Asset& asset) { return selectedArray_->indexOfAsset(asset); }

// The tap rule edits the shared list in place. The refresh and the report follow whatever the
// outcome, so a host can be called after a refused tap with the list unchanged.
void PickerCore::didSelectAsset(const photos::Asset& asset) {
    if (applyTapRule(*selectedArray_, asset, maxCount) == TapOutcome::Refused) showLimitToast(maxCount);
    afterSelectionChange();
}

void PickerCore::afterSelectionChange() {
    if (showPreview_) {
        previewView_->setHidden(selectedArray_->empty());
        // clearAction hides this button along with the strip, so it has to be brought back with
        // the next pick.
        clearButton_->setHidden(false);
        photoSelectedView_->setHidden(false);
        // The strip gets its new width before it is reloaded and sent to its end.
        layoutPreview();
        reloadStrip(true);
    }
    if (form_.reportEveryChange) report();
}

void PickerCore::report() {
    if (selectedBlock) selectedBlock(selectedArray_);
}

// Runs from the strip's own deleteBlock and doesn't reload the strip, only its frame: on a 390
// wide screen, going from three items to two narrows it from 242 to 178.
void PickerCore::removeFromStrip(const MediaItem& item) {
    selectedArray_->remove(item);
    if (form_.reportEveryChange) report();
    if (PickerPage* page = currentPage()) page->grid->reloadSelectedStatus();
    layoutPreview();
}

// The list is emptied in place, so a host holding the pointer sees it empty, but selectedBlock
// isn't called. Every page is reloaded because one asset can appear under "All" and in an album
// too.
void PickerCore::clearAction() {
    clearButton_->setEnabled(false);
    PublicFunction::vibrateAction();
    selectedArray_->removeAll();
    layoutPreview();
    reloadStrip(false);
    previewView_->setHidden(true);
    clearButton_->setHidden(true);
    for (auto& page : pages_) page.grid->reloadData();
    clearButton_->setEnabled(true);
}

void PickerCore::reloadPreview() {
    // The second test also covers the time before the albums are published, when there are no
    // pages.
    if (!showPreview_ || selectedPage_ >= long(pages_.size())) return;
    if (PickerPage* page = currentPage()) page->grid->reloadSelectedStatus();
    if (maxCount < 2) previewView_->setHidden(true);
    reloadStrip(true);
}

// The host's counterpart of clearAction: no vibration, and the clear button is left as it is.
// Before the albums arrive there are simply no grids to reload.
void PickerCore::clearData() {
    selectedArray_->removeAll();
    if (showPreview_) previewView_->setHidden(true);
    for (auto& page : pages_) page.grid->reloadData();
    layoutPreview();
    reloadStrip(false);
}

void PickerCore::doneAction() {
    doneButton_->setEnabled(false);
    // A message means the count rule failed: it is shown and the picker stays open. Otherwise the
    // form's own handler takes precedence over closeBlock. Neither receives the selection, which
    // the host already shares.
    if (auto message = exactCountMessage(maxCount, minCount, selectedArray_->count())) {
        WindowManager::sharedInstance().showToastViewWithIcon(nullptr, *message, ToastPosition::Bottom, 1.5);
    } else if (form_.onDone) {
        form_.onDone();
    } else if (closeBlock) {
        closeBlock();
    }
    // Runs after the host's handler, so the core must survive that call; the button's guarded
    // target holds it for that long.
    doneButton_->setEnabled(true);
}

// Nothing is rolled back: picks made so far were written straight into the shared list and stay
// there.
void PickerCore::cancelAction() {
    if (form_.onCancel)
        form_.onCancel();
    else if (closeBlock)
        closeBlock();
}

// --- Tabs and swiping ------------------------------------------------------------------------------------------

PickerPage* PickerCore::currentPage() {
    // Null until the pages exist. The pointer leads into pages_, so it must not be kept across
    // buildPages.
    return selectedPage_ >= 0 && selectedPage_ < long(pages_.size()) ? &pages_[std::size_t(selectedPage_)] : nullptr;
}

void PickerCore::pageScrollsToTop(long index) {
    for (std::size_t i = 0; i < pages_.size(); ++i)
        if (auto cv = pages_[i].grid->collectionView()) cv->setScrollsToTop(long(i) == index);
}

// An index outside the pages is ignored, which includes any tap before they are built. The jump
// isn't animated, and selectedPage_ is set before it so that both already agree.
void PickerCore::selectTab(long index) {
    if (index < 0 || index >= long(pages_.size())) return;
    if (topTabView_) topTabView_->setSelectedPage(index);
    pageScrollsToTop(index);
    pages_[std::size_t(index)].grid->requestData();
    selectedPage_ = index;
    contentScrollView_->setContentOffset({contentScrollView_->bounds().width() * double(index), 0}, false);
}

// Tells a finger's scrolling from offsets set in code: scrollViewDidScroll follows only the
// former, and layoutPages leaves the offset alone meanwhile.
void PickerCore::scrollViewWillBeginDragging(ui::ScrollView&) { userDragging_ = true; }

void PickerCore::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (!userDragging_ || !topTabView_) return;
    const double w = scrollView.bounds().width();
    // The tab switches halfway between pages: at a width of 390, offset 580 rounds to page 1 and
    // 600 to page 2. selectedPage_ itself waits until the scroller comes to rest.
    if (w > 0) topTabView_->setSelectedPage(std::lround(scrollView.contentOffset().x / w));
}

void PickerCore::scrollViewDidEndScrollingAnimation(ui::ScrollView&) { userDragging_ = false; }

void PickerCore::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    userDragging_ = false;
    const double w = scrollView.bounds().width();
    if (w <= 0) return;
    const long page = std::lround(scrollView.contentOffset().x / w);
    // In the other form, a swipe that falls back to the same page goes on and requests its data
    // again.
    if (page == selectedPage_ && form_.sameSwipeDoesNothing) return;
    selectedPage_ = page;
    pageScrollsToTop(page);
    // The next page is loaded ahead as well, so a further swipe forward finds it under way; the
    // range check skips it on the last page.
    for (long i : {page, page + 1})
        if (i >= 0 && i < long(pages_.size())) pages_[std::size_t(i)].grid->requestData();
}

// --- Imports --------------------------------------------------------------------------------------------------

void PickerCore::importStarted(CustomBlurButton& pill) {
    // The importer works on the very list the picker shows, together with the limit and type in
    // force now. This must precede the importer's own action, as in albumAction and fileAction.
    importer_->selection = selectedArray_;
    importer_->maxCount = maxCount;
    importer_->assetType = assetType;
    for (CustomBlurButton* p : {photoButton_.get(), albumButton_.get(), fileButton_.get()}) {
        if (p == &pill)
            stylePill(*p, true, true);
        else if (p == photoButton_.get() && !form_.deselectPhotoWhileImporting)
            stylePill(*p, true, false);
        else
            stylePill(*p, false, false);
    }
}

void PickerCore::albumAction() {
    importStarted(*albumButton_);
    importer_->albumAction();
}

void PickerCore::fileAction() {
    importStarted(*fileButton_);
    importer_->fileAction();
}

void PickerCore::albumEndAction() {
    stylePill(*albumButton_, false, false);
    stylePill(*photoButton_, true, true);
}

void PickerCore::fileEndAction() {
    stylePill(*fileButton_, false, false);
    if (form_.deselectPhotoWhileImporting) stylePill(*photoButton_, true, true);
    // Gives the full styling back to whichever of these pills is still selected, since
    // importStarted may have left Photo at (true, false).
    for (CustomBlurButton* p : {photoButton_.get(), albumButton_.get()})
        if (p->selected()) stylePill(*p, true, true);
}

}  // namespace vl
