#pragma once
// BentoLabView (lab type 85): nine photos of fixed shapes packed into a four-column bento box with
// rounded corners: two tall photos in the first column (slots 0, 1); two small photos (2, 3) over
// one double-width photo (4) in the second and third; a tall and a short photo (5, 6) in the
// fourth; a bottom band of one single (7) and one double-width photo (8). The shapes come from
// itemRatioArray; the canvas is "Auto" (around the grid) or a fixed ratio.

#include <vector>

#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

class BentoLabView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 85;
    static constexpr std::size_t kSlotCount = 9;
    explicit BentoLabView(bool thumb = false) : LabSlotTemplate(thumb) {}

    // [0.625, 2/3, 1.25, 1.25, 1.5, 20/33, 1.5, 1.5, 3] in single precision.
    static const std::vector<double>& itemRatioArray();

    void setupViews() override;
    LabThumbGeometry thumbGeometry() const override;
    // The editor's canvas: the canvas ratio when its text names one; else around the grid, with
    // slots 4 and 8 re-targeted to the real shapes of the double-width photos.
    static size_rules::Result canvasSize(const size_rules::Input& in);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    LabSlotScreenshot::Traits screenshotTraits() const override { return LabSlotScreenshot::Traits::plainRounded(); }
};

}  // namespace vl
