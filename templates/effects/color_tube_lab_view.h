#pragma once
// ColorTubeLabView (lab type 92): one to nine photos side by side, each centred in a full-height
// column (its tube) coloured from the photo's own dominant colours; with a device every photo sits
// in the device's screen under its frame picture. The strip is as long as its photos need and
// scrolls sideways in the editor; the export shows the whole strip with its longer side at the
// requested width. Tapping a photo shows its picked colours as swatches at the foot of its tube;
// a swatch recolours the tube.
//
// Colours are picked on the high-priority queue from a 320-pixel picture and written into the
// nodes on the main queue; a pick that finishes after the photos were rebuilt is dropped.

#include <cstdint>
#include <memory>
#include <vector>

#include "canvas/lab_settings.h"
#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace ui {
class Button;
class Layer;
}  // namespace ui

namespace vl {

struct ColorTubeSettings : LabSettingsModel<ColorTubeSettings, LabSettings> {
    double contentRatio = 0.8;   // the card's height over the tube's
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("contentRatio", &ColorTubeSettings::contentRatio);
    }
};

struct ColorTubeExportState : LabExportState {
    gfx::ConstBitmapPtr phoneImageRef;
    double screenScale = 1;
};

class ColorTubeLabView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 92;
    explicit ColorTubeLabView(bool thumb = false) : LabSlotTemplate(thumb) {}

    std::vector<std::shared_ptr<ui::View>> containerViewArray;   // the tubes
    std::vector<std::shared_ptr<ui::View>> contentViewArray;     // the card areas
    std::vector<std::shared_ptr<ui::Layer>> phoneLayerArray;
    std::vector<std::shared_ptr<ui::Button>> colorButtonArray;   // the selected photo's swatches
    gfx::ConstBitmapPtr phoneImageRef;

    double contentRatio() const;
    void setContentRatio(double ratio);

    // Rebuilds one tube per node (not in a thumbnail, nor without allowLoadImage).
    void reloadData() override;
    void setupViews() override;
    void setDevice(DeviceModelPtr device) override;
    void setItemCorner(std::int64_t corner) override;
    void setupShadow() override;
    long maxItemSpacing() const override;
    void endEditingView() override;

    // Picks the tube colours of node `index`, or of every node for an index out of range.
    void loadColorAtIndex(long index);
    bool colorsPending() const { return colorsPending_ > 0; }
    // A swatch of the selected tube; an index out of the tube's colours is ignored.
    void colorAction(std::size_t swatch);
    void photoTapped(LabItemView* item);

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    // The dominant colours of a picture as tubes use them: at most 5 bright colours, or [white,
    // black] when it has none.
    static std::vector<gfx::Color> tubeColors(const gfx::ImagePtr& picture);
    // The export size of a strip of `viewSize`: its longer side is trunc(minWidth).
    static gfx::Size exportSize(gfx::Size viewSize, double minWidth);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<ColorTubeSettings>(); }
    LabExportStatePtr makeExportState() const override { return std::make_shared<ColorTubeExportState>(); }

private:
    void buildColumns();
    void removeSwatches();
    double cardRatio() const;
    std::uint64_t colorGeneration_ = 0;
    long colorsPending_ = 0;
};

}  // namespace vl
