/*
 * Builds and drives a bottom sheet that offers save targets for a picture and shows how the save
 * goes. initView creates the rows that fit the render ratio, setupViews places them and the body,
 * and show springs the body up from below the view. A tap on a row runs its clickBlock into
 * chooseRow, which records the type in saveType_, shows the composing state and calls saveBlock.
 * The host answers through updateStatus or resetStatus, and both find the row to change through
 * saveType_. closeAction slides the body out and then takes the sheet off its superview.
 */
#include "panels/save_sheet_view.h"

#include <algorithm>
#include <cmath>

#include "app/shell/sd_iphone_version.h"
#include "app/shell/window_manager.h"
#include "platform/base/localization.h"
#include "platform/gfx/image_tint.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/touch.h"
#include "platform/ui/view_animation.h"
#include "toolkit/image_category.h"

namespace vl {

namespace {

const gfx::Color kAccent = gfx::Color::p3(4, 178, 106);
const gfx::Color kRowText = gfx::Color::p3(51, 51, 51);

// "🎉 %@" filled with the localised "Saved successfully".
std::string savedTitle() {
    std::string text = base::localized("🎉 %@");
    // A translation may put the placeholder anywhere in the line; one without it is shown as it
    // stands.
    const std::size_t at = text.find("%@");
    if (at != std::string::npos) text.replace(at, 2, base::localized("Saved successfully"));
    return text;
}

}  // namespace

// --- SaveOptionView ----------------------------------------------------------------------------------

void SaveOptionView::initView() {
    ui::View::initView();
    setBackgroundColor(gfx::Color::whiteColor());
    setClipsToBounds(true);

    iconView_ = ui::make<ui::ImageView>(gfx::Rect{0, 0, 20, 20});
    iconView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    addSubview(iconView_);

    titleLabel_ = ui::make<ui::Label>(gfx::Rect{});
    titleLabel_->setFont(gfx::Font::systemFont(16, gfx::FontWeight::Semibold));
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel_->setTextColor(kRowText);
    addSubview(titleLabel_);

    checkedView_ = ui::make<ui::ImageView>(gfx::Rect{});
    checkedView_->setImage(gfx::imageNamed("check"));
    checkedView_->setHidden(true);
    // setupViews later moves just the centre of the check, so its size has to come from the
    // picture here.
    if (const auto& picture = checkedView_->image()) checkedView_->setBounds({0, 0, picture->size().width, picture->size().height});
    addSubview(checkedView_);

    loadingView_ = ui::make<ui::ActivityIndicator>(gfx::Rect{0, 0, 20, 20});
    loadingView_->setColor(gfx::Color::whiteColor());
    loadingView_->setLineWidth(2);
    loadingView_->setRadius(8);
    loadingView_->setHidden(true);
    addSubview(loadingView_);

    customButton_ = ui::make<ui::Button>(gfx::Rect{});
    auto weak = weakSelf<SaveOptionView>();
    // The handlers hold the row weakly, because the row owns the button that stores them and a
    // strong capture would be a cycle. Touch down dims the row; the two handlers below undo that
    // however the touch ends.
    customButton_->addTarget(
        [weak](ui::Control& button, const ui::Event*) {
            auto self = weak.lock();
            if (!self) return;
            button.setEnabled(false);
            self->setAlpha(0.75);
            button.setEnabled(true);
        },
        ui::ControlEvents::TouchDown);
    customButton_->addTarget(
        [weak](ui::Control& button, const ui::Event*) {
            auto self = weak.lock();
            if (!self) return;
            button.setEnabled(false);
            self->setAlpha(1);
            button.setEnabled(true);
        },
        ui::ControlEvents::TouchUpOutside | ui::ControlEvents::TouchCancel);
    customButton_->addTarget(
        [weak](ui::Control& button, const ui::Event*) {
            auto self = weak.lock();
            if (!self) return;
            button.setEnabled(false);
            self->setAlpha(1);
            // The block is copied before the call, so it can be replaced or cleared while it runs.
            if (auto run = self->clickBlock) run(*self);
            button.setEnabled(true);
        },
        ui::ControlEvents::TouchUpInside);
    addSubview(customButton_);
}

void SaveOptionView::setupViews() {
    // The button is the last view initView makes, so once it exists the others do too.
    if (!customButton_) return;
    const double w = bounds().width(), h = bounds().height();
    layer()->setCornerRadius(h / 2);
    iconView_->setBounds({0, 0, 20, 20});
    // In a 310 by 50 row the icon is centred at x 30 and the check and spinner at x 280.
    iconView_->setCenter({h / 2 + 5, h / 2});
    titleLabel_->setFrame(bounds());
    checkedView_->setCenter({w - h / 2 - 5, h / 2});
    loadingView_->setCenter(checkedView_->center());
    customButton_->setFrame(bounds());
}

void SaveOptionView::setTitle(const std::string& title) {
    title_ = title;
    titleLabel_->setText(title);
}

void SaveOptionView::setNormalIcon(gfx::ImagePtr icon) {
    normalIcon_ = std::move(icon);
    iconView_->setImage(normalIcon_);
}

void SaveOptionView::setSelected(bool selected) {
    selected_ = selected;
    setBackgroundColor(selected ? kAccent : gfx::Color::whiteColor());
    titleLabel_->setTextColor(selected ? gfx::Color::whiteColor() : kRowText);
    iconView_->setImage(selected ? selectedIcon_ : normalIcon_);
}

void SaveOptionView::setChecked(bool checked) {
    checked_ = checked;
    checkedView_->setHidden(!checked);
}

// --- SaveSheetView -----------------------------------------------------------------------------------

bool SaveSheetView::offersSquareWidgets(double ratio) { return std::abs(ratio - 1) <= double(0.1f); }

// Both limits are floats widened to double, which decides the edges: 2.1f is about 2.0999999 and
// 0.1f about 0.1000000015. So 2.0 is about 0.0999999 away and qualifies, while 2.2 is about
// 0.1000001 away and does not.
bool SaveSheetView::offersMediumWidget(double ratio) {
    return !offersSquareWidgets(ratio) && std::abs(ratio - double(2.1f)) <= double(0.1f);
}

// This is the stacking order in setupViews, which uses the rows without a null check, so initView
// must have made a row for each type listed. Ratio 1 gives 0, 4, 1, 3 and ratio 2.1 gives 0, 4, 2.
std::vector<long> SaveSheetView::rowTypes(double ratio) {
    std::vector<long> rows{SaveSheetSaveTypeAlbum, SaveSheetSaveTypeFiles};
    if (offersSquareWidgets(ratio)) {
        rows.push_back(SaveSheetSaveTypeSmallWidget);
        rows.push_back(SaveSheetSaveTypeLargeWidget);
    } else if (offersMediumWidget(ratio)) {
        rows.push_back(SaveSheetSaveTypeMediumWidget);
    }
    return rows;
}

std::shared_ptr<SaveOptionView> SaveSheetView::rowOfType(long type) const {
    switch (type) {
        case SaveSheetSaveTypeAlbum: return albumItemView_;
        case SaveSheetSaveTypeSmallWidget: return smallItemView_;
        case SaveSheetSaveTypeMediumWidget: return mediumItemView_;
        case SaveSheetSaveTypeLargeWidget: return largeItemView_;
        case SaveSheetSaveTypeFiles: return fileItemView_;
        default: return nullptr;
    }
}

// Needs bodyView_ to exist. The width is provisional, since setupViews fits it to the body; the
// radius is half the fixed height of 50.
std::shared_ptr<SaveOptionView> SaveSheetView::makeRow(long type, const char* title, const char* imageName) {
    auto row = ui::make<SaveOptionView>(gfx::Rect{0, 0, 280, 50});
    row->saveType = type;
    const gfx::ImagePtr picture = gfx::imageNamed(imageName);
    row->setNormalIcon(gfx::imageWithTintColor(picture, gfx::Color::p3(64, 64, 64)));
    row->setSelectedIcon(picture);
    row->setTitle(base::localized(title));
    row->layer()->setCornerRadius(25);
    row->clickBlock = [weak = weakSelf<SaveSheetView>()](SaveOptionView& chosen) {
        if (auto self = weak.lock()) self->chooseRow(chosen);
    };
    bodyView_->addSubview(row);
    return row;
}

void SaveSheetView::initView() {
    ui::View::initView();
    setClipsToBounds(true);
    setBackgroundColor(std::nullopt);

    bodyView_ = ui::make<ui::View>(gfx::Rect{});
    bodyView_->setClipsToBounds(true);
    bodyView_->layer()->setCornerRadius(25);
    bodyView_->layer()->setBorderWidth(1);
    bodyView_->layer()->setBorderColor(gfx::Color::p3(26, 30, 42));
    blurView_ = ui::make<ui::VisualEffectView>(gfx::Rect{}, ui::BlurStyle::SystemThinMaterialDark);
    bodyView_->addSubview(blurView_);
    addSubview(bodyView_);

    titleLabel_ = ui::make<ui::Label>(gfx::Rect{});
    titleLabel_->setFont(gfx::Font::systemFont(18, gfx::FontWeight::Medium));
    titleLabel_->setTextColor(gfx::Color::whiteColor());
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel_->setText(base::localized("Save to"));
    bodyView_->addSubview(titleLabel_);

    auto weak = weakSelf<SaveSheetView>();
    closeButton_ = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
    closeButton_->setImage(gfx::imageWithTintColor(gfx::imageNamed("close-3"), gfx::Color::p3(239, 239, 239)));
    closeButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->closeAction();
        },
        ui::ControlEvents::TouchUpInside);
    bodyView_->addSubview(closeButton_);

    moreButton_ = ui::make<ui::Button>(gfx::Rect{10, 0, 50, 50});
    moreButton_->setImage(ImageCategory::changedWithTintColor(gfx::imageNamed("more-3"), gfx::Color::whiteColor()));
    // Calls saveBlock without going through chooseRow, so saveType_ is kept and a later status
    // still lands on the row chosen before.
    moreButton_->addTarget(
        [weak](ui::Control& button, const ui::Event*) {
            auto self = weak.lock();
            if (!self) return;
            button.setEnabled(false);
            if (auto run = self->saveBlock) run(SaveSheetSaveTypeShare);
            button.setEnabled(true);
        },
        ui::ControlEvents::TouchUpInside);
    bodyView_->addSubview(moreButton_);

    albumItemView_ = makeRow(SaveSheetSaveTypeAlbum, "Album", "album");
    fileItemView_ = makeRow(SaveSheetSaveTypeFiles, "Files", "folder");
    // The same tests as in rowTypes, so the rows made match the ones it lists. No row is made or
    // dropped later.
    if (offersSquareWidgets(renderRatio_)) {
        smallItemView_ = makeRow(SaveSheetSaveTypeSmallWidget, "Small Widget", "widget-small");
        largeItemView_ = makeRow(SaveSheetSaveTypeLargeWidget, "Large Widget", "widget-large");
    } else if (offersMediumWidget(renderRatio_)) {
        mediumItemView_ = makeRow(SaveSheetSaveTypeMediumWidget, "Medium Widget", "widget-medium");
    }

    tapGesture_ = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->closeAction();
    });
    tapGesture_->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(weak.lock()));
    // Off until a save has ended or been reset, so a stray tap cannot close the sheet during a
    // save; the close button still can.
    tapGesture_->setEnabled(false);
    addGestureRecognizer(tapGesture_);
}

// Centre of the body in the sheet's coordinates, which needs the body's size to be set. Shown, the
// body rests above the bottom edge by the safe area or 10, whichever is larger; hidden, its top
// meets that edge. A sheet 844 high with a body of 355 and a gap of 10 gives y 656.5 shown and
// 1021.5 hidden.
gfx::Point SaveSheetView::bodyCenter(bool shown) const {
    const double h = bodyView_->bounds().height();
    const double b = std::max(WindowManager::sharedInstance().safeBottom(), 10.0);
    return {bounds().width() / 2, shown ? bounds().height() - h / 2 - b : bounds().height() + h / 2};
}

void SaveSheetView::setupViews() {
    if (!bodyView_) return;
    const gfx::Rect screen = ui::Screen::main().bounds();
    double s = std::min(screen.width(), screen.height());
    if (SDiPhoneVersion::iPad()) s *= 0.7;
    const std::vector<long> rows = rowTypes(renderRatio_);
    const double n = double(rows.size());
    // 80 above the first row, 50 a row, 15 between rows and 30 below the last: four rows give 80 +
    // 200 + 45 + 30 = 355.
    const double bw = s - 40, bh = 80 + 50 * n + 15 * (n - 1) + 30;
    bodyView_->setBounds({0, 0, bw, bh});
    // Below the edge until show's spring has ended, in place afterwards, so a later layout pass
    // does not hide a shown sheet.
    bodyView_->setCenter(bodyCenter(animated_));
    blurView_->setFrame({0, 0, bw, bh});
    titleLabel_->setFrame({50, 0, bw - 100, 50});
    closeButton_->setBounds({0, 0, 50, 50});
    closeButton_->setCenter({bw - 25, 25});
    moreButton_->setFrame({10, 0, 50, 50});
    // Centre of the first row, 80 plus half of 50; four rows land at 105, 170, 235 and 300.
    double y = 105;
    for (long type : rows) {
        const auto row = rowOfType(type);
        row->setBounds({0, 0, bw - 40, 50});
        row->setCenter({bw / 2, y});
        y += 50 + 15;
    }
}

void SaveSheetView::show() {
    if (animated_) return;
    auto weak = weakSelf<SaveSheetView>();
    // Transparent black replaces the empty colour from initView, so the fade has a colour to start
    // from and changes just the alpha.
    setBackgroundColor(gfx::Color::p3(0, 0, 0, 0));
    ui::animate(0.2, [&] { setBackgroundColor(gfx::Color::p3(0, 0, 0, 0.6)); });
    const gfx::Point target = bodyCenter(true);
    ui::animate(0.5, 0, ui::Spring{0.5, 0}, ui::AnimationOptions::None, [&] { bodyView_->setCenter(target); },
                [weak](bool) {
                    if (auto self = weak.lock()) self->animated_ = true;
                });
}

void SaveSheetView::chooseRow(SaveOptionView& row) {
    // The host may drop its reference inside saveBlock, so the sheet holds itself until this
    // returns.
    auto keepAlive = weakSelf<SaveSheetView>().lock();
    saveType_ = row.saveType;
    row.setSelected(true);
    // The row takes no taps until its save has ended.
    row.setUserInteractionEnabled(false);
    // Comes after saveType_ is set, because the row is looked up through it, and before saveBlock,
    // so that a status the host reports from within the block is not overwritten.
    updateStatus(SaveSheetStatusComposing);
    if (auto run = saveBlock) run(row.saveType);
}

// A number outside the four statuses changes nothing. Before any choice saveType_ is 0, so a
// status would show on the Album row.
void SaveSheetView::updateStatus(long status) {
    const bool ended = status == SaveSheetStatusSaved || status == SaveSheetStatusFailed;
    switch (status) {
        case SaveSheetStatusComposing: titleLabel_->setText(base::localized("Composing...")); break;
        case SaveSheetStatusSaving: titleLabel_->setText(base::localized("Saving...")); break;
        case SaveSheetStatusSaved: titleLabel_->setText(savedTitle()); break;
        case SaveSheetStatusFailed:
            titleLabel_->setText(base::localized("Save to"));
            WindowManager::sharedInstance().showToastViewWithIcon(nullptr, base::localized("Fail to save image, try again"),
                                                                  ToastPosition::Center, 1.5);
            break;
        default: return;
    }
    tapGesture_->setEnabled(ended);
    const auto row = rowOfType(saveType_);
    if (!row) return;
    if (!ended) {
        row->loadingView()->startAnimating();
        row->loadingView()->setHidden(false);
        return;
    }
    // Frees all offered rows, because each is locked as it is tapped and saveType_ remembers the
    // latest alone.
    for (long type : rowTypes(renderRatio_))
        if (auto r = rowOfType(type)) r->setUserInteractionEnabled(true);
    row->loadingView()->stopAnimating();
    row->loadingView()->setHidden(true);
    // Success leaves the row green and checked, failure clears both. Other rows are not touched,
    // so one saved earlier keeps its look.
    row->setSelected(status == SaveSheetStatusSaved);
    row->setChecked(status == SaveSheetStatusSaved);
}

void SaveSheetView::resetStatus() {
    titleLabel_->setText(base::localized("Save to"));
    tapGesture_->setEnabled(true);
    for (long type : rowTypes(renderRatio_))
        if (auto r = rowOfType(type)) r->setUserInteractionEnabled(true);
    if (const auto row = rowOfType(saveType_)) {
        row->loadingView()->stopAnimating();
        row->loadingView()->setHidden(true);
        row->setSelected(false);
        row->setChecked(false);
    }
}

void SaveSheetView::dismissWithCompletion(std::function<void()> completion) {
    // The fade waits 0.1 and takes 0.1, so the dimming is gone before the slide ends at 0.3.
    ui::animate(0.1, 0.1, ui::AnimationOptions::None, [&] { setBackgroundColor(gfx::Color::p3(0, 0, 0, 0)); });
    const gfx::Point target = bodyCenter(false);
    ui::animate(0.3, 0, ui::AnimationOptions::None, [&] { bodyView_->setCenter(target); },
                [completion = std::move(completion)](bool) {
                    if (completion) completion();
                });
}

void SaveSheetView::closeAction() {
    if (closing_) return;
    // Set first and not cleared, so the slide-out and closeBlock run once even if this is called
    // again from within closeBlock.
    closing_ = true;
    auto self = weakSelf<SaveSheetView>().lock();  // kept until it has left its superview
    tapGesture_->setEnabled(false);
    dismissWithCompletion([self] { self->removeFromSuperview(); });
    // A copy is called, so the host may clear closeBlock or let go of the sheet from inside it.
    if (auto run = closeBlock) run();
}

// Keeps touches on the body from closing the sheet. The body is a direct subview, so its frame and
// the touch point share the sheet's coordinates; a null touch is refused.
bool SaveSheetView::shouldReceiveTouch(ui::GestureRecognizer*, const ui::Touch* touch) {
    return touch && !bodyView_->frame().contains(touch->locationInView(this));
}

}  // namespace vl
