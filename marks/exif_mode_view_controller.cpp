/*
 * Fills a scrolling set of layout previews with one picked library photo and captions them from
 * its metadata. viewDidLoad builds the views once; later the picker's selection callback only
 * stores the choice, and its closing callback removes the sheet and starts the reading. That runs
 * from readPickedAsset through setupExifInfo to finishReading, waiting for the geocoder when the
 * photo has a position. The node is replaced for each photo that can be read, and its address
 * tells a late geocoder answer whether it still counts. setupViews holds the geometry and runs
 * again after the photo or the captions change.
 */
#include "marks/exif_mode_view_controller.h"

#include <algorithm>
#include <cmath>

#include "app/shell/window_manager.h"
#include "controls/custom_alert_view.h"
#include "editor/laboratory_view_controller.h"
#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/gfx/metadata.h"
#include "platform/gfx/font.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "toolkit/date_function.h"
#include "toolkit/image_manager.h"
#include "toolkit/prompt_function.h"
#include "toolkit/public_function.h"
#include "toolkit/shot_information.h"

namespace vl {

namespace {

const gfx::Color kSheetBorder = gfx::Color::p3(26, 30, 42);

// One handler shared by all instances. Being a function-local static, it is built on first use, so
// it can be set from another file's static initialiser.
ExifModeViewController::EditHandler& editHandler() {
    static ExifModeViewController::EditHandler handler;
    return handler;
}

}  // namespace

// Replaces the former handler. Setting an empty one brings back editNode's own path, which pushes
// a LaboratoryViewController.
void ExifModeViewController::setEditHandler(EditHandler handler) { editHandler() = std::move(handler); }

void ExifModeViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(gfx::Color::black());
    node = std::make_shared<ExifNode>();
    initContentView();
    initNavigationView();
    // Cleared last: setupViews dereferences the bar and indexes all eleven previews, so a layout
    // pass let through earlier would hit null pointers and an empty array.
    forbidLayoutSubviews = false;
}

void ExifModeViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    // Tests the asset only, so the sheet opens at each appearance until one is held; coming back
    // from the editor with a photo opens nothing.
    if (!asset) pickPhotoAction();
}

void ExifModeViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    if (forbidLayoutSubviews) return;
    setupViews();
}

void ExifModeViewController::initContentView() {
    contentScrollView = ui::make<ui::ScrollView>(gfx::Rect{});
    contentScrollView->setShowsVerticalScrollIndicator(false);
    contentScrollView->setShowsHorizontalScrollIndicator(false);
    // setupViews accounts for the safe areas itself, starting the first row below the bar and
    // adding the bottom inset; automatic adjustment would count them twice.
    contentScrollView->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    view()->addSubview(contentScrollView);
    auto weak = weakSelf<ExifModeViewController>();
    for (int layout = 1; layout <= kLayoutCount; ++layout) {
        // Layout numbers start at 1 and array positions at 0, so layout 10 is itemViewArray[9].
        // setupViews relies on this order.
        auto preview = ui::make<ExifLabView>(gfx::Rect{}, layout, true);
        preview->mskButton->setHidden(false);
        if (layout == 2) preview->layer()->setCornerRadius(12);
        contentScrollView->addSubview(preview);
        itemViewArray.push_back(preview);
    }
    for (const auto& preview : itemViewArray) {
        preview->setItemRatio(-1);
        preview->setUserInteractionEnabled(true);
        for (const auto& slot : preview->nodeArray) slot->reloadWithTargetRatio(-1);
        // The controller owns the previews and they own this block, so a strong capture would keep
        // all of them alive for good. A preview without slots passes null, which editNode ignores.
        preview->clickBlock = [weak](ExifLabView& v) {
            auto self = weak.lock();
            if (!self) return;
            self->editNode(v.nodeArray.empty() ? nullptr : v.nodeArray.front(), v.layout());
        };
    }
}

void ExifModeViewController::initNavigationView() {
    auto weak = weakSelf<ExifModeViewController>();
    navigationView = ui::make<ui::View>(gfx::Rect{});
    view()->addSubview(navigationView);
    titleLabel = ui::make<ui::Label>(gfx::Rect{});
    titleLabel->setFont(gfx::Font::systemFont(18, gfx::Font::Weight::Semibold));
    titleLabel->setTextColor(gfx::Color::whiteColor());
    titleLabel->setText(base::localized("Exif"));
    navigationView->addSubview(titleLabel);
    albumButton = ui::make<ui::Button>(gfx::Rect{0, 0, 42, 40});
    albumButton->setImage(gfx::imageNamed("album"));
    albumButton->addTarget([weak](ui::Control&, const ui::Event*) {
        if (auto self = weak.lock()) self->albumAction();
    }, ui::ControlEvents::TouchUpInside);
    navigationView->addSubview(albumButton);
    // Just one of the two buttons is built and the other pointer stays null. The tablet button
    // dismisses the whole navigation controller, the phone button pops this screen alone.
    if (iPad) {
        closeButton = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 38, 38});
        closeButton->setIcon(gfx::imageNamed("close-2"));
        closeButton->bgBlurView()->setHidden(true);
        closeButton->clickBlock = [weak](CustomBlurButton&) {
            auto self = weak.lock();
            if (self && self->navigationController()) self->navigationController()->dismissViewControllerAnimated(true);
        };
        navigationView->addSubview(closeButton);
    } else {
        backButton = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 38, 38});
        backButton->setIconSize({18, 18});
        backButton->setIcon(gfx::imageNamed("back"));
        backButton->bgBlurView()->setHidden(true);
        backButton->clickBlock = [weak](CustomBlurButton&) {
            auto self = weak.lock();
            if (self && self->navigationController()) self->navigationController()->popViewControllerAnimated(true);
        };
        navigationView->addSubview(backButton);
    }
}

// Places the bar, then the previews, then lays out the inside of each preview, and last corrects
// the heights that depend on that inner layout. It may run any number of times and needs all
// eleven previews to exist.
void ExifModeViewController::setupViews() {
    const gfx::Rect b = view()->bounds();
    const double W = b.width(), H = b.height(), T = safeTop(), B = safeBottom();
    // Title bar.
    navigationView->setFrame({0, 0, W, T + 44});
    // Middle of the 44 pt bar below the safe area: with a top inset of 47 the centre is at 69.
    const double cy = T + 22;
    const gfx::Size title = titleLabel->sizeThatFits({W, 999});
    titleLabel->setBounds({0, 0, title.width, title.height});
    if (iPad && closeButton) {
        closeButton->setCenter({15 + closeButton->bounds().width() / 2, cy});
        titleLabel->setCenter({W / 2, cy});
    } else if (backButton) {
        backButton->setCenter({5 + backButton->bounds().width() / 2, cy});
        titleLabel->setFrame({backButton->frame().maxX(), cy - title.height / 2, title.width, title.height});
    }
    albumButton->setCenter({W - albumButton->bounds().width() / 2 - 5, cy});
    // The scroll view fills the whole screen, so the bar has to stay above it for the previews to
    // pass underneath.
    view()->bringSubviewToFront(navigationView);

    contentScrollView->setFrame({0, 0, W, H});
    contentScrollView->setContentInset({0, 0, B, 0});

    // Sizes.
    double r = 1;
    // One ratio serves all previews, because readPickedAsset puts the same photo into the first
    // slot of each.
    if (!itemViewArray.empty() && !itemViewArray[0]->nodeArray.empty()) r = itemViewArray[0]->nodeArray.front()->srcRatio();
    // The negated comparison also catches NaN, which r <= 0 would let through. The ratio is a
    // divisor below, so zero, negative and infinite values fall back to a square.
    if (!(r > 0) || !std::isfinite(r)) r = 1;
    // The subtracted width is the 15 pt gaps, four on a tablet and three on a phone. A 390 pt
    // phone gives (390 - 45) / 2 = 172.5, and a 3:2 photo then makes smallH 115.
    const double smallW = iPad ? (W - 60) / 3 : (W - 45) / 2;
    const double smallH = std::trunc(smallW / r);
    const double J = iPad ? (W - 45) / 2 : W - 30;
    const double sideH = std::trunc(J * 0.7 / r);
    double t = 0;
    // Takes the title height left by the tenth preview's latest layout, so it stays 0 while that
    // preview has no title views.
    if (itemViewArray.size() >= 10) {
        ExifLabView& ten = *itemViewArray[9];
        if (!ten.titleViewArray.empty()) t = ten.titleViewArray.front()->frame().height();
    }
    // A provisional height for layouts 10 and 11, used to place them. With J = 360, r = 1.5 and t
    // = 20 it is 240 + 40 + 40 = 320.
    const double bottomH = std::trunc(J / r + 40 + 2 * t);

    // Placement: rows of previews, each row 15 pt below the lowest preview above.
    double y = T + 59, rowBottom = y;
    int column = 0;
    // A full row is noticed only when the next preview arrives, so setting column to perRow
    // beforehand forces a new row. On a 390 pt phone with y = 106 and previews of 172.5 by 115,
    // the second lands at x = 202.5 and the third at x = 15, y = 106 + 115 + 15 = 236.
    auto place = [&](std::size_t i, double w, double h, int perRow) {
        if (column == perRow) {
            y = rowBottom + 15;
            column = 0;
        }
        const double x = 15 + column * (w + 15);
        itemViewArray[i]->setFrame({x, y, w, h});
        rowBottom = std::max(rowBottom, y + h);
        ++column;
    };
    const int smallPerRow = iPad ? 3 : 2, widePerRow = iPad ? 2 : 1;
    // On a phone the fifth small preview starts a third row in the first column (under the third),
    // so it covers none of the others.
    for (std::size_t i = 0; i < 5; ++i) place(i, smallW, smallH, smallPerRow);
    column = widePerRow;   // the side previews start a new row
    for (std::size_t i = 5; i < 9; ++i) place(i, J, sideH, widePerRow);
    column = widePerRow;
    for (std::size_t i = 9; i < 11; ++i) place(i, J, bottomH, widePerRow);
    for (const auto& preview : itemViewArray) {
        preview->setupViews();
        preview->reloadDataAtIndex(-1);
    }
    // tempHeight is read only after the loop above has laid the previews out. Position and width
    // stay as placed; the provisional height alone is replaced.
    for (std::size_t i = 9; i < 11; ++i) {
        ExifLabView& v = *itemViewArray[i];
        gfx::Rect f = v.frame();
        v.setFrame({f.x(), f.y(), f.width(), v.tempHeight + 10});
    }
    contentScrollView->setContentSize({W, itemViewArray[10]->frame().maxY() + 10});

    // Keeps an open sheet at its resting place when the screen changes size. The sheet's own size
    // stays as pickPhotoAction set it.
    if (photoSheetView && photoPickerView) {
        const double h = photoSheetView->bounds().height();
        photoSheetView->setCenter({W / 2, H - h / 2 - std::max(B, 10.0)});
        photoPickerView->resetFrame({0, 0, photoSheetView->bounds().width(), h});
        view()->bringSubviewToFront(photoSheetView);
    }
}

void ExifModeViewController::albumAction() {
    // Disabled only while the sheet is being set up, as the call returns before the slide ends. A
    // later tap goes through pickPhotoAction again, which reuses the open sheet.
    albumButton->setEnabled(false);
    PublicFunction::vibrateAction();
    pickPhotoAction();
    albumButton->setEnabled(true);
}

// Opens the sheet for the first appearance, the album button and the alert's Reselect button. A
// sheet that is already open is configured again and put straight at its resting place, without
// the slide.
void ExifModeViewController::pickPhotoAction() {
    const gfx::Rect b = view()->bounds();
    const double W = b.width(), H = b.height(), B = safeBottom();
    const double shorter = std::min(W, H);
    if (!photoSheetView) {
        photoSheetView = ui::make<ui::View>(gfx::Rect{});
        photoSheetView->setClipsToBounds(true);
        photoSheetView->layer()->setBorderWidth(1);
        photoSheetView->layer()->setBorderColor(kSheetBorder);
        photoSheetView->layer()->setCornerRadius(25);
    }
    view()->addSubview(photoSheetView);
    // Remembered before the picker is created, because the choice between jumping and sliding at
    // the end depends on it.
    const bool existed = photoPickerView != nullptr;
    if (!existed) {
        photoPickerView = ui::make<PhotoPickerView>(gfx::Rect{}, false, 0);
        photoPickerView->setForExif(true);
    }
    photoPickerView->removeFromSuperview();
    photoSheetView->addSubview(photoPickerView);
    // Exactly one item can be chosen, which matches pickerSelected looking at the first item
    // alone.
    photoPickerView->setMaxCount(1);
    photoPickerView->setMinCount(1);
    photoPickerView->setShowPreview(false);
    photoPickerView->reloadPreview();
    auto weak = weakSelf<ExifModeViewController>();
    // The controller owns the picker, hence the weak handle. A null list is turned into an empty
    // one, which pickerSelected ignores.
    photoPickerView->setSelectedBlock([weak](const PickedMediaListPtr& list) {
        if (auto self = weak.lock()) self->pickerSelected(list ? list->items() : std::vector<MediaItem>{});
    });
    photoPickerView->setCloseBlock([weak] {
        if (auto self = weak.lock()) self->pickerClosed();
    });
    // The width follows the shorter side so that the sheet also fits in landscape. A phone of 390
    // by 844 gets 370 by 633.
    const double w = shorter - 20, h = iPad ? 0.6 * shorter : 0.75 * H;
    photoSheetView->setBounds({0, 0, w, h});
    // Starts with its top edge on the screen's bottom edge: for H = 844 and h = 633 the centre is
    // 1160.5.
    photoSheetView->setCenter({W / 2, H + h / 2});
    photoPickerView->resetFrame({0, 0, w, h});
    // Leaves the bottom inset free, or 10 pt where the inset is smaller. With an inset of 34 the
    // centre is 844 - 316.5 - 34 = 493.5.
    const gfx::Point target{W / 2, H - h / 2 - std::max(B, 10.0)};
    if (existed) {
        photoSheetView->setCenter(target);
    } else {
        auto sheet = photoSheetView;
        ui::animate(0.5, 0, ui::Spring{0.5, 0}, ui::AnimationOptions{}, [sheet, target] { sheet->setCenter(target); });
    }
}

// Keeps at most one of asset and image set, by clearing the other. An empty selection changes
// nothing, and the reading waits for pickerClosed, which goes on only with an asset.
void ExifModeViewController::pickerSelected(const std::vector<MediaItem>& items) {
    if (items.empty()) return;
    const MediaItem& first = items.front();
    if (first.isAsset()) {
        asset = first.asset;
        image = nullptr;
    } else if (first.isImage()) {
        image = first.image;
        asset.reset();
    }
}

void ExifModeViewController::pickerClosed() {
    // Runs directly or at the end of the slide. The controller may be gone by then, so it is
    // looked up again through the weak handle.
    auto finish = [weak = weakSelf<ExifModeViewController>()] {
        auto self = weak.lock();
        if (!self) return;
        if (self->photoPickerView) self->photoPickerView->removeFromSuperview();
        if (self->photoSheetView) self->photoSheetView->removeFromSuperview();
        // Dropping both views makes the next pickPhotoAction build new ones and slide them in.
        self->photoPickerView.reset();
        self->photoSheetView.reset();
        if (self->asset) self->readPickedAsset();
    };
    if (!photoSheetView) {
        finish();
        return;
    }
    const gfx::Rect b = view()->bounds();
    auto sheet = photoSheetView;
    const gfx::Point target{b.width() / 2, b.height() + sheet->bounds().height() / 2};
    ui::animate(0.3, 0, ui::AnimationOptions{}, [sheet, target] { sheet->setCenter(target); }, [finish](bool) { finish(); });
}

// Needs a held asset, since it is dereferenced unchecked; pickerClosed tests for it. The photo
// appears in the previews at once and the captions follow when the reading is done.
void ExifModeViewController::readPickedAsset() {
    for (const auto& preview : itemViewArray) {
        if (preview->nodeArray.empty()) continue;
        preview->nodeArray.front()->setupWithPhoto(*asset, -1);
        preview->reloadDataAtIndex(-1);
    }
    // The new photo may have another ratio, and all preview heights derive from it.
    setupViews();
    // Stays up across the data request and the geocoder; setupExifInfo takes it down on failure
    // and finishReading on success.
    WindowManager::sharedInstance().showLoadingView();
    auto weak = weakSelf<ExifModeViewController>();
    ImageManager::sharedInstance().getOriginalFromAsset(
        *asset, false, [weak](const base::Value::Data& data, const std::string&, const base::Value&) {
            // The data may arrive on a worker: the properties are read there, the screen is
            // updated on the main queue.
            base::Value info = data.empty() ? base::Value(base::Value::Dictionary{}) : gfx::readProperties(data);
            // The lambda is mutable so that the properties can be moved out of it again. The
            // controller is locked only here, so the worker never holds a reference that could be
            // the last one.
            base::DispatchQueue::main().async([weak, info = std::move(info)]() mutable {
                auto self = weak.lock();
                if (!self) return;
                self->imageInfo = std::move(info);
                self->setupExifInfo();
            });
        });
}

void ExifModeViewController::setupExifInfo() {
    const ShotInformation info = readShotInformation(imageInfo ? *imageInfo : base::Value(base::Value::Dictionary{}));
    // The f-number alone decides whether a photo counts as readable. Without it node keeps its
    // former value, and the reading still counts as finished so that a waiting test goes on.
    if (!info.hasFNumber) {
        WindowManager::sharedInstance().hideLoadingView();
        showFailAlert();
        ++shotReadings;
        return;
    }
    // A fresh node for every photo: nothing of the photo before stays, its place included.
    auto fresh = std::make_shared<ExifNode>(info.node);
    // The time comes from the asset's creation date, not from imageInfo; the wall clock stands in
    // only when no asset is held.
    const base::Date taken = asset ? asset->creationDate : base::Date{base::Clock::wallNow()};
    fresh->time = PublicFunction::timeStringWithDate(taken);
    // Must be set before the geocoder is asked, because its answer is dropped unless node is this
    // very object.
    node = fresh;
    if (!info.position) {
        finishReading();
        return;
    }
    // A geocoder assigned beforehand is kept; the shared one is fetched only when a position first
    // needs it.
    if (!geocoder) geocoder = geo::Geocoder::shared();
    auto weak = weakSelf<ExifModeViewController>();
    geocoder->reverseGeocodeLocation(
        {info.position->latitude, info.position->longitude}, [weak, fresh](std::vector<geo::Placemark> marks, std::string error) {
            auto self = weak.lock();
            // A newer reading owns the node now; this answer is dropped.
            if (!self || self->node != fresh) return;
            // A failed lookup is logged and no more: finishReading still runs, so the camera data
            // appears and the loading view goes away.
            if (!error.empty()) base::log::warning("Reverse geocoding failed: " + error);
            if (!marks.empty()) {
                const geo::Placemark& mark = marks.front();
                // Empty parts are skipped, so whatever the node already held in that field
                // survives.
                if (!mark.country.empty()) fresh->country = mark.country;
                if (!mark.locality.empty()) fresh->locality = mark.locality;
                if (!mark.thoroughfare.empty()) fresh->thoroughfare = mark.thoroughfare;
            }
            self->finishReading();
        });
}

// Each preview takes the new captions and lays itself out first, because setupViews then reads the
// tenth preview's title height for the bottom rows.
void ExifModeViewController::finishReading() {
    for (const auto& preview : itemViewArray) {
        preview->updateExif(node);
        preview->setupViews();
    }
    setupViews();
    WindowManager::sharedInstance().hideLoadingView();
    // Counted last, so whoever waits for the number to rise finds the previews updated.
    ++shotReadings;
}

void ExifModeViewController::showFailAlert() {
    auto alert = CustomAlertView::alertViewWithImage(
        nullptr, "", base::localized("Unable to load the exif information of this photo, please choose another one"));
    auto weak = weakSelf<ExifModeViewController>();
    alert->addButtonWithTitle(base::localized("Reselect"), true, [weak](CustomAlertView&) {
        if (auto self = weak.lock()) self->pickPhotoAction();
    });
    alert->addButtonWithTitle(base::localized("Cancel"), false, nullptr);
    alert->show();
}

// Ignores taps before a photo is picked. A set handler replaces the push completely, and without a
// navigation controller the tap has no effect.
void ExifModeViewController::editNode(const LabNodePtr& slot, std::int64_t layout) {
    if (!asset || !slot) return;
    if (editHandler()) {
        editHandler()(*this, slot, layout);
        return;
    }
    auto navigation = navigationController();
    if (!navigation) return;
    auto editor = ui::makeController<LaboratoryViewController>();
    editor->setupWithExifLayout(layout, node, slot);
    navigation->pushViewController(editor, true);
}

}  // namespace vl
