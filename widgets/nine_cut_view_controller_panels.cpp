// The cutting editor's bottom panels: one holder under the canvas with a title, a close button
// and a body; the Ratio, Canvas, Mask, Cut and Space panels; and the first-use hint.

#include "app/shell/picture_table.h"
#include "controls/custom_segmented_control.h"
#include "controls/custom_slider_view.h"
#include "controls/number_inputs.h"
#include "controls/ratio_setting_view.h"
#include "panels/add_color_popup_view.h"
#include "panels/color_setting_view.h"
#include "panels/text_setting_view.h"
#include "picker/thumb_strips.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/tap.h"
#include "platform/ui/view_animation.h"
#include "widgets/nine_cut_view_controller.h"

namespace vl {

// Opens or resizes the shared holder, into which the panel actions then place their controls in
// bottomBodyView. The controls' blocks hold the editor weakly and pass each change straight to its
// setters, so there is no separate apply step. bottomDoneAction slides the holder out and clears
// the panel pointers. Several of those pointers also tell whether a panel is already open, so they
// must be cleared on closing. Opening moves the canvas into the space left above the panel and
// fades the navigation view; closing undoes both.
void NineCutViewController::initBottomViewWithHeight(double bodyHeight, const std::string& title) {
    const gfx::Rect b = view()->bounds();
    const double W = b.width(), H = b.height();
    const double width = iPad ? minWidth - 20 : minWidth;
    const double height = bottomHeaderHeight + bodyHeight + (iPad ? 0 : safeBottom());
    auto weak = weakSelf<NineCutViewController>();
    // The views are built once per opening. A call while the holder exists only changes the title,
    // the sizes and the positions.
    const bool created = !bottomContainerView;
    if (created) {
        bottomContainerView = ui::make<ui::View>(gfx::Rect{});
        bottomContainerView->setClipsToBounds(true);
        bottomContainerView->setUserInteractionEnabled(true);
        view()->addSubview(bottomContainerView);
        bottomBgView = ui::make<ui::View>(gfx::Rect{});
        bottomBgView->setBackgroundColor(gfx::Color::p3(26, 30, 42, 1));
        bottomBgView->layer()->setCornerRadius(25);
        if (iPad) {
            bottomBgView->layer()->setBorderWidth(1);
            bottomBgView->layer()->setBorderColor(gfx::Color::p3(61, 67, 75, 1));
        }
        bottomContainerView->addSubview(bottomBgView);
        bottomBodyView = ui::make<ui::View>(gfx::Rect{});
        bottomContainerView->addSubview(bottomBodyView);
        bottomHeaderView = ui::make<ui::View>(gfx::Rect{});
        bottomHeaderView->setUserInteractionEnabled(true);
        bottomHeaderView->setMultipleTouchEnabled(true);
        // Added after the body, so the header lies above it where the two would overlap.
        bottomContainerView->addSubview(bottomHeaderView);
        bottomTitleLabel = ui::make<ui::Label>(gfx::Rect{});
        bottomTitleLabel->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Semibold));
        bottomTitleLabel->setTextColor(gfx::Color::whiteColor());
        bottomHeaderView->addSubview(bottomTitleLabel);
        bottomCloseButton = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
        bottomCloseButton->setImage(pictureNamed("close-3"));
        bottomCloseButton->addTarget([weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->bottomDoneAction();
        }, ui::ControlEvents::TouchUpInside);
        bottomHeaderView->addSubview(bottomCloseButton);
        bottomHeaderView->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
            if (auto self = weak.lock()) self->bottomDoneAction();
        }));
    }
    bottomTitleLabel->setText(title);
    // On iPad the panel floats at least 10 points above the bottom edge; elsewhere it reaches the
    // edge and its height includes the safe area.
    const double bottomGap = iPad ? std::max(safeBottom(), 10.0) : 0;
    // Setting the bounds keeps the centre, so a holder already on screen moves to its new place
    // from where it is.
    bottomContainerView->setBounds({0, 0, width, height});
    // Except on iPad the background is taller than the holder by one header height. The holder
    // clips the excess, which hides the lower rounded corners and leaves only the upper ones
    // visible.
    bottomBgView->setFrame({0, 0, width, iPad ? height : height + bottomHeaderHeight});
    bottomHeaderView->setFrame({0, 0, width, bottomHeaderHeight});
    bottomTitleLabel->setFrame({25, 0, width - 40, 50});
    bottomCloseButton->setCenter({width - 35, 25});
    bottomBodyView->setFrame({0, bottomHeaderHeight, width, bodyHeight});
    const gfx::Point target{W / 2, H - bottomGap - height / 2};
    // A new holder starts with its top edge exactly at the bottom of the screen, so it slides in
    // from outside.
    if (created) bottomContainerView->setCenter({W / 2, H + height / 2});
    // The canvas is centred between the screen's top and the panel's top. With H 844, a height of
    // 130 and no gap, the panel's top is at 714 and the canvas centre at 357. A full-screen canvas
    // stays in the middle.
    const double canvasY = fullScreen ? H / 2 : (target.y - height / 2) / 2;
    // The blocks hold this holder itself, because bottomDoneAction may clear the member before the
    // animation ends.
    auto holder = bottomContainerView;
    ui::animate(
        0.3, 0, ui::AnimationOptions{},
        [weak, holder, target, W, canvasY] {
            auto self = weak.lock();
            if (!self) return;
            holder->setCenter(target);
            self->navigationView->setAlpha(0);
            self->containerView->setCenter({W / 2, canvasY});
        },
        [weak, holder](bool) {
            auto self = weak.lock();
            // If the panel was closed or replaced during the slide, the pointers differ and no
            // caption is added or selected.
            if (self && self->bottomContainerView == holder && self->editingText) self->textPanelDidOpen();
        });
    // Holds the panel's top edge while it is open; closing sets it back to the bottom of the
    // screen.
    bottomY = target.y - height / 2;
}

void NineCutViewController::bottomDoneAction() {
    if (!bottomContainerView) return;
    // Text editing and box drawing end while the panel's views still exist. Turning drawing off
    // also gives the picture its pan and pinch back.
    touchNewText = false;
    endEditingText();
    setCanvasDrawing(false);
    // The local pointer keeps the old holder alive for the slide out. The members are cleared at
    // once, so a new panel can be opened before the old one has gone.
    auto holder = bottomContainerView;
    bottomContainerView.reset();
    bottomBgView.reset();
    bottomHeaderView.reset();
    bottomBodyView.reset();
    bottomTitleLabel.reset();
    bottomCloseButton.reset();
    ratioSettingView.reset();
    textSettingView.reset();
    rowInputView.reset();
    columnInputView.reset();
    spaceSliderView.reset();
    colorMoreButton.reset();
    canvasTypeControl.reset();
    canvasDirectionControl.reset();
    canvasColorView.reset();
    maskCollectionView.reset();
    // These two buttons leave their parent at once instead of waiting for the holder's removal at
    // the end of the slide.
    if (addTextButton) addTextButton->removeFromSuperview();
    if (textDoneButton) textDoneButton->removeFromSuperview();
    addTextButton.reset();
    textDoneButton.reset();
    const gfx::Rect b = view()->bounds();
    const double restY = restingCanvasCenterY();
    auto weak = weakSelf<NineCutViewController>();
    ui::animate(
        0.3, 0, ui::AnimationOptions{},
        [weak, holder, b, restY] {
            auto self = weak.lock();
            if (!self) return;
            holder->setCenter({b.width() / 2, b.height() + holder->bounds().height() / 2});
            self->containerView->setCenter({b.width() / 2, restY});
            self->navigationView->setAlpha(1);
        },
        [holder](bool) { holder->removeFromSuperview(); });
    bottomY = b.height();
}

void NineCutViewController::ratioAction() {
    if (type != NineCutType::Diy) return;
    initBottomViewWithHeight(80, base::localized("Ratio"));
    ratioSettingView = ui::make<RatioSettingView>(gfx::Rect{0, 15, bottomBodyView->bounds().width(), 35});
    ratioSettingView->setupRatioArray(ratioArray, ratioIndex, false);
    auto weak = weakSelf<NineCutViewController>();
    // The flag in the middle is ignored; the index and the ratio go on together. Index 9 with 9/16
    // turns a canvas 360 wide into 360 by 640.
    ratioSettingView->ratioBlock = [weak](std::int64_t index, bool, double ratio) {
        if (auto self = weak.lock()) self->setCanvasRatioIndex(long(index), ratio);
    };
    bottomBodyView->addSubview(ratioSettingView);
}

// Runs once the panel has finished sliding in. Without captions it adds one, a single caption is
// selected, and with two or more none is chosen for the user.
void NineCutViewController::textPanelDidOpen() {
    if (textNodeArray.empty()) {
        // The close button stands in as the sender when there is no add button.
        addTextAction(addTextButton ? addTextButton.get() : bottomCloseButton.get());
        return;
    }
    if (textNodeArray.size() != 1) return;
    const TextNodePtr node = textNodeArray.front();
    auto it = textViewDictionary.find(node->tid);
    // A caption whose view is absent is left unselected, before any editing state has been
    // changed.
    if (it == textViewDictionary.end() || !it->second) return;
    etid = node->tid;
    it->second->setEditing(true);
    it->second->setHighlighted(true);
    editingTextView = it->second;
    if (textSettingView) textSettingView->setTextNode(node);
    setupEditToolViewWithCenter(it->second->center());
}

void NineCutViewController::canvasAction() {
    // canvasColorView is set only while this panel is open, so a second call doesn't stack another
    // set of controls.
    if (fullScreen || canvasColorView) return;
    initBottomViewWithHeight(200, base::localized("Canvas"));
    auto weak = weakSelf<NineCutViewController>();
    const double width = bottomBodyView->bounds().width();
    colorMoreButton = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
    colorMoreButton->setImage(pictureNamed("add"));
    // On a body 390 wide the close button begins at 330, which puts this centre at 305, with the
    // two 50-point buttons side by side.
    colorMoreButton->setCenter({bottomCloseButton->frame().x() - 25, bottomHeaderHeight / 2});
    colorMoreButton->addTarget([weak](ui::Control& sender, const ui::Event*) {
        auto self = weak.lock();
        if (!self) return;
        sender.setEnabled(false);
        // The callback keeps the button it came from, since closing the panel clears the member
        // while the pop-up may still be open.
        auto button = self->colorMoreButton;
        AddColorPopupView::showInVC(self, [weak, button](std::vector<gfx::Color> colors) {
            if (button) button->setEnabled(true);
            if (auto s = weak.lock()) s->customCanvasColors(std::move(colors));
        });
        // Closing the pop-up without Done calls nothing: the button must not stay disabled.
        sender.setEnabled(true);
    }, ui::ControlEvents::TouchUpInside);
    bottomHeaderView->addSubview(colorMoreButton);

    canvasTypeControl = CustomSegmentedControl::initWithItems({pictureNamed("singlecolor"), pictureNamed("multicolor")});
    canvasTypeControl->setBounds({0, 0, 90, 30});
    canvasTypeControl->setCenter({65, 25});
    bottomBodyView->addSubview(canvasTypeControl);
    canvasDirectionControl = CustomSegmentedControl::initWithItems(
        {pictureNamed("gradient-horizon"), pictureNamed("gradient-vertical"), pictureNamed("gradient-diagonal")});
    canvasDirectionControl->setBounds({0, 0, 135, 30});
    // The type control spans 20 to 110. A gap of 15 and half of this control's 135 give a centre
    // of 192.5, so it begins at 125.
    canvasDirectionControl->setCenter({canvasTypeControl->frame().maxX() + 15 + 67.5, 25});
    canvasDirectionControl->setSelectedSegmentIndex(canvasDirection);
    canvasDirectionControl->setHidden(true);
    bottomBodyView->addSubview(canvasDirectionControl);
    canvasColorView = ui::make<ColorSettingView>(gfx::Rect{0, 50, width, 150});
    canvasColorView->setAllowClearColor(true);
    canvasColorView->setupWithSelectedColors(canvasColorArray);
    bottomBodyView->addSubview(canvasColorView);

    // The blocks are attached after the starting values are set, so filling in the controls can't
    // change the canvas.
    canvasTypeControl->valueChangedBlock = [weak](std::int64_t index) {
        auto self = weak.lock();
        if (!self || !self->canvasColorView) return;
        self->canvasColorView->setShowGradient(index == 1);
        self->canvasDirectionControl->setHidden(index != 1);
    };
    // A new direction keeps the current colours, and a new colour choice below keeps the current
    // direction. A negative index is dropped.
    canvasDirectionControl->valueChangedBlock = [weak](std::int64_t index) {
        auto self = weak.lock();
        if (!self || index < 0) return;
        self->setCanvasColors(self->canvasColorArray, long(index));
    };
    canvasColorView->selectedBlock = [weak](const ColorValue& colors, long) {
        auto self = weak.lock();
        if (self) self->setCanvasColors(colors, self->canvasDirection);
    };
}

// One colour gives a solid canvas, two or more a gradient, and an empty list changes nothing. The
// controls are tested one by one because the panel may have closed meanwhile; the colours are
// applied even then.
void NineCutViewController::customCanvasColors(std::vector<gfx::Color> colors) {
    if (colors.empty()) return;
    const bool gradient = colors.size() >= 2;
    if (canvasTypeControl) canvasTypeControl->setSelectedSegmentIndex(gradient ? 1 : 0);
    if (canvasDirectionControl) canvasDirectionControl->setHidden(!gradient);
    if (canvasColorView) {
        canvasColorView->setShowGradient(gradient);
        canvasColorView->insertColors(colors);
    }
    // This comes last because the move gives the list away, and insertColors above still needs it.
    setCanvasColors(std::move(colors), canvasDirection);
}

void NineCutViewController::maskAction() {
    if (fullScreen || maskCollectionView) return;
    initBottomViewWithHeight(80, base::localized("Mask"));
    maskCollectionView = ui::make<MaskCollectionView>(gfx::Rect{0, 0, bottomBodyView->bounds().width(), 60});
    maskCollectionView->setSelectedIndex(maskIndex);
    auto weak = weakSelf<NineCutViewController>();
    // Index and picture are passed on as a pair; entry 0 comes without a mask and gives the whole
    // canvas back.
    maskCollectionView->selectedBlock = [weak](const gfx::ImagePtr& picture, std::int64_t index) {
        if (auto self = weak.lock()) self->setMask(long(index), picture);
    };
    bottomBodyView->addSubview(maskCollectionView);
}

void NineCutViewController::cutAction() {
    if (type != NineCutType::Diy || rowInputView) return;
    initBottomViewWithHeight(80, base::localized("Cut"));
    const double centre = bottomBodyView->bounds().width() / 2;
    auto weak = weakSelf<NineCutViewController>();
    // Builds one stepper. The lambda may capture by reference because it is called only within
    // this method, while the block it leaves behind outlives the call and so copies what it needs.
    auto stepper = [&](int value, double x, bool across) {
        auto input = ui::make<NumberInputView>(gfx::Rect{0, 0, 120, 36});
        input->setMinimumValue(kCutGridMin);
        input->setMaximumValue(kCutGridMax);
        input->setValue(value);
        input->setCenter({x, 25});
        // Each stepper changes its own count and reads the other from the grid at that moment, so
        // a value set by the other stepper isn't lost. grid.row counts the pieces across, so going
        // from 3 to 4 gives three vertical lines.
        input->valueChangedBlock = [weak, across](long v) {
            auto self = weak.lock();
            if (!self) return;
            if (across) self->setGridCounts(int(v), self->grid.column);
            else self->setGridCounts(self->grid.row, int(v));
        };
        bottomBodyView->addSubview(input);
        return input;
    };
    // With a centre of 195 the steppers span 55 to 175 and 215 to 335, which leaves room for the
    // 20-point sign between them.
    rowInputView = stepper(grid.row, centre - 80, true);
    columnInputView = stepper(grid.column, centre + 80, false);
    auto times = ui::make<ui::ImageView>(gfx::Rect{0, 0, 20, 20});
    times->setImage(pictureNamed("close"));
    times->setCenter({centre, 25});
    bottomBodyView->addSubview(times);
}

void NineCutViewController::spaceAction() {
    if (type != NineCutType::Diy || spaceSliderView) return;
    initBottomViewWithHeight(80, base::localized("Space"));
    spaceSliderView = ui::make<CustomSliderView>(gfx::Rect{20, 15, bottomBodyView->bounds().width() - 40, 35});
    spaceSliderView->setMinimumValue(0);
    spaceSliderView->setMaximumValue(1);
    spaceSliderView->setNumberType(2);
    spaceSliderView->setValue(grid.spacingRatio);
    auto weak = weakSelf<NineCutViewController>();
    spaceSliderView->valueChangedBlock = [weak](double value) {
        if (auto self = weak.lock()) self->setSpacingRatio(value);
    };
    bottomBodyView->addSubview(spaceSliderView);
}

void NineCutViewController::showTutorial() {
    if (tutoFlag) return;
    // Set before the lines are looked at, so a call that finds no lines also uses up the hint.
    tutoFlag = true;
    std::vector<std::shared_ptr<ui::View>> moved;
    auto bounce = [&](const std::shared_ptr<ui::View>& line, const std::shared_ptr<ui::ShapeLayer>& stroke, gfx::Point by) {
        stroke->setStrokeColor(kCutAccent);
        // Only the animation moves the line. The layer's own position stays as it was, so removing
        // the animation puts the line back in place.
        auto animation = ui::BasicAnimation::make("position");
        const gfx::Point from = line->layer()->position();
        animation->fromValue = from;
        animation->toValue = gfx::Point{from.x + by.x, from.y + by.y};
        animation->duration = 0.2;
        animation->autoreverses = true;
        animation->repeatCount = 3;
        animation->timingFunction = ui::TimingFunction::easeInEaseOut();
        ui::startAnimation(*line->layer(), animation, "tutorial");
        moved.push_back(line);
    };
    // Each line view needs a stroke layer at the same index, since only the view array is tested
    // for being empty.
    if (!rowViewArray.empty()) bounce(rowViewArray.front(), rowLayerArray.front(), {10, 0});
    if (!columnViewArray.empty()) bounce(columnViewArray.front(), columnLayerArray.front(), {0, -10});
    if (moved.empty()) return;
    auto weak = weakSelf<NineCutViewController>();
    // One swing out and back takes 0.4 seconds, so after 0.8 the lines have made two and are at
    // their starting point when the animation is removed.
    base::DispatchQueue::main().asyncAfter(0.8, [weak, moved] {
        auto self = weak.lock();
        if (!self) return;
        for (const auto& line : moved) line->layer()->removeAnimation("tutorial");
        const gfx::Color color = self->gridLineColor();
        // The colour goes to whichever lines are first now, as the grid may have been rebuilt
        // since; the animation is taken off the views that were actually moved.
        for (auto* layers : {&self->rowLayerArray, &self->columnLayerArray})
            if (!layers->empty()) layers->front()->setStrokeColor(color);
    });
}

// Switches a drag on the canvas between drawing caption boxes and moving the picture. Each part is
// tested for null, so a call before the views or recognisers exist does no harm.
void NineCutViewController::setCanvasDrawing(bool drawing) {
    if (containerView) containerView->setAllowSwipe(drawing);
    // While boxes are drawn the picture stays still, so a drag on it draws instead of moving it.
    if (picturePan_) picturePan_->setEnabled(!drawing);
    if (picturePinch_) picturePinch_->setEnabled(!drawing);
}

}  // namespace vl
