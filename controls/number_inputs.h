#pragma once
// The whole-number inputs of the editors:
//   ResolutionInputView  the "Export Resolution" width and height boxes, tied by a ratio;
//   NumberInputView      a stepper: minus, the number, plus, between two bounds;
//   InputPopupView       a full-screen blurred pop-up with one bar of width and height fields.
//
// The fields take digits only. Typed or pasted text is walked by user-perceived characters and
// keeps its digits, at most kMaxDigits of them, and the other field follows through the ratio (cut
// toward zero, capped at kMaxFollowValue). What the views hand on as a size lies within
// [kMinPixels, kMaxPixels]: a long digit string or an empty field never reaches a bitmap.
//
// The views build their subviews once from the frame they are made with (ui::make<T>(frame)).
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "controls/p_icon_button.h"
#include "platform/base/notification_center.h"
#include "platform/gfx/color.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/tap.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"

namespace vl {

namespace size_input {

inline constexpr std::size_t kMaxDigits = 5;
inline constexpr long kMaxFollowValue = 99999;
inline constexpr long kMinPixels = 1;
inline constexpr long kMaxPixels = 32768;

// The digits of `text` (user-perceived characters that are one of "0123456789"), the first
// kMaxDigits of them.
std::string digitsOnly(const std::string& text);
// The integer value of a digit string; 0 when empty.
long digitValue(const std::string& digits);
// v / ratio (heightFromWidth) or v * ratio, cut toward zero, within [0, kMaxFollowValue]; 0 for a
// ratio that is not finite and above 0.
long followValue(long v, double ratio, bool heightFromWidth);
// `v` within [kMinPixels, kMaxPixels].
long clampPixels(long v);

}  // namespace size_input

class ResolutionInputView : public ui::View {
public:
    ~ResolutionInputView() override;

    // When true the two boxes are independent (no follow-up). No screen sets it.
    bool allowCustomize = false;
    // Called with the width each time editing of either field ends; always within
    // [kMinPixels, kMaxPixels]. An empty width field gets the last width back first (the height
    // recomputed). The host captures itself weakly.
    std::function<void(long width)> resolutionBlock;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::View>& topItemView() const { return topItemView_; }
    const std::shared_ptr<ui::TextField>& topTextField() const { return topTextField_; }
    const std::shared_ptr<ui::ImageView>& xImgView() const { return xImgView_; }
    const std::shared_ptr<ui::View>& bottomItemView() const { return bottomItemView_; }
    const std::shared_ptr<ui::TextField>& bottomTextField() const { return bottomTextField_; }
    // Width divided by height.
    double targetRatio() const { return targetRatio_; }

    // Stores the ratio, writes the width and width / ratio (cut toward zero) into the fields.
    void setupWithResolution(long width, double ratio);
    // Resigns both fields and gives both boxes their resting look.
    void endInputAction();
    // The width or height field as a number, never below 1.
    double leftResolution() const;
    double rightResolution() const;

protected:
    void setupViews() override;

private:
    class FieldDelegate;
    void fieldChanged(ui::TextField& field);
    void editingEnded();
    void setEditingLook(bool top, bool editing);

    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::View> topItemView_, bottomItemView_;
    std::shared_ptr<ui::TextField> topTextField_, bottomTextField_;
    std::shared_ptr<ui::ImageView> xImgView_;
    std::shared_ptr<FieldDelegate> delegate_;
    base::ObserverToken changeToken_[2], endToken_[2];
    double targetRatio_ = 0;
    long lastWidth_ = size_input::kMinPixels;
};

class NumberInputView : public ui::View {
public:
    // Called with the new value after each step that changed it.
    std::function<void(long value)> valueChangedBlock;

    const std::shared_ptr<ui::TextField>& textField() const { return textField_; }
    const std::shared_ptr<PIconButton>& leftButton() const { return leftButton_; }
    const std::shared_ptr<PIconButton>& rightButton() const { return rightButton_; }

    // The buttons' resting background (white).
    const gfx::Color& itemBgColor() const { return itemBgColor_; }
    void setItemBgColor(const gfx::Color& color);

    long minimumValue() const { return minimumValue_; }
    void setMinimumValue(long value) { minimumValue_ = value; }
    long maximumValue() const { return maximumValue_; }
    void setMaximumValue(long value) { maximumValue_ = value; }
    long value() const { return value_; }
    // Shows the value as given, even outside the bounds.
    void setValue(long value);

protected:
    void setupViews() override;

private:
    std::shared_ptr<PIconButton> makeButton(const std::string& glyph, gfx::Rect frame, int step);
    void step(PIconButton& button, int direction);
    void rest(PIconButton& button);

    std::shared_ptr<ui::TextField> textField_;
    std::shared_ptr<PIconButton> leftButton_, rightButton_;
    gfx::Color itemBgColor_ = gfx::Color::whiteColor();
    long minimumValue_ = 0, maximumValue_ = 0, value_ = 0;
};

class InputPopupView : public ui::View {
public:
    ~InputPopupView() override;

    // Called after the pop-up removed itself from its superview.
    std::function<void()> dismissBlock;

    const std::shared_ptr<ui::VisualEffectView>& blurView() const { return blurView_; }
    const std::shared_ptr<ui::View>& containerView() const { return containerView_; }
    const std::shared_ptr<ui::TextField>& leftTextField() const { return leftTextField_; }
    const std::shared_ptr<ui::ImageView>& xImgView() const { return xImgView_; }
    const std::shared_ptr<ui::TextField>& rightTextField() const { return rightTextField_; }

    // Resting colour of both fields (white).
    const gfx::Color& textColor() const { return textColor_; }
    void setTextColor(const gfx::Color& color);
    // Width divided by height; 1 after creation.
    double targetRatio() const { return targetRatio_; }
    void setTargetRatio(double ratio) { targetRatio_ = ratio; }

    // The fields as sizes for the host, within [kMinPixels, kMaxPixels]. An empty field reads as the
    // other field through the ratio, and as kMinPixels when both are empty.
    long widthValue() const;
    long heightValue() const;

    // The top safe-area inset less 10, not below 0; 0 on an iPhone with a home button.
    double safeTop() const;

    void layoutSubviews() override;

protected:
    void setupViews() override;

private:
    class Delegates;
    void fieldChanged(ui::TextField& field);
    void dismiss();

    std::shared_ptr<ui::VisualEffectView> blurView_;
    std::shared_ptr<ui::View> containerView_;
    std::shared_ptr<ui::TextField> leftTextField_, rightTextField_;
    std::shared_ptr<ui::ImageView> xImgView_;
    std::shared_ptr<ui::TapGestureRecognizer> tap_;
    std::shared_ptr<Delegates> delegates_;
    base::ObserverToken changeToken_[2];
    gfx::Color textColor_ = gfx::Color::whiteColor();
    double targetRatio_ = 1;
};

}  // namespace vl
