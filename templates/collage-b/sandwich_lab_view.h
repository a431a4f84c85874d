#pragma once
// SandwichLabView (lab type 77): one wide photo over two bands of two photos at the item ratio
// (4:3 at first). The columns are half the width between the paddings less one spacing; the top
// photo spans both columns and the spacing, one band high. The block is centred; when it does not
// fit the canvas height it takes the height between the top paddings.
//
// The top slot's crop ratio follows the item ratio as 2 x ratio + 0.01. The slots are bound by
// reloadDataAtIndex (setupViews only frames them); a thumbnail shows the demo photos 1 to 5.

#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

class SandwichLabView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 77;
    static constexpr std::size_t kSlotCount = 5;
    explicit SandwichLabView(bool thumb = false) : LabSlotTemplate(thumb) {}

    void setupViews() override;

    // The editor's canvas: the canvas ratio for a ratio string, else around the three bands
    // (capped at the height available).
    static size_rules::Result canvasSize(const size_rules::Input& in);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    double slotRatioForItemRatio(long index, double ratio) const override { return index == 0 ? 2 * ratio + 0.01 : ratio; }
    LabSlotScreenshot::Traits screenshotTraits() const override { return LabSlotScreenshot::Traits::plain(); }
};

}  // namespace vl
