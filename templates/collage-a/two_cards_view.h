#pragma once
// TwoCardsView (lab type 54): two upright cards leaning towards each other (-15 and +15 degrees),
// each standing and turning on its bottom centre; card 0 overlaps card 1. Cards are 0.7 of the
// canvas height at the card ratio, dressed in the chosen device frame. Exported as a layer tree
// with the canvas shadow on each card.

#include "templates/collage-a/device_card_template.h"

namespace vl {

class TwoCardsView : public LabDeviceCardTemplate {
public:
    static constexpr LabType kLabType = 54;
    explicit TwoCardsView(bool thumb = false) : LabDeviceCardTemplate(thumb) {}

    // The editor's canvas: the canvas ratio, capped at maxHeight.
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    gfx::Size layoutCards() override;
    bool layerExport() const override { return true; }
    bool lastCardFirst() const override { return true; }
};

}  // namespace vl
