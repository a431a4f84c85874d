#pragma once
// VideoOptionView: the popup under the video frames screen's option button. A slider sets the
// interval between frames (0.05 to 1 s) and four buttons the largest frame size, whose sizes follow
// the video's orientation; every change goes to the host at once.
//
// Main thread only.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/path.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace vl {

class CustomSliderView;

class VideoOptionView : public ui::View {
public:
    explicit VideoOptionView(double videoRatio) : videoRatio_(videoRatio) {}

    std::function<void(double seconds)> intervalBlock;
    std::function<void(long width, long height)> maxSizeBlock;

    double videoRatio() const { return videoRatio_; }
    double interval() const { return interval_; }
    void setInterval(double seconds);

    const std::shared_ptr<ui::View>& contentView() const { return contentView_; }
    const std::shared_ptr<ui::Label>& intervalLabel() const { return intervalLabel_; }
    const std::shared_ptr<CustomSliderView>& intervalSliderView() const { return intervalSliderView_; }
    const std::shared_ptr<ui::Label>& qualityLabel() const { return qualityLabel_; }
    const std::array<std::shared_ptr<ui::Button>, 4>& qualityButtons() const { return qualityButtons_; }

    // The speech bubble of a w x h popup, its arrow at the top centre.
    static gfx::Path shapePath(double w, double h);
    // The button titles for a video of that width over height.
    static std::array<std::string, 4> qualityTitles(double videoRatio);
    // The interval label's text for a value.
    static std::string intervalText(double seconds);

    void qualityAction(ui::Button& sender);

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    double videoRatio_ = 1;
    double interval_ = 0;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::VisualEffectView> blurBgView_;
    std::shared_ptr<ui::Label> intervalLabel_, qualityLabel_;
    std::shared_ptr<CustomSliderView> intervalSliderView_;
    std::array<std::shared_ptr<ui::Button>, 4> qualityButtons_;
};

}  // namespace vl
