#pragma once
// SixAvatarView (lab type 35): one large square and five small squares on a three-by-three grid
// of unit squares o with the spacing s between them: the large photo (slot 0) covers the top-left
// two by two, slots 1 and 2 stand down the right column, slots 3, 4 and 5 along the bottom row.
//
// The unit takes the width: o = (W − 2s − 2 × left padding) ÷ 3 (the left padding counts for both
// sides, so a right padding other than the left one shifts the slack). When the grid and the top
// and bottom paddings do not fit the height, the unit takes the height instead and the grid is
// placed across by the left and right padding weights; otherwise it starts at the left padding and
// is placed down by the top and bottom weights.
//
// The paddings follow the spacing (3 points; none in a thumbnail). The slots are rounded by the
// canvas's corner, up to half the large photo's shorter side.

#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

class SixAvatarView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 35;
    static constexpr std::size_t kSlotCount = 6;
    explicit SixAvatarView(bool thumb = false) : LabSlotTemplate(thumb) {}

    void setupViews() override;
    // Half the large photo's shorter side, truncated.
    long maxItemCorner() const override;

    // The editor's canvas: the canvas ratio for a ratio string or a paper canvas, else square when
    // the three-column grid fits.
    static size_rules::Result canvasSize(const size_rules::Input& in);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    LabSlotScreenshot::Traits screenshotTraits() const override { return LabSlotScreenshot::Traits::plainWidthRounded(); }
};

}  // namespace vl
