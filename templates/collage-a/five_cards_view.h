#pragma once
// FiveCardsView (lab type 64): a horizontal strip of five upright cards, every other one lowered by
// a fifth of the card height. In the editor the cards are sized by the height, so the strip is
// wider than the view and scrolls sideways; the export holds the whole strip. Exported as a layer
// tree when a device or a shadow is set, else as one bitmap.

#include "templates/collage-a/device_card_template.h"

namespace vl {

class FiveCardsView : public LabDeviceCardTemplate {
public:
    static constexpr LabType kLabType = 64;
    explicit FiveCardsView(bool thumb = false) : LabDeviceCardTemplate(thumb) {}

    // The editor's canvas: two cards across on a phone (five on a tablet), capped at maxHeight,
    // at most `width` wide.
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    gfx::Size layoutCards() override;
    bool layerExport() const override { return device() != nullptr || settings().shadowRadius >= 1; }
    double exportRatio() const override;
};

}  // namespace vl
