#pragma once
// BubblePaperView: the paper of the bubble wallpaper: thirteen round photos of three sizes
// scattered over a square cluster that slides up and down, over the shared paper background.
//
// Create with ui::make<BubblePaperView>(gfx::Rect{}, thumb), set the frame and call setupViews;
// call setupBackground after changing the background. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "canvas/lab_item_view.h"
#include "toolkit/lab_node.h"
#include "wallpapers/paper_background_view.h"

namespace ui {
class PanGestureRecognizer;
}

namespace vl {

class BubblePaperView : public PaperBackgroundView {
public:
    static constexpr bool kOwnerRunsSetupViews = true;
    static constexpr std::size_t kBubbleCount = 13;

    explicit BubblePaperView(bool thumb = false) : thumb_(thumb) {}

    bool thumb() const { return thumb_; }

    std::int64_t editingIndex = 0;
    std::vector<LabNodePtr> nodeArray;
    std::vector<LabItemViewPtr> itemViewArray;
    std::vector<double> widthRatioArray;     // bubble diameter / cluster side
    std::vector<gfx::Point> ratioCenterArray;  // bubble centre, fractions of the cluster side
    double itemRatio = 1;
    double ratioCenterY = 0.68;              // cluster centre / paper height
    std::shared_ptr<ui::View> contentView;
    double contentWidth = 0;
    std::shared_ptr<ui::PanGestureRecognizer> panGesture;
    std::function<void(const LabNodePtr& node)> photoBlock;

    void setupViews() override;
    void reloadEditingItem();
    void panAction(ui::PanGestureRecognizer& gesture);
    bool shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) override;

    // The bubble table: diameters and centres, in bubble order.
    static const std::vector<double>& bubbleWidthRatios();
    static const std::vector<gfx::Point>& bubbleCenters();

protected:
    void initView() override;

private:
    bool thumb_;
};

}  // namespace vl
