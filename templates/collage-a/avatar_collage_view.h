#pragma once
// AvatarCollageView (lab type 84): six photos on a grid of three by four units: two double tiles
// on the diagonal (slot 0 top left, slot 5 bottom right) and four single ones filling the other
// corners (slots 1 and 2 stacked at the top right, 3 and 4 at the bottom left). Units have the
// item ratio (4:3 at first); the canvas ratio is "Auto", so the editor sizes the canvas around the
// grid, starting from the height it may take.

#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

class AvatarCollageView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 84;
    explicit AvatarCollageView(bool thumb = false) : LabSlotTemplate(thumb) {}

    void setupViews() override;
    // Half the shorter side of the top-left double tile, truncated (0 before the first layout).
    long maxItemCorner() const override;
    // The editor's canvas: the canvas ratio when its text names one; else height first: the whole
    // height, with the width the grid needs, and when that is too wide the width available with
    // the height the grid needs for it.
    static size_rules::Result canvasSize(const size_rules::Input& in);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    LabSlotScreenshot::Traits screenshotTraits() const override {
        return LabSlotScreenshot::Traits::plainWidthRounded();
    }
};

}  // namespace vl
