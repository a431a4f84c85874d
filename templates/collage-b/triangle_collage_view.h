#pragma once
// TriangleCollageView (lab type 41): six equal photos stacked as a triangle: one in the middle of
// the top row, two meeting at the centre line below it, three across the full width at the
// bottom. Each slot is a third of the width (less the gaps: 1 point in a thumbnail, none in the
// editor) and its height follows the item ratio, so the editor's canvas is exactly three rows.
//
// The export takes the requested width to the shorter side; every photo is cropped to its slot
// and drawn square-cornered; an empty slot shows the canvas. No metadata is carried.

#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

class TriangleCollageView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 41;
    static constexpr std::size_t kSlotCount = 6;
    explicit TriangleCollageView(bool thumb = false) : LabSlotTemplate(thumb) {}

    void setupViews() override;
    gfx::Size prepareWithMinWidth(double minWidth) override;

    // The editor's canvas: three rows of thirds at the item ratio, capped at the height available.
    static size_rules::Result canvasSize(const size_rules::Input& in);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    LabSlotScreenshot::Traits screenshotTraits() const override;
};

}  // namespace vl
