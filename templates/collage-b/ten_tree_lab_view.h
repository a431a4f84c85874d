#pragma once
// TenTreeLabView (lab type 107): ten round photos arranged as a tree in a panel of fixed
// proportions (treeRatio, width / height) on a 7:10 sheet. The panel (bodyView) clips and holds
// the slot views; it takes the full content width, or the full height between the paddings when
// the canvas is too short, and the whole tree scales with its width. frameArray keeps the slots in
// canvas points; the export rounds every photo to a disc and fills an empty slot as a square.
// The slots overlap, so the export draws them in order over each other.

#include "templates/collage-b/ratio_array_lab_view.h"

namespace vl {

class TenTreeLabView : public RatioArrayLabView {
public:
    static constexpr LabType kLabType = 107;
    explicit TenTreeLabView(bool thumb = false) : RatioArrayLabView(thumb) {}
    static void registerLabs();

    double treeRatio = double(0.725f);
    ui::ViewPtr bodyView;

    void setupViews() override;
    // The export as a layer tree: the paper, then the slots in slot order (later ones over earlier
    // ones where they overlap), each photo's shown part decoded at its drawn pixels and cut to a
    // disc. The JPEG is drawn and encoded in strips, never whole.
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

protected:
    void initView() override;
    const RatioArrayCreation& creation() const override;
    double contentHeight(double w) const override;
    double contentWidth(double h) const override;
    std::vector<gfx::Rect> placeSlots(const LabFit& fit) const override;
    LabSlotScreenshot::Traits screenshotTraits() const override;
};

}  // namespace vl
