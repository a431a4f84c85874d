#pragma once
// WatermarkLabView (lab type 4): the catalogue tile of the batch watermark tool: a
// white 3:4 card with the device watermark badge near its bottom.
// It only draws: no slots the user fills, no export and no editor set-up.

#include <memory>
#include <vector>

#include "canvas/lab_base_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

namespace vl {

class WatermarkLabView : public LabBaseView {
public:
    static constexpr LabType kLabType = 4;
    explicit WatermarkLabView(bool thumb = true) : LabBaseView(thumb) {}

    std::shared_ptr<ui::ImageView> badgeView;
    double badgeRatio = 1;   // the badge picture's width / height

    // The badge frame in a W x H tile for a picture of that ratio.
    static gfx::Rect badgeFrame(gfx::Size tile, double badgeRatio);

    void setupViews() override;

    static void registerLabs();

protected:
    void initView() override;
};

}  // namespace vl
