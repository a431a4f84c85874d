/*
 * Runs two digit-only size inputs and a stepper. In the size inputs a text-change notification
 * leads to fieldChanged, which filters the text, turns it into a number and writes the partner
 * field through followValue and targetRatio_. ResolutionInputView then reports its clamped width
 * when editing ends, while InputPopupView works out clamped sizes when the host asks for them.
 * NumberInputView takes no typing: its two buttons move value_ by one within the bounds.
 * setupViews must have built the subviews before text is read or written, except in the setters
 * that check for them.
 */
#include "controls/number_inputs.h"

#include <algorithm>
#include <cmath>

#include "app/shell/control_colors.h"
#include "app/shell/picture_table.h"
#include "app/shell/sd_iphone_version.h"
#include "controls/digit_filter.h"
#include "controls/tap_feedback.h"
#include "platform/base/localization.h"
#include "platform/base/settings.h"
#include "platform/base/text.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image_tint.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/touch.h"
#include "platform/services/feedback.h"
#include "platform/ui/undo_manager.h"

namespace vl {

namespace size_input {

// Five digits are enough for every size up to kMaxPixels (32768), and they keep digitValue at or
// below 99999, which is also kMaxFollowValue.
std::string digitsOnly(const std::string& text) { return keepDigits(text, kMaxDigits); }

long digitValue(const std::string& digits) {
    long v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') continue;
        if (v > (kMaxFollowValue * 10)) break;  // never reached with kMaxDigits digits
        v = v * 10 + (c - '0');
    }
    return v;
}

// The cut loses fractions, so going there and back need not return the start: at ratio 1.5 a width
// of 100 gives height 66, and 66 gives width 99. That is why a handler writes only the partner
// field and never recomputes the one being edited.
long followValue(long v, double ratio, bool heightFromWidth) {
    // Written as !(ratio > 0) so that zero and negative ratios both stop here, before the
    // division.
    if (!std::isfinite(ratio) || !(ratio > 0)) return 0;
    const double f = heightFromWidth ? double(v) / ratio : double(v) * ratio;
    if (!std::isfinite(f) || f <= 0) return 0;
    // The cap is tested on the double, before the conversion, because converting a double too
    // large for long is undefined.
    if (f >= double(kMaxFollowValue)) return kMaxFollowValue;
    return long(std::trunc(f));
}

// An empty field's 0 becomes 1, and 99999 becomes 32768.
long clampPixels(long v) { return std::clamp(v, kMinPixels, kMaxPixels); }

}  // namespace size_input

namespace {

// Shared by setupViews and setEditingLook, so a box returns to the same grey it started with.
const gfx::Color kBoxGrey = gfx::Color::p3(170, 178, 189, 0.15);

// The number pad only limits the on-screen keys; pasted text can still hold other characters, so
// the owners filter again in fieldChanged.
std::shared_ptr<ui::TextField> makeNumberField(gfx::Rect frame, double fontSize, const gfx::Color& color) {
    auto field = ui::make<ui::TextField>(frame);
    field->setTextAlignment(gfx::TextAlignment::Center);
    field->setFont(gfx::Font::systemFont(fontSize, gfx::Font::Weight::Medium));
    field->setTextColor(color);
    field->setKeyboardType(ui::KeyboardType::NumberPad);
    return field;
}

// Drops undo steps recorded against text that the change handlers may since have rewritten. A
// field without an undo manager is left alone.
void clearUndo(ui::TextField& field) {
    if (auto* undo = field.undoManager()) undo->removeAllActions();
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// ResolutionInputView

class ResolutionInputView::FieldDelegate : public ui::TextFieldDelegate {
public:
    // One delegate serves both fields and tells them apart by address. The back pointer is raw
    // because the view holds this object through delegate_; a shared pointer back would form a
    // cycle.
    explicit FieldDelegate(ResolutionInputView* owner) : owner_(owner) {}
    bool textFieldShouldBeginEditing(ui::TextField& field) override {
        owner_->setEditingLook(&field == owner_->topTextField_.get(), true);
        return true;
    }
    bool textFieldShouldReturn(ui::TextField& field) override {
        owner_->setEditingLook(&field == owner_->topTextField_.get(), false);
        return true;
    }

private:
    ResolutionInputView* owner_;
};

ResolutionInputView::~ResolutionInputView() = default;

void ResolutionInputView::setupViews() {
    const double W = bounds().size.width, H = bounds().size.height;
    // The boxes share what is left after two 15-point margins and a 60-point gap. With W = 390, B
    // is 150: the boxes span 15 to 165 and 225 to 375, and the cross sits in the gap at 195.
    const double B = (W - 90) / 2;
    delegate_ = std::make_shared<FieldDelegate>(this);

    titleLabel_ = ui::make<ui::Label>(gfx::Rect{15, 10, W - 30, 25});
    titleLabel_->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Medium));
    titleLabel_->setTextColor(gfx::Color::whiteColor());
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel_->setText(base::localized("Export Resolution"));
    addSubview(titleLabel_);

    auto makeBox = [&](double x, std::shared_ptr<ui::View>& box, std::shared_ptr<ui::TextField>& field) {
        box = ui::make<ui::View>(gfx::Rect{x, 50, B, H - 50});
        box->setClipsToBounds(true);
        box->layer()->setCornerRadius(12);
        box->layer()->setBorderWidth(1);
        // The border always has its width and is merely transparent at rest, so setEditingLook
        // only has to change colours.
        box->layer()->setBorderColor(gfx::Color::clear());
        box->setBackgroundColor(kBoxGrey);
        field = makeNumberField({5, 0, B - 10, H - 50}, 16, gfx::Color::whiteColor());
        field->setDelegate(delegate_);
        box->addSubview(field);
        addSubview(box);
    };
    makeBox(15, topItemView_, topTextField_);
    makeBox(W - B - 15, bottomItemView_, bottomTextField_);

    xImgView_ = ui::make<ui::ImageView>(gfx::Rect{0, 0, 18, 18});
    xImgView_->setImage(pictureNamed("close"));
    xImgView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    // Needs topItemView_ to exist already, since the cross takes its vertical centre from that
    // box.
    xImgView_->setCenter({W / 2, topItemView_->center().y});
    addSubview(xImgView_);

    auto& center = base::NotificationCenter::defaultCenter();
    ui::TextField* fields[2] = {topTextField_.get(), bottomTextField_.get()};
    for (int i = 0; i < 2; ++i) {
        ui::TextField* field = fields[i];
        // Each observer is bound to one field, so other text fields do not trigger it. The
        // handlers capture this and a raw field pointer, so the registrations must not outlive the
        // view.
        changeToken_[i] = center.addObserver(ui::kTextFieldTextDidChangeNotification, field,
                                             [this, field](const base::Notification&) { fieldChanged(*field); });
        endToken_[i] = center.addObserver(ui::kTextFieldTextDidEndEditingNotification, field,
                                          [this](const base::Notification&) { editingEnded(); });
    }
}

void ResolutionInputView::setupWithResolution(long width, double ratio) {
    targetRatio_ = ratio;
    // Seeds the fallback that editingEnded restores, so a width field emptied on the first edit
    // still has a value to return to.
    lastWidth_ = size_input::clampPixels(width);
    topTextField_->setText(base::text::numberText(width));
    bottomTextField_->setText(base::text::numberText(size_input::followValue(width, ratio, true)));
}

void ResolutionInputView::fieldChanged(ui::TextField& field) {
    const bool top = &field == topTextField_.get();
    const std::string digits = size_input::digitsOnly(field.text());
    // Rewrites the field only when the filter removed something, leaving already clean text
    // untouched.
    if (digits != field.text()) field.setText(digits);
    if (!allowCustomize) {
        const long v = size_input::digitValue(digits);
        ui::TextField& other = top ? *bottomTextField_ : *topTextField_;
        // top doubles as the direction: an edited width is divided by the ratio to give the
        // height, an edited height is multiplied to give the width. An emptied field counts as 0,
        // so its partner is written as 0 too.
        other.setText(base::text::numberText(size_input::followValue(v, targetRatio_, top)));
    }
    clearUndo(field);
}

void ResolutionInputView::editingEnded() {
    if (topTextField_->text().empty()) {
        // An empty width would export nothing: the last width comes back, with its height.
        topTextField_->setText(base::text::numberText(lastWidth_));
        if (!allowCustomize)
            bottomTextField_->setText(
                base::text::numberText(size_input::followValue(lastWidth_, targetRatio_, true)));
    }
    // Read after the restore above; otherwise an empty field would parse as 0 and be reported as
    // width 1. An edit of the height also arrives here, its width having been written by
    // fieldChanged.
    const long width = size_input::clampPixels(size_input::digitValue(topTextField_->text()));
    lastWidth_ = width;
    if (resolutionBlock) resolutionBlock(width);
}

void ResolutionInputView::setEditingLook(bool top, bool editing) {
    ui::View& box = top ? *topItemView_ : *bottomItemView_;
    ui::TextField& field = top ? *topTextField_ : *bottomTextField_;
    field.setTextColor(editing ? accentGreen() : gfx::Color::whiteColor());
    box.layer()->setBorderColor(editing ? accentGreen() : gfx::Color::clear());
    box.setBackgroundColor(editing ? gfx::Color::clear() : kBoxGrey);
}

// editingEnded leaves the colours alone, so both boxes are reset here explicitly.
void ResolutionInputView::endInputAction() {
    topTextField_->resignFirstResponder();
    bottomTextField_->resignFirstResponder();
    setEditingLook(true, false);
    setEditingLook(false, false);
}

// The floor of 1 lets a caller divide by the result. There is no cap at kMaxPixels here: a field
// showing 99999 reads as 99999.
double ResolutionInputView::leftResolution() const {
    return double(std::max(1L, size_input::digitValue(topTextField_->text())));
}

double ResolutionInputView::rightResolution() const {
    return double(std::max(1L, size_input::digitValue(bottomTextField_->text())));
}

// ------------------------------------------------------------------------------------------------
// NumberInputView

void NumberInputView::setupViews() {
    const double W = bounds().size.width, H = bounds().size.height;
    // Square buttons with a 3-point margin, and the number between them. With W = 120 and H = 36,
    // S is 30: minus spans 3 to 33, the field 36 to 84, plus 87 to 117.
    const double S = H - 6;
    setClipsToBounds(true);
    layer()->setCornerRadius(10);
    setBackgroundColor(darkTrack());

    textField_ = ui::make<ui::TextField>(gfx::Rect{S + 6, 3, W - 2 * (S + 6), H - 4});
    // The field is display only; the number changes through step or setValue.
    textField_->setEnabled(false);
    textField_->setTextAlignment(gfx::TextAlignment::Center);
    textField_->setFont(gfx::Font::systemFont(20));
    textField_->setTextColor(gfx::Color::whiteColor());
    textField_->setText("0");
    addSubview(textField_);

    leftButton_ = makeButton("-", {3, 3, S, S}, -1);
    rightButton_ = makeButton("+", {W - S - 3, 3, S, S}, +1);
}

std::shared_ptr<PIconButton> NumberInputView::makeButton(const std::string& glyph, gfx::Rect frame, int direction) {
    auto button = ui::make<PIconButton>(frame);
    const gfx::ImagePtr picture = pictureNamed(glyph);
    button->setImage(gfx::imageWithTintColor(picture, gfx::Color::p3(25, 25, 25)));
    button->setImage(picture, ui::ControlState::Selected);
    button->setBackgroundColor(itemBgColor_);
    // Leaves 16 points of height for the picture: a 30-point button gets 7 on each side.
    const double pad = (frame.height() - 16) / 2;
    button->setPaddingInsets({pad, pad, pad, pad});
    const double H = bounds().size.height;
    // Scales the view's radius of 10 to the button's size: 30 of 36 points gives about 8.3. The
    // test avoids dividing by a zero height.
    button->layer()->setCornerRadius(H > 0 ? frame.height() / H * 10 : 0);
    // Raw on purpose: a shared pointer captured in the button's own handlers would keep the button
    // alive.
    PIconButton* raw = button.get();
    button->addTarget(
        [raw](ui::Control&, const ui::Event*) {
            raw->setSelected(true);
            raw->setBackgroundColor(accentGreen());
        },
        ui::ControlEvents::TouchDown);
    button->addTarget([this, raw, direction](ui::Control&, const ui::Event*) { step(*raw, direction); },
                      ui::ControlEvents::TouchUpInside);
    // Lifting the finger outside cancels the step and only restores the look.
    button->addTarget([this, raw](ui::Control&, const ui::Event*) { rest(*raw); }, ui::ControlEvents::TouchUpOutside);
    addSubview(button);
    return button;
}

// The button stays disabled until the callback has returned. At a bound the tap still gives
// feedback, but neither the value nor the host is touched.
void NumberInputView::step(PIconButton& button, int direction) {
    button.setEnabled(false);
    tapFeedback();
    // Only the bound in the direction of travel counts. With bounds 1 to 5 and a value of 9 set by
    // the host, plus does nothing while minus steps to 8. Both bounds start at 0, so nothing moves
    // until the host sets them.
    const bool room = direction < 0 ? minimumValue_ < value_ : value_ < maximumValue_;
    if (room) {
        // Stored before the callback, so value() already agrees with the number the host receives.
        setValue(value_ + direction);
        if (valueChangedBlock) valueChangedBlock(value_);
    }
    rest(button);
    button.setEnabled(true);
}

void NumberInputView::rest(PIconButton& button) {
    button.setSelected(false);
    button.setBackgroundColor(itemBgColor_);
}

// Works before setupViews too, as makeButton reads the stored colour. A pressed button keeps its
// green and takes the new colour in rest.
void NumberInputView::setItemBgColor(const gfx::Color& color) {
    itemBgColor_ = color;
    for (const auto& b : {leftButton_, rightButton_})
        if (b && !b->isSelected()) b->setBackgroundColor(color);
}

// Does not call valueChangedBlock, so a host may call this from inside that block without a loop.
void NumberInputView::setValue(long value) {
    value_ = value;
    if (textField_) textField_->setText(base::text::numberText(value));
}

// ------------------------------------------------------------------------------------------------
// InputPopupView

class InputPopupView::Delegates : public ui::TextFieldDelegate, public ui::GestureRecognizerDelegate {
public:
    explicit Delegates(InputPopupView* owner) : owner_(owner) {}
    bool textFieldShouldBeginEditing(ui::TextField& field) override {
        // Moving straight from one field to the other does not pass through Return, so the field
        // being left gets its resting colour here.
        const bool left = &field == owner_->leftTextField_.get();
        field.setTextColor(accentGreen());
        (left ? owner_->rightTextField_ : owner_->leftTextField_)->setTextColor(owner_->textColor_);
        return true;
    }
    bool textFieldShouldReturn(ui::TextField& field) override {
        field.setTextColor(owner_->textColor_);
        return true;
    }
    bool shouldReceiveTouch(ui::GestureRecognizer*, const ui::Touch* touch) override {
        // The bar is a direct subview of the owner, so its frame and the touch location share one
        // coordinate space. Touches on the bar are refused, so only a tap outside it dismisses.
        return !owner_->containerView_->frame().contains(touch->locationInView(owner_));
    }

private:
    InputPopupView* owner_;
};

InputPopupView::~InputPopupView() = default;

void InputPopupView::setupViews() {
    delegates_ = std::make_shared<Delegates>(this);
    blurView_ = ui::make<ui::VisualEffectView>(bounds());
    blurView_->setStyle(ui::BlurStyle::SystemThinMaterialDark);
    addSubview(blurView_);

    const double screenWidth = ui::Screen::main().bounds().size.width;
    const double barWidth = screenWidth <= 320 ? 280 : 320;
    containerView_ = ui::make<ui::View>(gfx::Rect{0, 0, barWidth, 44});
    containerView_->setBackgroundColor(gfx::Color::black());
    containerView_->layer()->setCornerRadius(12);
    containerView_->setClipsToBounds(true);
    addSubview(containerView_);

    // Half the bar less 20 points. On a 320-point bar the fields are 140 wide and the cross spans
    // 150 to 170; on a 280-point bar they are 120 wide and it spans 130 to 150.
    const double fieldWidth = barWidth / 2 - 20;
    leftTextField_ = makeNumberField({0, 0, fieldWidth, 44}, 18, textColor_);
    xImgView_ = ui::make<ui::ImageView>(gfx::Rect{0, 0, 20, 20});
    xImgView_->setImage(pictureNamed("close"));
    xImgView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    xImgView_->setCenter({barWidth / 2, 22});
    // Starts at the cross's right edge, so the cross must be centred first.
    rightTextField_ = makeNumberField({xImgView_->frame().maxX(), 0, fieldWidth, 44}, 18, textColor_);
    for (const auto& field : {leftTextField_, rightTextField_}) {
        field->setDelegate(delegates_);
        containerView_->addSubview(field);
    }
    containerView_->addSubview(xImgView_);

    tap_ = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { dismiss(); });
    tap_->setDelegate(delegates_);
    addGestureRecognizer(tap_);

    auto& center = base::NotificationCenter::defaultCenter();
    ui::TextField* fields[2] = {leftTextField_.get(), rightTextField_.get()};
    for (int i = 0; i < 2; ++i) {
        ui::TextField* field = fields[i];
        changeToken_[i] = center.addObserver(ui::kTextFieldTextDidChangeNotification, field,
                                             [this, field](const base::Notification&) { fieldChanged(*field); });
    }
}

void InputPopupView::layoutSubviews() {
    ui::View::layoutSubviews();
    blurView_->setFrame(bounds());
    const double h = containerView_->bounds().size.height;
    // Puts the bar's top edge 44 points below safeTop(). With an inset of 47, safeTop() is 37, the
    // top edge lies at 81 and the centre at 103.
    containerView_->setCenter({bounds().size.width / 2, safeTop() + 44 + h / 2});
}

double InputPopupView::safeTop() const {
    if (SDiPhoneVersion::iPhone() && !SDiPhoneVersion::iPhoneX()) return 0;
    return std::max(0.0, safeAreaInsets().top - 10);
}

void InputPopupView::setTextColor(const gfx::Color& color) {
    textColor_ = color;
    // The field being edited keeps its accent colour; the delegate gives it textColor_ later.
    for (const auto& field : {leftTextField_, rightTextField_})
        if (field && !field->isEditing()) field->setTextColor(color);
}

void InputPopupView::fieldChanged(ui::TextField& field) {
    const bool left = &field == leftTextField_.get();
    const std::string digits = size_input::digitsOnly(field.text());
    if (digits != field.text()) field.setText(digits);
    clearUndo(field);
    const long v = size_input::digitValue(digits);
    (left ? rightTextField_ : leftTextField_)
        ->setText(base::text::numberText(size_input::followValue(v, targetRatio_, left)));
}

// Only an empty field falls back to the other one: with the height at 200 and ratio 1.5 the width
// is 300. A field holding 0 is not empty and clamps to 1.
long InputPopupView::widthValue() const {
    const std::string w = size_input::digitsOnly(leftTextField_->text());
    if (!w.empty()) return size_input::clampPixels(size_input::digitValue(w));
    const std::string h = size_input::digitsOnly(rightTextField_->text());
    return size_input::clampPixels(size_input::followValue(size_input::digitValue(h), targetRatio_, false));
}

// Mirror of widthValue, dividing instead: an empty height beside a width of 100 at ratio 1.5 gives
// 66.
long InputPopupView::heightValue() const {
    const std::string h = size_input::digitsOnly(rightTextField_->text());
    if (!h.empty()) return size_input::clampPixels(size_input::digitValue(h));
    const std::string w = size_input::digitsOnly(leftTextField_->text());
    return size_input::clampPixels(size_input::followValue(size_input::digitValue(w), targetRatio_, true));
}

void InputPopupView::dismiss() {
    // Removal may release the last outside owner; this reference keeps the view, and with it
    // dismissBlock, alive until the call returns. The view must therefore be owned by a
    // shared_ptr.
    auto keep = shared_from_this();
    removeFromSuperview();
    if (dismissBlock) dismissBlock();
}

}  // namespace vl
