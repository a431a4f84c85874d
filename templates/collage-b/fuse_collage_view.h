#pragma once
// FuseCollageView (lab type 53): thirteen photos of different shapes in a fixed mosaic designed
// on a 1600 × 1200 reference canvas (rectArray), scaled by the canvas width ÷ 1600; on the 4:3
// canvas it keeps margins of 60 and 44 reference points and gaps of about 30. The slots are
// rounded by the canvas's corner (5 points).
//
// The export is ⌊ratio × x⌋ × ⌊x⌋ pixels for the requested x (the height takes it), with the
// same-day metadata rule; a clear canvas colour makes the picture carry alpha.

#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

class FuseCollageView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 53;
    static constexpr std::size_t kSlotCount = 13;
    explicit FuseCollageView(bool thumb = false) : LabSlotTemplate(thumb) {}

    // The reference rectangles on the 1600 × 1200 canvas, slot order.
    static const std::vector<gfx::Rect>& rectArray();

    void setupViews() override;
    gfx::Size prepareWithMinWidth(double minWidth) override;

    // The editor's canvas: the canvas ratio at the width offered, capped at the height available.
    static size_rules::Result canvasSize(const size_rules::Input& in);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    LabSlotScreenshot::Traits screenshotTraits() const override;
};

}  // namespace vl
