#pragma once
// FishDiamondView (lab type 67): seven photos, each shown through a diamond (a square turned 45
// degrees): one large diamond in the middle of a wide canvas and three of half its size on each
// side, two stacked against its side corner and one further out at mid-height. Each slot view is a
// square masked by a diamond shape layer, on screen and again in the export, which is built as a
// layer tree on the worker. A tap anywhere in a slot's square selects it; where squares overlap,
// the later slot is on top.

#include <memory>
#include <vector>

#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace ui {
class ShapeLayer;
}

namespace vl {

class FishDiamondView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 67;
    static constexpr std::size_t kSlotCount = 7;
    explicit FishDiamondView(bool thumb = false) : LabSlotTemplate(thumb) {}

    std::vector<std::shared_ptr<ui::ShapeLayer>> shapeLayerArray;   // the masks, slot order

    // The diamond inscribed in a w x h box: its corners at the midpoints of the sides.
    static gfx::Path diamondPath(double w, double h);
    // The seven squares on a W x H canvas: the large diamond's side D (sized from the width, and
    // from the height as well when `heightBound` and it would not fit between the paddings).
    static std::vector<gfx::Rect> slotFrames(gfx::Size canvas, double pl, double pt, double s, bool heightBound);
    // Whether the canvas takes a chosen ratio or the paper (then the figure fits its height too).
    bool fixedCanvas() const;

    void setupViews() override;
    // The editor's canvas: a chosen ratio or the paper by the canvas ratio rule; "Auto" from the
    // width (the figure and the paddings), capped by the height limit.
    static size_rules::Result canvasSize(const size_rules::Input& in);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    static void registerLabs();

protected:
    void initView() override;
    LabExportStatePtr makeExportState() const override;
};

}  // namespace vl
