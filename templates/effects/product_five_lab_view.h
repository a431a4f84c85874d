#pragma once
// ProductFiveLabView (lab type 83): five phones in three columns: one in the middle, vertically
// centred, and two stacked in each side column, offset half a phone up and down so that they run
// off the canvas's top and bottom. Neighbours are itemSpacing apart.

#include "templates/effects/product_device_template.h"

namespace vl {

class ProductFiveLabView : public ProductDeviceTemplate {
public:
    static constexpr LabType kLabType = 83;
    explicit ProductFiveLabView(bool thumb = false) : ProductDeviceTemplate(thumb) {}

    void setupViews() override;

    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;
    static void registerLabs();

protected:
    void initView() override;
    std::vector<std::size_t> drawOrder() const override { return {0, 1, 2, 3, 4}; }
    // Every photo is drawn near its original's size: the middle one whole, the upper phones' lower
    // halves from the first rows on (their upper halves passed over first) and the lower phones'
    // upper halves from the middle rows on. The upper and lower halves of the canvas are drawn side
    // by side, the middle photo decoded once for each.
    int decodedAheadZones() const override { return 2; }
};

}  // namespace vl
