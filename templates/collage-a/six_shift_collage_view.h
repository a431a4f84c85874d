#pragma once
// SixShiftCollageView (lab type 48): six 9:16 photos on a 4:3 white canvas in three columns of two,
// each column shifted against its neighbours (the middle one starts above the top edge), every
// photo on a white tile with a soft drop shadow; the canvas clips what lies outside it. Its export
// draws the shadowed tiles itself, the photos on them rounded by the corner.

#include <memory>
#include <vector>

#include "canvas/lab_slot_template.h"

namespace ui {
class View;
}

namespace vl {

class SixShiftCollageView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 48;
    static constexpr std::size_t kSlotCount = 6;
    explicit SixShiftCollageView(bool thumb = false) : LabSlotTemplate(thumb) {}

    // The tiles, slot order: each carries the shadow and holds its slot view.
    std::vector<std::shared_ptr<ui::View>> shadowViewArray;

    void setupViews() override;
    // The editor's canvas: the canvas ratio for the width, or the height limit.
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    // (trunc(vw / vh x m), trunc(m)): the height is the requested width.
    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    static void registerLabs();

protected:
    void initView() override;
    LabExportStatePtr makeExportState() const override;
};

}  // namespace vl
