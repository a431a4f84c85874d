#pragma once
// ProductThreeView (lab type 75): three phones as tall as a 4:3 canvas, side by side and
// overlapping, the middle one in front; each is dragged up or down, its height kept as the
// fraction centerYArray[i] of the canvas height measured from the bottom. The canvas shows a
// blurred copy of the middle photo until a background is chosen.

#include <vector>

#include "canvas/lab_settings.h"
#include "templates/effects/product_device_template.h"

namespace ui {
class PanGestureRecognizer;
}

namespace vl {

struct ProductThreeSettings : LabSettingsModel<ProductThreeSettings, LabSettings> {
    std::vector<double> centerYArray{double(0.2f), double(0.4f), double(0.3f)};
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("centerYArray", &ProductThreeSettings::centerYArray);
    }
};

class ProductThreeView : public ProductDeviceTemplate {
public:
    static constexpr LabType kLabType = 75;
    explicit ProductThreeView(bool thumb = false) : ProductDeviceTemplate(thumb) {}

    const std::vector<double>& centerYArray() const;

    void setupViews() override;
    // Lays out one phone; nothing for an index out of range.
    void setupViewAtIndex(long index);
    // The vertical drag of the phone whose container the gesture is on.
    void panAction(ui::PanGestureRecognizer& gesture) override;

    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;
    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<ProductThreeSettings>(); }
    void layoutIndex(std::size_t index) override { setupViewAtIndex(long(index)); }
    std::vector<std::size_t> drawOrder() const override { return {0, 2, 1}; }
};

}  // namespace vl
