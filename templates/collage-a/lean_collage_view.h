#pragma once
// LeanCollageView (lab type 36): seven 9:16 photo strips in four staggered columns on an oversized
// content view turned 45 degrees counter-clockwise and clipped by the canvas, so the strips cross
// the picture diagonally. Frames are computed unturned (the turn is undone at the start of every
// layout). The export draws the unturned strips into a transparent bitmap, turns it into the
// content's bounding box and draws that over the background.

#include "canvas/lab_slot_template.h"

namespace vl {

// What the lean collage's export reads beyond the common state: the turned content's bounding box
// in export pixels, the strip size and the placeholder picture of an empty strip.
struct LeanCollageExportState : LabExportState {
    gfx::Rect contentFrame;
    double itemWidth = 0, itemHeight = 0;
    gfx::ImagePtr placeholderImage;
};

class LeanCollageView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 36;
    explicit LeanCollageView(bool thumb = false) : LabSlotTemplate(thumb) {}

    std::shared_ptr<ui::View> contentView;
    double itemWidth = 0, itemHeight = 0;

    // The content size and centre for a canvas of `size` (points or pixels): square (sides within 5)
    // 1.35 x 1.35 about (0.78, 0.75), else 1.18 x 1.28 about (0.60, 0.64), as fractions of the size.
    static gfx::Size contentSize(gfx::Size size);
    static gfx::Point contentCenter(gfx::Size size);

    void setupViews() override;
    // width / canvasRatio, both reduced when the height exceeds maxHeight.
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;
    // The unturned strips of an export of `size` pixels at `scale` pixels per point, from `state`.
    static gfx::ImagePtr contentImageWithSize(LeanCollageExportState& state, gfx::Size size, double scale);

    static void registerLabs();

protected:
    void initView() override;
    LabExportStatePtr makeExportState() const override { return std::make_shared<LeanCollageExportState>(); }
};

}  // namespace vl
