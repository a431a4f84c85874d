// The photo popup: one embedded picker for every picking mode (watermark picture, background,
// sticker, replacing one slot, filling the slots live, adding slots), the routing of each
// selection, and the popup's single close.
#include "editor/laboratory_view_controller.h"

#include <algorithm>

#include "app/shell/view_frame.h"
#include "canvas/sticker_node_view.h"
#include "picker/photo_picker_view.h"
#include "platform/base/log.h"
#include "platform/ui/control.h"
#include "platform/ui/device.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/tap.h"
#include "platform/ui/touch.h"
#include "platform/ui/view.h"
#include "platform/ui/view_animation.h"
#include "toolkit/image_manager.h"
#include "toolkit/prompt_function.h"

namespace vl {

namespace {

bool offersScreenshots(LabType t) {
    return t == 6 || t == 12 || t == 20 || t == 74 || t == 75 || t == 83 || t == 90;
}

// Turns a picked item into what a slot takes. An asset is tested before a picture, and an item
// that is neither gives the empty alternative.
PhotoItem photoItemOf(const MediaItem& item) {
    if (item.isAsset()) return item.asset;
    if (item.isImage()) return item.image;
    return std::monostate{};
}

}  // namespace

// Derives the mode from the flags, and their order is the rule: with isMark set and editingNodeId
// at 5 the result is Watermark, not Replace. Fill is what remains when no flag and no slot is set.
LaboratoryViewController::PickMode LaboratoryViewController::pickMode() const {
    if (isMark) return PickMode::Watermark;
    if (pickBgPhoto) return PickMode::Background;
    if (isSticker) return PickMode::Sticker;
    if (editingNodeId > 0 && !isAdd) return PickMode::Replace;
    if (isAdd) return PickMode::Add;
    return PickMode::Fill;
}

// With H = 800 and a top inset of 50, adding gives 800 - 50 - 44 - 20 = 686 and the other modes
// give 480. The result depends on isAdd, so opening and closing must both read it while that flag
// still holds.
double LaboratoryViewController::popupHeight() const {
    const ui::View* root = viewIfLoaded();
    const double H = root ? root->bounds().size.height : 0;
    return isAdd ? H - safeTop() - 44 - 20 : 0.6 * H;
}

// Decides which touches reach the three tap recognizers. The photo popup's one gets only touches
// outside the body, so taps inside the picker do not close it; other recognizers are let through.
bool LaboratoryViewController::shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) {
    if (photoTapGesture && recognizer == photoTapGesture.get() && photoContainerView && photoBodyView && touch)
        return !photoBodyView->frame().contains(touch->locationInView(photoContainerView.get()));
    // The export size popup closes on a tap beside its panel only.
    if (resolutionTapGesture && recognizer == resolutionTapGesture.get() && touch)
        return !(resolutionPopupView && resolutionBodyView &&
                 resolutionBodyView->frame().contains(touch->locationInView(resolutionPopupView.get())));
    // The bottom panel's header closes on a tap beside its buttons, never on one.
    if (bottomTapGesture && recognizer == bottomTapGesture.get() && touch)
        for (ui::View* v = touch->view(); v && v != bottomHeaderView.get(); v = v->superview())
            if (dynamic_cast<ui::Control*>(v)) return false;
    return true;
}

void LaboratoryViewController::photoAction() {
    PublicFunction::vibrateAction();
    pickPhotoAction();
}

void LaboratoryViewController::addAction(ui::Control* sender) {
    if (sender) sender->setEnabled(false);
    // Set before the popup opens, because the mode, the popup height and the picker's preview are
    // all chosen from it.
    isAdd = true;
    pickPhotoAction();
    if (sender) sender->setEnabled(true);
}

// Opens the popup, or sets up the open one again for the current mode. Views are built only when
// missing, and the limits, selection and blocks are renewed each time.
void LaboratoryViewController::pickPhotoAction() {
    ++pickPhotoRequests;
    // Without a template only a watermark, background or sticker can be picked, since filling,
    // replacing and adding need its slots. A refused request has already been counted.
    if (!baseView_ && !isMark && !pickBgPhoto && !isSticker) return;
    auto weak = weakSelf<LaboratoryViewController>();
    const double W = frame::width(view()), H = frame::height(view());
    // Opened again while the last popup slides out: that one ends now, and its exit does nothing.
    if (popupClosing_) dismissPhotoPicker();
    if (!photoContainerView) {
        // Goes up once for each new container. The closing animation remembers the number and uses
        // it to tell its own popup from a later one.
        ++popupGeneration_;
        photoContainerView = ui::make<ui::View>(view()->bounds());
        view()->addSubview(photoContainerView);
        photoTapGesture = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            // Switched off at once, so that further taps cannot ask for another cancel while the
            // popup slides out. The next popup gets a new recognizer.
            g.setEnabled(false);
            if (auto self = weak.lock()) self->photoTapAction();
        });
        // The aliasing constructor yields a pointer to the delegate base that shares the
        // controller's own reference count, instead of starting a second owner.
        if (auto self = weak.lock())
            photoTapGesture->setDelegate(std::shared_ptr<ui::GestureRecognizerDelegate>(self, self.get()));
        photoContainerView->addGestureRecognizer(photoTapGesture);
        photoBodyView = ui::make<ui::View>(gfx::Rect{});
        photoBodyView->setClipsToBounds(true);
        photoBodyView->layer()->setBorderWidth(1);
        photoBodyView->layer()->setBorderColor(gfx::Color::p3(26, 30, 42, 1));
        photoBodyView->layer()->setCornerRadius(25);
        photoContainerView->addSubview(photoBodyView);
    }
    // Remembered before the picker is made, as it later decides whether the popup slides in or is
    // simply put in place.
    const bool created = !photoPickerView;
    if (created) {
        const bool preview = isAdd && baseView_ && baseView_->settings().allowAdd;
        photoPickerView = ui::make<PhotoPickerView>(gfx::Rect{}, preview, 0L);
        photoPickerView->setAllowScreenshots(offersScreenshots(labType));
    }
    photoBodyView->addSubview(photoPickerView);
    popupClosing_ = false;
    configurePicker();
    photoPickerView->reloadPreview();
    photoPickerView->setSelectedBlock([weak](const PickedMediaListPtr& selection) {
        if (auto self = weak.lock()) self->didPickPhotos(selection);
    });
    photoPickerView->setCloseBlock([weak] {
        if (auto self = weak.lock()) self->closePhotoPopup();
    });

    const double P = popupHeight();
    view()->bringSubviewToFront(photoContainerView);
    photoContainerView->setFrame(view()->bounds());
    photoBodyView->setBounds({0, 0, minWidth - 20, P});
    // A new body starts just below the screen: with H = 800 and P = 480 its centre is at 1040 and
    // its top edge at 800.
    if (created) photoBodyView->setCenter({W / 2, H + P / 2});
    photoPickerView->resetFrame({0, 0, minWidth - 20, P});
    // Leaves the bottom inset free, or 10 points if the inset is smaller. With H = 800, P = 480
    // and an inset of 34, Y is 526 and the body ends at 766.
    const double Y = H - P / 2 - std::max(safeBottom(), 10.0);
    auto body = [weak, W, Y] {
        if (auto self = weak.lock()) self->photoBodyView->setCenter({W / 2, Y});
    };
    auto entrance = [weak, W, Y, P] {
        auto self = weak.lock();
        if (!self) return;
        self->navigationView_->setAlpha(0);
        // Centres the template in the space above the popup: Y = 526 and P = 480 put the popup's
        // top at 286 and the template's centre at 143. When adding, the tall popup leaves no such
        // room, so the template stays.
        if (!self->isAdd && self->baseView_) self->baseView_->setCenter({W / 2, (Y - P / 2) / 2});
    };
    if (created) {
        ui::animate(0.5, 0, ui::Spring{0.5, 0}, ui::AnimationOptions::None, body);
        ui::animate(0.3, entrance);
    } else {
        // An open popup takes the same end positions without animation.
        body();
        entrance();
    }
}

// Sets the limits and the preselection for the current mode. The list stays empty unless the mode
// has something to show as chosen, and it is handed over last, after the limits.
void LaboratoryViewController::configurePicker() {
    PhotoPickerView& picker = *photoPickerView;
    auto selection = PickedMediaList::make();
    switch (pickMode()) {
    case PickMode::Watermark:
        picker.setMaxCount(1);
        picker.setMinCount(1);
        picker.setShowPreview(false);
        break;
    case PickMode::Background:
        picker.setMaxCount(1);
        // Only a background taken from the library can be preselected; one set from a plain
        // picture leaves the list empty.
        if (baseView_ && baseView_->bgAsset) selection = PickedMediaList::make({MediaItem::ofAsset(*baseView_->bgAsset)});
        break;
    case PickMode::Sticker:
        picker.setMaxCount(1);
        break;
    case PickMode::Replace: {
        picker.setMaxCount(1);
        picker.setMinCount(1);
        picker.setShowPreview(false);
        LabNodePtr node = baseView_ ? baseView_->nodeWithId(editingNodeId) : nullptr;
        if (node && node->asset()) selection = PickedMediaList::make({MediaItem::ofAsset(*node->asset())});
        break;
    }
    case PickMode::Fill: {
        // The limit counts the slots, the preselection only the filled ones. With slots 1 and 3 of
        // 3 filled, the list holds two items next to each other and the limit is still 3.
        picker.setMaxCount(long(baseView_->nodeArray.size()));
        picker.setMinCount(1);
        // Slots filled from pictures are preselected too, so that the first change keeps them.
        std::vector<MediaItem> items;
        for (const LabNodePtr& node : baseView_->nodeArray) {
            if (!node) continue;
            if (node->asset())
                items.push_back(MediaItem::ofAsset(*node->asset()));
            else if (node->image())
                items.push_back(MediaItem::ofImage(node->image()));
        }
        selection = PickedMediaList::make(std::move(items));
        break;
    }
    case PickMode::Add:
        break;
    }
    // Comes after the switch, so that while adding the template's own maximum replaces any limit
    // set there.
    if (isAdd && baseView_) picker.setMaxCount(long(baseView_->settings().maxNodeCount));
    picker.setSelectedArray(selection);
}

// Gives the ratio a slot's photo is set up with during a live fill. By default a device's content
// ratio goes before the slot's own; type 92 falls back to the item ratio instead.
double LaboratoryViewController::fillTargetRatio(const LabNode& node) const {
    const LabBaseView& lab = *baseView_;
    switch (labType) {
    case 7: case 13: case 15: case 16: case 17: case 37: return lab.itemRatio();
    case 40: case 76: return -1;
    case 92: return lab.device() ? lab.device()->contentRatio() : lab.itemRatio();
    default: return lab.device() ? lab.device()->contentRatio() : node.targetRatio;
    }
}

// Applies a selection while the popup is still open. Mode is worked out anew on each call, so the
// flags must stay as they were at opening until the popup closes.
void LaboratoryViewController::didPickPhotos(const PickedMediaListPtr& selection) {
    if (!selection) return;
    const MediaItem first = selection->at(0);
    switch (pickMode()) {
    case PickMode::Watermark: {
        if (!baseView_) return;
        // Shared by both sources. A library picture may arrive later, so the controller and the
        // template are looked up again rather than taken as still there.
        auto apply = [weak = weakSelf<LaboratoryViewController>()](gfx::ImagePtr image) {
            auto self = weak.lock();
            if (!self || !self->baseView_) return;
            if (!self->baseView_->watermark) self->baseView_->watermark = std::make_shared<WatermarkNode>();
            self->baseView_->watermark->type = 13;
            self->baseView_->watermark->image = std::move(image);
            if (self->baseView_->watermarkLayer) self->baseView_->watermarkLayer->setContents(self->baseView_->watermark->image);
            self->baseView_->reloadWatermarkView();
            // The open watermark panel shows the node with its new picture.
            if (self->watermarkBindBlock) self->watermarkBindBlock(self->baseView_->watermark);
        };
        if (first.isAsset())
            ImageManager::sharedInstance().getThumbImageFromPHAsset(first.asset, {1080, 1080}, true,
                                                                    [apply](const gfx::ImagePtr& image, const std::string&,
                                                                            const std::string&) { apply(image); });
        else
            apply(first.image);
        return;
    }
    case PickMode::Background:
        if (!baseView_) return;
        // Picture and asset exclude each other: choosing one clears the other. The container
        // background is set up again only when the popup closes.
        baseView_->bgBlurImage.reset();
        baseView_->bgImage = first.isImage() ? first.image : nullptr;
        baseView_->bgAsset = first.isAsset() ? std::optional<photos::Asset>(first.asset) : std::nullopt;
        if (borderNode) borderNode->setImage(baseView_->bgImage);
        return;
    case PickMode::Sticker: {
        StickerNodePtr sticker = editingStickerNode();
        if (!sticker || (!first.isAsset() && !first.isImage())) return;
        // The other source is cleared first, so a sticker never keeps both an asset and a picture.
        if (first.isAsset()) {
            sticker->setImage(nullptr);
            sticker->setAsset(first.asset);
        } else {
            sticker->setAsset(std::nullopt);
            sticker->setImage(first.image);
        }
        // The sticker keeps its new photo even when it has no view; only the reload, layout and
        // edit tools are skipped then.
        auto it = stickerViewDictionary.find(sticker->tid);
        if (it == stickerViewDictionary.end() || !it->second) return;
        it->second->loadData();
        layoutStickerView(*it->second);
        setupEditToolViewWithCenter(it->second->center());
        return;
    }
    case PickMode::Replace: {
        LabBaseView& lab = *baseView_;
        LabNodePtr node = lab.nodeWithId(editingNodeId);
        if (!node) return;
        // Image loading is allowed only for the span of this change. An early return added before
        // the flag is cleared would leave it on.
        lab.allowLoadImage = true;
        // Replacing does not ask for a device ratio as a live fill does: outside types 40 and 37
        // the slot's own ratio is used.
        const double ratio = labType == 40 ? -1 : labType == 37 ? lab.itemRatio() : node->targetRatio;
        node->setupWithPhoto(photoItemOf(first), ratio);
        // With fewer than two slots the whole template is set up again; otherwise just the slot
        // being edited is reloaded.
        if (lab.nodeArray.size() < 2)
            setupLabView();
        else
            lab.reloadDataAtIndex(lab.editingIndex());
        lab.allowLoadImage = false;
        return;
    }
    case PickMode::Add:
        // Nothing happens live when adding: closePhotoPopup reads the picker's final selection and
        // makes the slots from it.
        return;
    case PickMode::Fill: {
        LabBaseView& lab = *baseView_;
        lab.allowLoadImage = true;
        // Slots are matched by position, item i to slot i, so a changed order in the picker moves
        // photos between slots. A null slot is passed over but still uses up its position.
        for (std::size_t i = 0; i < lab.nodeArray.size(); ++i) {
            const LabNodePtr& node = lab.nodeArray[i];
            if (!node) continue;
            node->setupWithPhoto(photoItemOf(selection->at(i)), fillTargetRatio(*node));
        }
        LabSetupPtr setup = LabSetupRegistry::shared().setupFor(labType);
        if ((labType == 9 || labType == 94) && setup && setup->hooks.clearItemBlur) setup->hooks.clearItemBlur(lab);
        // The refresh depends on the type. Type 82 with a positive item ratio reloads the last
        // picked index, so three picks reload index 2; the types from 95 to 101 except 96 are
        // among those reloading with -1; the rest are set up in full.
        if (labType == 12) {
            setupLabView();
            lab.bgBlurImage.reset();
        } else if (labType == 82 && lab.itemRatio() > 0) {
            lab.reloadDataAtIndex(long(selection->count()) - 1);
        } else if (labType == 55 || labType == 61 || labType == 64 || labType == 77 || labType == 78 || labType == 85 ||
                   labType == 87 || (labType >= 95 && labType <= 101 && labType != 96)) {
            lab.reloadDataAtIndex(-1);
        } else {
            setupLabView();
        }
        lab.allowLoadImage = false;
        ++liveFills;
        return;
    }
    }
}

void LaboratoryViewController::photoTapAction() {
    // Goes through the picker's own cancel, not straight to closePhotoPopup, so that a tap outside
    // ends like its Cancel.
    if (photoPickerView) photoPickerView->core().cancelAction();
}

void LaboratoryViewController::closePhotoPopup() {
    // The picker's Done, Cancel, a tap beside the body and a second tap on the slot all end here:
    // the popup closes once.
    if (popupClosing_ || !photoContainerView) return;
    // Set before the work below, so that a second close request arriving during it or during the
    // slide returns at the guard.
    popupClosing_ = true;
    ++popupCloses;

    if (baseView_ && isAdd && labType != 57 && photoPickerView) {
        LabBaseView& lab = *baseView_;
        lab.allowLoadImage = true;
        const auto items = photoPickerView->selectedArray() ? photoPickerView->selectedArray()->items()
                                                            : std::vector<MediaItem>{};
        LabSetupPtr setup = LabSetupRegistry::shared().setupFor(labType);
        const std::size_t n = items.size();
        // Appends one slot for each picked item behind the existing ones. An empty selection adds
        // none, but the hook and the reloads after the loop still run, with n at 0.
        for (std::size_t i = 0; i < n; ++i) {
            double r = lab.itemRatio();
            if (labType == 52 && setup && setup->hooks.styleType) {
                const std::int64_t type = setup->hooks.styleType(lab);
                // The ends are judged among the new items alone, and a single item counts as an
                // end. From an item ratio of 0.8, types 2 and 3 give 1.0 at the ends and 1.2
                // between; types 4 and 5 give 0.64 and about 0.53.
                const double f = (i == 0 || i + 1 == n) ? 1.25 : 1.5;
                if (type == 2 || type == 3) r *= f;
                if (type == 4 || type == 5) r /= f;
            } else if (labType == 92 && lab.device()) {
                r = lab.device()->contentRatio();
            }
            auto node = std::make_shared<LabNode>();
            // Adds the position to the id the node starts with, so nodes of this batch differ even
            // if their starting ids are equal.
            node->nid += std::int64_t(i);
            node->setupWithPhoto(photoItemOf(items[i]), r);
            lab.nodeArray.push_back(node);
        }
        // Called once the new slots are in nodeArray, with their number, and before the reload
        // that shows them.
        if (setup && setup->hooks.addNodes) setup->hooks.addNodes(lab, n);
        if (lab.settings().allowAdd) lab.reloadData();
        setupLabView();
        lab.allowLoadImage = false;
    } else if (baseView_ && labType == 17) {
        setupLabView();
    }
    // The templates that print the first photo's shot information read it now.
    if (baseView_ && readsShotInformation() && !isMark && !isSticker && !pickBgPhoto) loadImageInfo();
    // Reads pickBgPhoto before the next line clears it, and puts the choice stored by
    // didPickPhotos on the template.
    if (baseView_ && pickBgPhoto) baseView_->setupContainerBackground();
    pickBgPhoto = false;
    if (isSticker) dropStickerWithoutPicture();
    isSticker = false;
    if (baseView_) baseView_->endEditingView();

    // The height must be taken here: isAdd is still set, and dismissPhotoPicker clears it only
    // after the slide.
    const double W = frame::width(view()), H = frame::height(view()), P = popupHeight();
    auto weak = weakSelf<LaboratoryViewController>();
    ui::animate(0.3, 0, ui::AnimationOptions::None,
                [weak, W, H, P] {
                    auto self = weak.lock();
                    if (!self) return;
                    // The navigation view stays hidden while a bottom panel is open.
                    if (!self->bottomContainerView) self->navigationView_->setAlpha(1);
                    if (self->photoBodyView) self->photoBodyView->setCenter({W / 2, H + P / 2});
                    const double top = self->bottomContainerView ? frame::y(*self->bottomContainerView)
                                       : self->tabView_           ? frame::y(*self->tabView_)
                                                                  : H;
                    // Centres the template between the navigation view and the bottom panel, the
                    // tab view or the screen's end, in that order of choice. With a top of 700 and
                    // a navigation view ending at 100 the centre is 400.
                    if (self->baseView_)
                        self->baseView_->setCenter({W / 2, (top + frame::maxY(*self->navigationView_)) / 2});
                },
                [weak, generation = popupGeneration_](bool) {
                    auto self = weak.lock();
                    // Acts only for the popup this slide belongs to. If it was reopened meanwhile,
                    // popupGeneration_ has moved on, say from 1 to 2, and the new popup is left
                    // alone.
                    if (self && self->popupClosing_ && self->popupGeneration_ == generation) self->dismissPhotoPicker();
                });
}

// Takes the popup down at once and resets its state, either after the slide or when a new request
// cuts the slide short. Each view is checked, so a partly built popup is also handled.
void LaboratoryViewController::dismissPhotoPicker() {
    if (photoContainerView && photoTapGesture) photoContainerView->removeGestureRecognizer(photoTapGesture.get());
    photoTapGesture.reset();
    if (photoPickerView) photoPickerView->removeFromSuperview();
    if (photoBodyView) photoBodyView->removeFromSuperview();
    if (photoContainerView) photoContainerView->removeFromSuperview();
    photoPickerView.reset();
    photoBodyView.reset();
    photoContainerView.reset();
    isAdd = false;
    isMark = false;
    if (baseView_ && (labType == 12 || labType == 17)) {
        // Types 12 and 17 are reloaded once more after the popup has gone, again with loading
        // allowed only around the call.
        baseView_->allowLoadImage = true;
        baseView_->reloadDataAtIndex(-1);
        baseView_->allowLoadImage = false;
    }
    if (baseView_) baseView_->endEditingView();
    // Without this the next request could be taken for replacing the old slot. It comes after the
    // reload and endEditingView, which thus still run with the slot's id set.
    editingNodeId = 0;
    popupClosing_ = false;
}

}  // namespace vl
