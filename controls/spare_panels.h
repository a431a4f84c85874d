#pragma once
// Small panels of the control set that no screen creates yet:
//   NumberPickerView  a horizontal ruler of numbers, one tick per number, read at the middle;
//   NumberPadView     a three-by-three pad of the digits 1 to 9;
//   NumberViewCell    a collection cell showing one number;
//   LightSettingView  a brightness slider with an "Auto" button, reporting an offset in [-1, 1];
//   RotateView        a round rotation panel: a vertical slider over 0 to 360 and an angle field.
// Each reports through its block; built once from the frame it is made with. Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "controls/custom_slider_view.h"
#include "platform/base/notification_center.h"
#include "platform/gfx/color.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/slider.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"

namespace vl {

class NumberPickerView : public ui::View {
public:
    static constexpr long kFirstTag = 3658;
    ~NumberPickerView() override;

    // Called with the number read at the middle on every scroll step, at the end of a drag or a
    // deceleration, and after a tick is tapped.
    std::function<void(long number)> numberBlock;

    const std::vector<double>& numberArray() const { return numberArray_; }
    // Rebuilds the ruler (the previous buttons and ticks go first). An empty list is an empty
    // ruler that reports nothing.
    void setNumberArray(std::vector<double> numbers);
    long number() const { return number_; }
    // Stores the number and scrolls, animated, to the first entry of that integer value (the first
    // entry when none has it).
    void setNumber(long number);

    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::vector<std::shared_ptr<ui::Button>>& buttonArray() const { return buttonArray_; }
    const std::vector<ui::LayerPtr>& shapeArray() const { return shapeArray_; }
    double itemWidth() const { return itemWidth_; }
    double paddingLeft() const { return paddingLeft_; }
    const gfx::Color& itemTintColor() const { return itemTintColor_; }

    // The entry index read at a content offset, clamped to the list (0 for an empty list).
    std::size_t indexAtOffset(double x) const;

protected:
    void setupViews() override;

private:
    class ScrollDelegate;
    void build();
    void scrolled();
    void settled();

    std::vector<double> numberArray_;
    long number_ = 0;
    std::vector<std::shared_ptr<ui::Button>> buttonArray_;
    std::vector<ui::LayerPtr> shapeArray_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ScrollDelegate> delegate_;
    double itemWidth_ = 0, paddingLeft_ = 0;
    gfx::Color itemTintColor_ = gfx::Color::p3(255, 255, 255);
};

class NumberPadView : public ui::View {
public:
    std::function<void(long number)> numberBlock;

    const std::shared_ptr<ui::View>& containerView() const { return containerView_; }
    const std::vector<std::shared_ptr<ui::Button>>& buttonArray() const { return buttonArray_; }
    const gfx::Color& itemTextColor() const { return itemTextColor_; }
    const gfx::Color& itemBgColor() const { return itemBgColor_; }
    long number() const { return number_; }
    // Marks the key of that digit (1 to 9) and no other; another value marks none.
    void setNumber(long number);

    void layoutSubviews() override;

protected:
    void setupViews() override;

private:
    std::shared_ptr<ui::View> containerView_;
    std::vector<std::shared_ptr<ui::Button>> buttonArray_;
    gfx::Color itemTextColor_ = gfx::Color::p3(170, 178, 189);
    gfx::Color itemBgColor_ = gfx::Color::p3(0, 0, 0);
    long number_ = 0;
};

class NumberViewCell : public ui::CollectionViewCell {
public:
    const std::shared_ptr<ui::Label>& numberLabel() const { return numberLabel_; }
    long number() const { return number_; }
    long index() const { return index_; }
    void configWithNumber(long number, long index);
    void showSelectedStatus(bool selected);

protected:
    void setupViews() override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> numberLabel_;
    long number_ = 0, index_ = 0;
};

class LightSettingView : public ui::View {
public:
    // Called with lightness - 1 on every slider change and with 0 after "Auto".
    std::function<void(double offset)> lightnessBlock;

    const std::shared_ptr<ui::Slider>& slider() const { return slider_; }
    const std::shared_ptr<ui::Button>& zeroButton() const { return zeroButton_; }
    double lightness() const { return lightness_; }
    void setLightness(double lightness);
    void resetFrame(const gfx::Rect& frame);

protected:
    void setupViews() override;

private:
    void layoutControls();

    std::shared_ptr<ui::Slider> slider_;
    std::shared_ptr<ui::Button> zeroButton_;
    double lightness_ = 1;
};

class RotateView : public ui::View {
public:
    // The most digits the angle field keeps: the typed angle is not clamped, but stays a number.
    static constexpr std::size_t kMaxAngleDigits = 3;

    ~RotateView() override;

    // Called with the whole angle on every slider step and on every accepted change of the field.
    std::function<void(long angle)> rotateBlock;
    std::function<void()> closeBlock;

    const std::shared_ptr<ui::View>& containerView() const { return containerView_; }
    const std::shared_ptr<CustomSliderView>& slider() const { return slider_; }
    const std::shared_ptr<ui::TextField>& textField() const { return textField_; }
    long angle() const { return angle_; }
    // Clamps to [0, 360], stores it, moves the slider there and shows it as "<angle>º".
    void setAngle(long angle);
    // Closes the keyboard of the angle field.
    void mResignFirstResponder();
    // Disables the sending control and calls closeBlock.
    void closeAction(ui::Control* sender);

protected:
    void setupViews() override;

private:
    class FieldDelegate;
    void sliderChanged(double value);
    void fieldChanged();
    void fieldReturned();

    std::shared_ptr<ui::View> containerView_;
    std::shared_ptr<CustomSliderView> slider_;
    std::shared_ptr<ui::TextField> textField_;
    std::shared_ptr<FieldDelegate> delegate_;
    base::ObserverToken changeToken_;
    long angle_ = 0;
};

}  // namespace vl
