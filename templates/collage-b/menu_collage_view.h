#pragma once
// MenuCollageView (lab types 42 and 43): nine photos of the one item ratio in three columns of
// three, the middle column shifted half a slot against the outer two: in 42 the middle column
// stands higher (the outer ones start half a slot lower), in 43 it stands lower. One class serves
// both types; the type is given at creation and also keys the editor's instance. A thumbnail shows
// the demo photos 1 to 9.
//
// The export size is the canvas ratio's: the shorter side gets the requested width, both sides
// whole pixels that the render fills exactly. Photos are rounded in proportion only when the
// corner is above 1; a corner of 1 exports square photos although the slot views show it.

#include "templates/collage-b/ratio_array_lab_view.h"

namespace vl {

class MenuCollageView : public RatioArrayLabView {
public:
    static constexpr LabType kUpType = 42;     // the middle column higher
    static constexpr LabType kDownType = 43;   // the middle column lower
    MenuCollageView(LabType labType, bool thumb) : RatioArrayLabView(thumb), labType(labType) {}
    static void registerLabs();

    const LabType labType;

    void setupViews() override;
    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    // The export's pixel size and its pixels per canvas point for a canvas of `viewSize` points.
    static gfx::Size exportSize(gfx::Size viewSize, double minWidth, double* pointScale);

protected:
    void initView() override;
    const RatioArrayCreation& creation() const override;
    double contentHeight(double w) const override;
    double contentWidth(double h) const override;
    std::vector<gfx::Rect> placeSlots(const LabFit& fit) const override;
    double slotRatioForItemRatio(long index, double ratio) const override;

private:
    double itemRatioValue() const;
    // The traits of the frozen export: rounded by height only with a corner above 1.
    static LabSlotScreenshot::Traits exportTraits(const LabExportState& state);
};

}  // namespace vl
