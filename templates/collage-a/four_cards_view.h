#pragma once
// FourCardsView (lab type 56): four rounded photo cards in a fixed mosaic: a wide 4:3 card across
// the top, and below it two squares stacked on the left beside one tall card on the right. The
// canvas is as tall as the mosaic needs for its width (canvasSizeForWidth); the tall card's ratio
// follows that sizing. The export takes the requested width as its height (RoundedSlotScreenshot).

#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

class FourCardsView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 56;
    // The tall card's first ratio, about 17:36, until the host sizes the canvas.
    static constexpr double kTallRatio = 0.4722222217623098;
    explicit FourCardsView(bool thumb = false) : LabSlotTemplate(thumb) {}

    void setupViews() override;
    // The editor's canvas for an available width and height, and the tall card's ratio with it.
    size_rules::Result canvasSize(double width, double maxHeight) const;
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const { return canvasSize(width, maxHeight).size(); }
    // canvasRatio := viewSize's; (trunc(canvasRatio x minWidth), trunc(minWidth)): minWidth is the height.
    gfx::Size prepareWithMinWidth(double minWidth) override;

    static void registerLabs();

protected:
    void initView() override;
    LabSlotScreenshot::Traits screenshotTraits() const override;
};

}  // namespace vl
