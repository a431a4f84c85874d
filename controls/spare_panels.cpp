/*
 * Builds small input panels and a number cell, and turns scrolls, taps, slider moves and typing
 * into a number passed to the owner's block. setupViews creates the subviews and connects their
 * handlers; several setters and layout methods use those subviews directly, so it has to run
 * first. Handlers update the display before they call the block. The setters of the pad, the light
 * panel and the angle panel call no block themselves, while the picker's setter starts a scroll
 * whose steps come back through its scroll delegate.
 */
#include "controls/spare_panels.h"

#include <algorithm>
#include <cmath>

#include "app/shell/control_colors.h"
#include "controls/digit_filter.h"
#include "platform/base/localization.h"
#include "platform/base/text.h"
#include "platform/gfx/font.h"
#include "platform/ui/appearance.h"
#include "platform/ui/make.h"
#include "platform/ui/undo_manager.h"

namespace vl {

// ------------------------------------------------------------------------------------------------
// NumberPickerView

class NumberPickerView::ScrollDelegate : public ui::ScrollViewDelegate {
public:
    // The picker holds this delegate in delegate_, so the way back is a raw pointer: it forms no
    // ownership cycle, but must not be used once the picker is gone.
    explicit ScrollDelegate(NumberPickerView* owner) : owner_(owner) {}
    void scrollViewDidScroll(ui::ScrollView&) override { owner_->scrolled(); }
    void scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) override {
        // When the ruler goes on gliding, the end of the deceleration settles it instead, so one
        // drag is not settled twice.
        if (!willDecelerate) owner_->settled();
    }
    void scrollViewDidEndDecelerating(ui::ScrollView&) override { owner_->settled(); }

private:
    NumberPickerView* owner_;
};

NumberPickerView::~NumberPickerView() = default;

void NumberPickerView::setupViews() {
    const gfx::Size s = bounds().size;
    delegate_ = std::make_shared<ScrollDelegate>(this);
    scrollView_ = ui::make<ui::ScrollView>(gfx::Rect{0, 5, s.width, s.height - 10});
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setDelegate(delegate_);
    addSubview(scrollView_);
    // Numbers given before this point were merely stored; build needs the scroll view for its
    // sizes and as the parent of the buttons.
    build();
}

// The current number is left alone, even if the new list lacks it, until a scroll, a tap or
// setNumber changes it.
void NumberPickerView::setNumberArray(std::vector<double> numbers) {
    numberArray_ = std::move(numbers);
    if (scrollView_) build();
}

void NumberPickerView::build() {
    // buttonArray_ and shapeArray_ run in parallel, entry i of both belonging to number i, so they
    // are emptied and refilled together.
    for (const auto& b : buttonArray_) b->removeFromSuperview();
    for (const auto& l : shapeArray_) l->removeFromSuperlayer();
    buttonArray_.clear();
    shapeArray_.clear();
    const std::size_t count = numberArray_.size();
    const double W = bounds().size.width;
    const double sw = scrollView_->bounds().size.width, h = scrollView_->bounds().size.height;
    // Up to 12 numbers share the width and longer lists scroll: at a width of 360, 4 numbers get
    // 90 points apiece and 20 numbers get 30. The zero case avoids a division by zero.
    itemWidth_ = count == 0 ? 0 : W / double(count > 12 ? 12 : count);
    // This margin puts the first tick in the middle at offset 0. With width 360 and items of 30 it
    // is 165.
    paddingLeft_ = (sw - itemWidth_) / 2;
    for (std::size_t i = 0; i < count; ++i) {
        auto button = ui::make<ui::Button>(gfx::Rect{paddingLeft_ + double(i) * itemWidth_, 0, itemWidth_, h});
        button->setTag(kFirstTag + long(i));
        auto tick = ui::Layer::make();
        tick->setBackgroundColor(itemTintColor_);
        tick->setFrame({itemWidth_ / 2 - 1.5, 0.2 * h, 3, 0.6 * h});
        tick->setCornerRadius(1.5);
        button->layer()->addSublayer(tick);
        // The handler is stored in the button itself, so capturing the shared pointer would keep
        // the button alive for good.
        ui::Button* raw = button.get();
        // The fraction is cut off here, as in the scroll path, so a tap and a scroll to the same
        // entry report the same integer.
        const long value = long(numberArray_[i]);
        button->addTarget(
            [this, raw, value](ui::Control&, const ui::Event*) {
                // The button stays disabled while the block runs, so a tap handled during that
                // time cannot enter the handler again.
                raw->setEnabled(false);
                setNumber(value);
                if (numberBlock) numberBlock(number_);
                raw->setEnabled(true);
            },
            ui::ControlEvents::TouchUpInside);
        scrollView_->addSubview(button);
        buttonArray_.push_back(button);
        shapeArray_.push_back(tick);
    }
    // Margins at both ends let the last tick reach the middle too: 20 items of 30 give 330 + 600 =
    // 930, a largest offset of 570, which is 19 items.
    scrollView_->setContentSize({2 * paddingLeft_ + double(count) * itemWidth_, h});
}

std::size_t NumberPickerView::indexAtOffset(double x) const {
    if (numberArray_.empty() || !(itemWidth_ > 0)) return 0;
    // Adding half an item rounds to the nearest tick: with items of 30, offset 44 gives index 1
    // and offset 45 gives index 2.
    const double raw = std::floor((x + itemWidth_ / 2) / itemWidth_);
    // Offsets before the first tick, as when the ruler is pulled past its start, read as entry 0.
    if (!(raw > 0)) return 0;  // also NaN
    // The cap at 1e9 comes before the conversion, because converting a double too large for size_t
    // is undefined.
    return std::min(numberArray_.size() - 1, std::size_t(std::min(raw, 1e9)));
}

void NumberPickerView::scrolled() {
    if (numberArray_.empty()) return;
    const double x = scrollView_->contentOffset().x;
    number_ = long(numberArray_[indexAtOffset(x)]);
    // The block runs on each step, even when the number is the same as on the step before.
    if (numberBlock) numberBlock(number_);
    const double W = bounds().size.width, h = scrollView_->bounds().size.height;
    const bool dark = traitCollection().userInterfaceStyle == ui::UserInterfaceStyle::Dark;
    for (std::size_t i = 0; i < buttonArray_.size(); ++i) {
        const gfx::Rect f = buttonArray_[i]->frame();
        // c is the closeness to the middle: 1 for a tick exactly there, falling evenly to 0 at one
        // item width away. With items of 30, a tick 15 points off has 0.5 and becomes 4.5 wide and
        // 0.7 of the height.
        const double c = f.width() > 0 ? std::max(0.0, 1 - std::fabs(f.midX() - x - W / 2) / f.width()) : 0;
        const double tw = 3 + 3 * c, th = 0.6 * h + 0.2 * c * h;
        ui::Layer& tick = *shapeArray_[i];
        tick.setFrame({f.width() / 2 - tw / 2, (h - th) / 2, tw, th});
        tick.setCornerRadius(tw / 2);
        // The tint starts at half closeness and not at 0, which keeps the light-mode channels
        // positive: at 0.5 the smallest is 77 * 0.5 - 16 = 22.5, whereas near 0 all three would be
        // negative. At 1 the light colour is (235, 61, 133) and the dark one (4, 178, 106).
        if (c >= 0.5) {
            tick.setBackgroundColor(dark ? gfx::Color::sRGB((255 - 251 * c) / 255, (255 - 77 * c) / 255,
                                                            (255 - 149 * c) / 255)
                                         : gfx::Color::sRGB((251 * c - 16) / 255, (77 * c - 16) / 255,
                                                            (149 * c - 16) / 255));
        } else {
            tick.setBackgroundColor(itemTintColor_);
        }
    }
}

// The resting position is read afresh and reported even if the last scroll step gave the same
// number, so the block must accept repeats.
void NumberPickerView::settled() {
    if (numberArray_.empty()) return;
    number_ = long(numberArray_[indexAtOffset(scrollView_->contentOffset().x)]);
    if (numberBlock) numberBlock(number_);
}

void NumberPickerView::setNumber(long number) {
    // The number is kept as given, even if no entry matches or the ruler is not built yet.
    number_ = number;
    if (buttonArray_.empty()) return;
    std::size_t index = 0;
    for (std::size_t i = 0; i < numberArray_.size(); ++i)
        if (long(numberArray_[i]) == number) {
            index = i;
            break;
        }
    // The tick centre of entry i is half the scroll width plus i items, so the offset comes to i *
    // itemWidth_: entry 3 with items of 30 scrolls to 90, which indexAtOffset reads back as 3.
    const double tickCentre = buttonArray_[index]->frame().midX();
    scrollView_->setContentOffset({tickCentre - scrollView_->bounds().size.width / 2, 0}, true);
}

// ------------------------------------------------------------------------------------------------
// NumberPadView

void NumberPadView::setupViews() {
    const double W = bounds().size.width, H = bounds().size.height;
    // Three keys and two gaps of 5 fill each direction: a width of 310 gives keys of 100 at 0, 105
    // and 210.
    const double kw = (W - 10) / 3, kh = (H - 10) / 3;
    containerView_ = ui::make<ui::View>(bounds());
    addSubview(containerView_);
    for (int k = 1; k <= 9; ++k) {
        // Counting from zero turns the digit into a cell: 6 gives column 2, row 1.
        const int column = (k - 1) % 3, row = (k - 1) / 3;
        auto key = ui::make<ui::Button>(gfx::Rect{(kw + 5) * column, (kh + 5) * row, kw, kh});
        key->layer()->setCornerRadius(6);
        key->setBackgroundColor(itemBgColor_);
        key->setTitle(std::to_string(k));
        key->titleLabel()->setFont(gfx::Font::systemFont(24, gfx::Font::Weight::Medium));
        key->setTitleColor(itemTextColor_);
        key->setTitleColor(gfx::Color::whiteColor(), ui::ControlState::Selected);
        key->addTarget(
            [this, k](ui::Control&, const ui::Event*) {
                // The key is marked and number_ stored first, so the block already sees the new
                // state.
                setNumber(k);
                if (numberBlock) numberBlock(number_);
            },
            ui::ControlEvents::TouchUpInside);
        containerView_->addSubview(key);
        // The keys are added in the order 1 to 9, and setNumber depends on it: the key at index i
        // stands for i + 1.
        buttonArray_.push_back(key);
    }
}

void NumberPadView::setNumber(long number) {
    number_ = number;
    for (std::size_t i = 0; i < buttonArray_.size(); ++i) {
        const bool marked = long(i) + 1 == number;
        buttonArray_[i]->setSelected(marked);
        // Every key is repainted, which also clears the earlier mark; the background has to be set
        // by hand because the selected state changes just the title colour.
        buttonArray_[i]->setBackgroundColor(marked ? accentGreen() : itemBgColor_);
    }
}

// The container keeps the size it was built with. It is centred across and held at the top, since
// a centre at half its own height puts its upper edge at 0.
void NumberPadView::layoutSubviews() {
    ui::View::layoutSubviews();
    if (containerView_)
        containerView_->setCenter({bounds().size.width / 2, containerView_->bounds().size.height / 2});
}

// ------------------------------------------------------------------------------------------------
// NumberViewCell

void NumberViewCell::setupViews() {
    numberLabel_ = ui::make<ui::Label>(contentView()->bounds());
    numberLabel_->setFont(gfx::Font::systemFont(22, gfx::Font::Weight::Medium));
    numberLabel_->setTextAlignment(gfx::TextAlignment::Center);
    numberLabel_->setTextColor(gfx::Color::whiteColor());
    numberLabel_->setAdjustsFontSizeToFitWidth(true);
    contentView()->addSubview(numberLabel_);
}

void NumberViewCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    if (numberLabel_) numberLabel_->setFrame(contentView()->bounds());
}

// The text colour is not touched, so a cell used again keeps its last selection look until
// showSelectedStatus is called.
void NumberViewCell::configWithNumber(long number, long index) {
    number_ = number;
    index_ = index;
    numberLabel_->setText(base::text::numberText(number));
}

void NumberViewCell::showSelectedStatus(bool selected) {
    numberLabel_->setTextColor(selected ? accentGreen() : gfx::Color::whiteColor());
}

// ------------------------------------------------------------------------------------------------
// LightSettingView

void LightSettingView::setupViews() {
    zeroButton_ = ui::make<ui::Button>(gfx::Rect{0, 0, 80, 20});
    zeroButton_->setTitle(base::localized("Auto"));
    zeroButton_->titleLabel()->setFont(gfx::Font::systemFont(12, gfx::Font::Weight::Medium));
    zeroButton_->setTitleColor(gfx::Color::whiteColor());
    zeroButton_->addTarget(
        [this](ui::Control&, const ui::Event*) {
            // 1 is the middle of the slider's range 0 to 2 and stands for an offset of 0.
            // setLightness does not call the block, so the handler does.
            setLightness(1);
            if (lightnessBlock) lightnessBlock(0);
        },
        ui::ControlEvents::TouchUpInside);
    addSubview(zeroButton_);

    // The empty frame is a placeholder: layoutControls sets the real one at the end of setup.
    slider_ = ui::make<ui::Slider>(gfx::Rect{});
    const gfx::Color grey = gfx::Color::p3(101, 109, 120);
    slider_->setMinimumTrackTintColor(grey);
    slider_->setThumbTintColor(grey);
    // The range is set before the value, so that the value is placed on the scale from 0 to 2.
    slider_->setMinimumValue(0);
    slider_->setMaximumValue(2);
    slider_->setValue(lightness_);
    slider_->addTarget(
        [this](ui::Control&, const ui::Event*) {
            lightness_ = slider_->value();
            // The block gets the distance from the middle: a slider at 1.5 reports 0.5, and one at
            // 0 reports -1.
            if (lightnessBlock) lightnessBlock(lightness_ - 1);
        },
        ui::ControlEvents::ValueChanged);
    addSubview(slider_);
    layoutControls();
}

// Runs from setupViews and resetFrame, so a plain setFrame leaves the controls where they were. In
// a panel of 300 by 60 the slider spans 30 to 270 across and 20 to 40 down.
void LightSettingView::layoutControls() {
    const double W = bounds().size.width, H = bounds().size.height;
    zeroButton_->setCenter({W / 2, 13});
    slider_->setFrame({30, H / 2 - 10, W - 60, 20});
}

void LightSettingView::setLightness(double lightness) {
    lightness_ = lightness;
    slider_->setValue(lightness);
}

void LightSettingView::resetFrame(const gfx::Rect& frame) {
    // The frame has to change first, because layoutControls reads the new bounds.
    setFrame(frame);
    layoutControls();
}

}  // namespace vl

// ------------------------------------------------------------------------------------------------
// RotateView

namespace vl {

namespace {

// The angle as the field shows it: the number followed by the ordinal mark.
std::string angleText(long angle) { return base::text::numberText(angle) + "\u00BA"; }

// The value of a digit string of at most RotateView::kMaxAngleDigits digits; 0 when empty.
long angleValue(const std::string& digits) {
    // Works for digits alone, without a sign or overflow check, so callers filter the text with
    // keepDigits first. "90" goes 0, 9, 90, and three digits cannot exceed 999.
    long v = 0;
    for (char c : digits) v = v * 10 + (c - '0');
    return v;
}

}  // namespace

class RotateView::FieldDelegate : public ui::TextFieldDelegate {
public:
    explicit FieldDelegate(RotateView* owner) : owner_(owner) {}
    void textFieldDidBeginEditing(ui::TextField& field) override {
        // Editing starts from bare digits: "45" followed by the ordinal mark becomes "45", and
        // setAngle puts the mark back on Return.
        field.setText(keepDigits(field.text(), kMaxAngleDigits));
    }
    bool textFieldShouldReturn(ui::TextField&) override {
        owner_->fieldReturned();
        return true;
    }

private:
    RotateView* owner_;
};

RotateView::~RotateView() = default;

void RotateView::setupViews() {
    const double W = bounds().size.width, H = bounds().size.height;
    // The shadow belongs to the panel's own layer because the container clips to its bounds, which
    // would cut off a shadow of its own.
    layer()->setShadowColor(gfx::Color::black());
    layer()->setShadowOffset({-2, 0});
    layer()->setShadowRadius(5);
    layer()->setShadowOpacity(0.35);

    containerView_ = ui::make<ui::View>(bounds());
    containerView_->setBackgroundColor(gfx::Color::whiteColor());
    containerView_->layer()->setCornerRadius(W / 2);
    containerView_->setClipsToBounds(true);
    addSubview(containerView_);

    // Made narrower than tall, the slider runs along its height from the top: the quarter turn.
    slider_ = ui::make<CustomSliderView>(gfx::Rect{0, 0, 30, std::max(0.0, H - 50)});
    slider_->setCenter({W / 2, H / 2 + 30});
    slider_->setMinimumValue(0);
    slider_->setMaximumValue(360);
    slider_->setValue(0);
    // Attached after the first setValue, since sliderChanged writes to textField_, which is
    // created further down.
    slider_->valueChangedBlock = [this](double value) { sliderChanged(value); };
    addSubview(slider_);

    delegate_ = std::make_shared<FieldDelegate>(this);
    textField_ = ui::make<ui::TextField>(gfx::Rect{10, 0, W - 20, 30});
    textField_->layer()->setCornerRadius(5);
    textField_->layer()->setBorderWidth(1);
    textField_->layer()->setBorderColor(gfx::Color::displayP3(0.6, 0.6, 0.6));
    textField_->setTextAlignment(gfx::TextAlignment::Center);
    // The named font may be absent on a system, in which case the system font of the same size and
    // weight is used.
    if (auto font = gfx::Font::named("AvenirNext-Medium", 16)) {
        textField_->setFont(*font);
    } else {
        textField_->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Medium));
    }
    textField_->setTextColor(gfx::Color::displayP3(0.2, 0.2, 0.2));
    textField_->setKeyboardType(ui::KeyboardType::NumberPad);
    textField_->setReturnKeyType(ui::ReturnKeyType::Done);
    textField_->setText(angleText(0));
    textField_->setDelegate(delegate_);
    addSubview(textField_);

    // Observing this one field keeps typing in other text fields from reaching fieldChanged.
    changeToken_ = base::NotificationCenter::defaultCenter().addObserver(
        ui::kTextFieldTextDidChangeNotification, textField_.get(),
        [this](const base::Notification&) { fieldChanged(); });
}

void RotateView::sliderChanged(double value) {
    // Drops the fraction, so 89.9 becomes 89. NaN and infinity become 0, because converting them
    // to long is undefined.
    const long a = std::isfinite(value) ? long(std::trunc(value)) : 0;
    textField_->setText(angleText(a));
    if (rotateBlock) rotateBlock(a);
}

void RotateView::setAngle(long angle) {
    // 400 becomes 360 and -5 becomes 0, and the slider and the field both show the clamped angle.
    angle_ = std::clamp(angle, 0L, 360L);
    slider_->setValue(double(angle_));
    textField_->setText(angleText(angle_));
}

void RotateView::fieldChanged() {
    // Compositions are never announced; the check keeps it so should that change.
    if (textField_->hasMarkedText()) return;
    const std::string digits = keepDigits(textField_->text(), kMaxAngleDigits);
    // The field is rewritten when filtering or the digit limit changed something; otherwise the
    // text is left as typed.
    if (digits != textField_->text()) textField_->setText(digits);
    // A typed angle may pass 360: 720 is stored and reported as 720 here, and Return then brings
    // it to 360 through setAngle. An empty field counts as 0.
    angle_ = angleValue(digits);
    slider_->setValue(double(angle_));
    if (rotateBlock) rotateBlock(angle_);
    // Undo steps recorded while typing refer to text that may just have been replaced, so they are
    // dropped after every change.
    if (auto* undo = textField_->undoManager()) undo->removeAllActions();
}

void RotateView::fieldReturned() {
    // The text is filtered again because it may carry the ordinal mark, which angleValue cannot
    // read. An empty field ends up showing 0 with its mark.
    setAngle(angleValue(keepDigits(textField_->text(), kMaxAngleDigits)));
}

void RotateView::mResignFirstResponder() { textField_->resignFirstResponder(); }

void RotateView::closeAction(ui::Control* sender) {
    // The control is disabled before the block runs and is not enabled again here, so a second tap
    // cannot close twice. A null sender is allowed for closing from code.
    if (sender) sender->setEnabled(false);
    if (closeBlock) closeBlock();
}

}  // namespace vl
