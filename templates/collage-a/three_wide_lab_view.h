#pragma once
// ThreeWideLabView (lab type 88): three wide strip photos (4:1 at first) stacked with equal gaps.
// The canvas ratio is "Auto" at first: the editor sizes the canvas around the strips. On a canvas
// too short for them the strips shrink at their ratio and are centred horizontally; on a taller one
// they keep the padded width and are centred vertically. Exported by the plain grey renderer.

#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

class ThreeWideLabView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 88;
    explicit ThreeWideLabView(bool thumb = false) : LabSlotTemplate(thumb) {}

    void setupViews() override;
    // A quarter of the first strip's width, truncated (0 before the first layout).
    long maxItemSpacing() const override;
    // The editor's canvas: the canvas ratio when its text names one, else three strips in a
    // column: H = 2T + 3 (W0 - 2L) / ir + 2s; above the limit W = 2L + ir (Hmax - 2T - 2s) / 3.
    static size_rules::Result canvasSize(const size_rules::Input& in);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    LabSlotScreenshot::Traits screenshotTraits() const override { return LabSlotScreenshot::Traits::plainGrey(); }
};

}  // namespace vl
