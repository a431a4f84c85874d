#pragma once
// ThreeLeanView (lab type 90): three tall photos side by side in a band that fades out towards
// its foot: the middle one upright and in front, the side ones turned 10 degrees outwards and
// lowered so that their feet run past the band. Neighbours overlap by ratioSpacing of a card's
// width. With a device every photo sits in the device's screen under its frame picture; without
// one the cards are rounded by the item corner.
//
// The export is a layer tree rendered at the screen scale: the band with its fade, the cards in
// the order 0, 2, 1 (the middle one on top), no shadow. The shorter side is the requested width.

#include <memory>
#include <vector>

#include "canvas/lab_settings.h"
#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace ui {
class GradientLayer;
class Layer;
}  // namespace ui

namespace vl {

struct ThreeLeanSettings : LabSettingsModel<ThreeLeanSettings, LabSettings> {
    double ratioSpacing = 0.25;   // overlap of neighbours over a card's width
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("ratioSpacing", &ThreeLeanSettings::ratioSpacing);
    }
};

struct ThreeLeanExportState : LabExportState {
    std::vector<gfx::Rect> boundsArray;     // card bounds, points
    std::vector<gfx::Point> centerArray;    // card centres in the band, points
    gfx::Rect bodyFrame;
    std::vector<double> maskLocations;
    gfx::ConstBitmapPtr phoneImageRef;
    double screenScale = 1;
};

class ThreeLeanView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 90;
    static constexpr std::size_t kSlotCount = 3;
    explicit ThreeLeanView(bool thumb = false) : LabSlotTemplate(thumb) {}

    std::shared_ptr<ui::View> bodyView;                   // the band
    std::shared_ptr<ui::GradientLayer> bodyMaskLayer;     // its fade
    std::vector<std::shared_ptr<ui::View>> containerViewArray;
    std::vector<std::shared_ptr<ui::Layer>> phoneLayerArray;
    std::vector<gfx::Point> centerArray;
    std::vector<gfx::Rect> boundsArray;
    gfx::ConstBitmapPtr phoneImageRef;
    gfx::Rect bodyFrame;

    double ratioSpacing() const;
    // Stores the spacing; the next layout uses it.
    void setRatioSpacing(double spacing);
    // The card ratio: the device's frame ratio, else the item ratio.
    double cardRatio() const;

    void setDevice(DeviceModelPtr device) override;
    void setupShadow() override;
    void setupViews() override;

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    static size_rules::Result canvasSize(const size_rules::Input& in, double cardRatio, double ratioSpacing);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<ThreeLeanSettings>(); }
    LabExportStatePtr makeExportState() const override { return std::make_shared<ThreeLeanExportState>(); }
};

}  // namespace vl
