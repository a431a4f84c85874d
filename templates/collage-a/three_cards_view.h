#pragma once
// ThreeCardsView (lab type 55): three upright cards in a row, the middle one raised by spacingY
// (lowered when it is negative); a negative spacing overlaps them, card 2 on top. Too tall for the
// canvas, the cards shrink to the height and the row is centred. Exported as one bitmap.

#include "templates/collage-a/device_card_template.h"

namespace vl {

class ThreeCardsView : public LabDeviceCardTemplate {
public:
    static constexpr LabType kLabType = 55;
    explicit ThreeCardsView(bool thumb = false) : LabDeviceCardTemplate(thumb) {}

    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    gfx::Size layoutCards() override;
    bool layerExport() const override { return false; }
};

}  // namespace vl
