#pragma once
// FusePaperView: the paper of the fuse wallpaper: twelve portrait photos in a four by four grid
// without its corners, odd columns half a photo lower, the grid tilted by 30 degrees and reaching
// past the paper's edges, on black, under a black fade over the lower part.
//
// Create with ui::make<FusePaperView>(gfx::Rect{}, thumb), set the frame and call setupViews.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "canvas/lab_item_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/view.h"
#include "toolkit/lab_node.h"

namespace vl {

class FusePaperView : public ui::View {
public:
    static constexpr bool kOwnerRunsSetupViews = true;

    explicit FusePaperView(bool thumb = false) : thumb_(thumb) {}

    bool thumb() const { return thumb_; }
    bool right() const { return right_; }
    // Replaces the grid's rotation: +30 degrees with true, -30 with false.
    void setRight(bool right);

    std::int64_t editingIndex = 0;
    std::vector<LabNodePtr> nodeArray;
    std::vector<LabItemViewPtr> itemViewArray;
    double itemRatio = 0.75;
    std::int64_t row = 4, column = 4;
    std::vector<std::int64_t> indexArray;    // the grid cells holding photos, in item order
    double itemWidth = 0;                    // photo width on a screen-wide paper
    double itemSpacingRatio = 0.04;
    std::shared_ptr<ui::View> contentView;
    std::shared_ptr<ui::GradientLayer> bottomGradientLayer;
    std::function<void(const LabNodePtr& node)> photoBlock;

    void setupViews() override;
    void reloadEditingItem();

protected:
    void initView() override;

private:
    bool thumb_;
    bool right_ = false;
};

}  // namespace vl
