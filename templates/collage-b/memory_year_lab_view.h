#pragma once
// MemoryYearLabView (lab type 104): twelve photos of twelve ratios scattered around a central one
// on a square sheet. The layout follows the canvas width only: it is anchored at the top padding
// and does not adapt to the height (a wider canvas may run past the bottom edge, which clips).

#include "templates/collage-b/ratio_array_lab_view.h"

namespace vl {

class MemoryYearLabView : public RatioArrayLabView {
public:
    static constexpr LabType kLabType = 104;
    explicit MemoryYearLabView(bool thumb = false) : RatioArrayLabView(thumb) {}
    static void registerLabs();

    // The export as a layer tree of each photo's shown part (canvas/slot_layer_export): the
    // scattered slots decode at once and the JPEG is encoded in strips.
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

protected:
    const RatioArrayCreation& creation() const override;
    double contentHeight(double w) const override;
    double contentWidth(double h) const override;
    LabFit fitFor(gfx::Size canvas) const override;
    std::vector<gfx::Rect> placeSlots(const LabFit& fit) const override;
};

}  // namespace vl
