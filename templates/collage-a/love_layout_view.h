#pragma once
// LoveLayoutView (lab type 68): eighteen photo slots of different sizes and ratios arranged into a
// heart on a white page: a tall 3:4 photo in the middle (slot 0) with two small 16:9 photos above
// it (1, 2) and a smaller 3:4 photo (3) flanked by two small squares (4, 5) below it, and a wing of
// six slots on each side (even slots left, odd slots mirrored right). Every size comes from one
// unit, taken from the width, or from the height when the page is too short. The page starts at
// the paper ratio 7:10.

#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

class LoveLayoutView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 68;
    static constexpr std::size_t kSlotCount = 18;
    explicit LoveLayoutView(bool thumb = false) : LabSlotTemplate(thumb) {}

    // The crop ratio of slot `index`, each the shape of its slot.
    static double slotRatio(std::size_t index);

    void setupViews() override;
    // The editor's canvas: the canvas ratio for a chosen ratio or the paper, else around the heart.
    static size_rules::Result canvasSize(const size_rules::Input& in);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
};

}  // namespace vl
