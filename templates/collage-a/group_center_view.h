#pragma once
// GroupCenterView (lab type 69): thirteen square photos on a square canvas: twelve small tiles
// around the border of a 4 x 4 grid and one tile of double size filling its centre. Slots 0-3 are
// the top row, 4, 5 (the centre) and 6 the second row, 7 and 8 the sides of the third row, 9-12
// the bottom row. The bottom row sits on the bottom edge and the right column on the right edge,
// so a canvas taller than its natural height opens a gap above the bottom row.

#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

class GroupCenterView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 69;
    static constexpr std::size_t kSlotCount = 13;
    explicit GroupCenterView(bool thumb = false) : LabSlotTemplate(thumb) {}

    void setupViews() override;
    // The editor's canvas: c = (W0 - 2L - 2s) / 4, H = 2T + 4c + 3s; above the limit the height is
    // the limit and W = 2L + (Hmax - 2T - 4s) + 3s.
    static size_rules::Result canvasSize(const size_rules::Input& in);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
};

}  // namespace vl
