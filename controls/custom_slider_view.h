#pragma once
// CustomSliderView: a capsule track with an accent-green fill that ends at an invisible drag
// handle; the value is written inside the fill (whole number, percentage or one decimal, then an
// optional unit). GradientSliderView: a two-handle range slider over a bar that fades from clear
// to white between the handles.
//
// Create both at their final size. Set the range, numberType and unitString first: they take
// effect at the next setValue() or drag. Only the handle takes drags; taps on the track do nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/gesture.h"
#include "platform/ui/layer.h"
#include "platform/ui/pan.h"
#include "platform/ui/tap.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"

namespace vl {

class CustomSliderView : public ui::View, public ui::GestureRecognizerDelegate {
public:
    // Called at every step of a drag, and with the last value once more when it ends.
    std::function<void(double value)> valueChangedBlock;
    // Called when a drag ends (not when it is cancelled), after valueChangedBlock.
    std::function<void(double value)> valueEndBlock;

    double minimumValue() const { return minimumValue_; }
    void setMinimumValue(double v) { minimumValue_ = v; }
    // 100 whenever the stored maximum is 0 or less.
    double maximumValue() const { return maximumValue_ > 0 ? maximumValue_ : 100; }
    void setMaximumValue(double v) { maximumValue_ = v; }
    double value() const { return value_; }
    // Stores the value as given (no clamping, no rounding), places handle and fill, rewrites the
    // text. Calls no block.
    void setValue(double value);
    const std::string& unitString() const { return unitString_; }
    void setUnitString(const std::string& unit) { unitString_ = unit; }
    // 0 whole number, 1 percentage of a 0..1 value, 2 one decimal, anything else no text.
    std::int64_t numberType() const { return numberType_; }
    void setNumberType(std::int64_t type) { numberType_ = type; }
    bool vertical() const { return vertical_; }
    std::int64_t padding() const { return padding_; }

    const std::shared_ptr<ui::View>& progressView() const { return progressView_; }
    const std::shared_ptr<ui::TextField>& dotTextField() const { return dotTextField_; }
    const std::shared_ptr<ui::View>& dotView() const { return dotView_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapGesture() const { return tapGesture_; }

    // The value text for a value in the given style and unit.
    static std::string valueText(double value, std::int64_t numberType, const std::string& unit);

protected:
    void initView() override;
    void setupViews() override;
    void layoutSubviews() override { setupViews(); }

private:
    void handlePan(ui::PanGestureRecognizer& pan);
    void placeFill();
    void writeText(double value);
    double length() const;     // along the travel
    double thickness() const;  // across it
    double handleLength() const;
    double fraction() const;

    std::shared_ptr<ui::View> progressView_;
    std::shared_ptr<ui::TextField> dotTextField_;
    std::shared_ptr<ui::View> dotView_;
    std::shared_ptr<ui::PanGestureRecognizer> pan_;
    std::shared_ptr<ui::TapGestureRecognizer> tapGesture_;
    double minimumValue_ = 0;
    double maximumValue_ = 0;
    double value_ = 0;
    std::string unitString_;
    std::int64_t numberType_ = 0;
    bool vertical_ = false;
    std::int64_t padding_ = 2;
};

class GradientSliderView : public ui::View {
public:
    static constexpr double kHandleWidth = 16;

    // Called while the matching handle is dragged, with its new fraction.
    std::function<void(double value)> startValueBlock;
    std::function<void(double value)> endValueBlock;

    double startValue() const { return startValue_; }
    void setStartValue(double v) { startValue_ = v; }
    double endValue() const { return endValue_; }
    void setEndValue(double v) { endValue_ = v; }

    // Places bar, gradient and handles for the current frame and values; the host calls it after
    // setting both values (there is no layout pass of its own).
    void setupViews() override;

    const std::shared_ptr<ui::View>& progressView() const { return progressView_; }
    const std::shared_ptr<ui::GradientLayer>& gradientLayer() const { return gradientLayer_; }
    const std::shared_ptr<ui::View>& startDotView() const { return startDotView_; }
    const std::shared_ptr<ui::View>& endDotView() const { return endDotView_; }

protected:
    void initView() override;

private:
    void handlePan(ui::PanGestureRecognizer& pan, bool start);

    std::shared_ptr<ui::View> progressView_;
    std::shared_ptr<ui::GradientLayer> gradientLayer_;
    std::shared_ptr<ui::View> startDotView_;
    std::shared_ptr<ui::View> endDotView_;
    double startValue_ = 0;
    double endValue_ = 0;
};

}  // namespace vl
