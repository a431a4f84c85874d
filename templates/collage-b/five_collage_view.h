#pragma once
// FiveCollageView (lab type 33): five photos of fixed shapes in two bands. With L the unit length
// (the width between the paddings less one spacing), the top band holds two 8:6 photos stacked
// (slots 0, 1) beside a tall one (slot 2), the bottom band a narrow 4:12 (slot 3) beside a wide
// 10:12 (slot 4), each band 6/7 of L high in units of L/14. The block is centred; when it does not
// fit the canvas height it takes the height between the top paddings.
//
// The needed height counts one spacing although the bands stack two spacings high, so the bottom
// margin of the editor's "Auto" canvas is the top padding less one spacing.
//
// The tall slot's crop ratio belongs to the size rule: the editor and the catalogue set it from
// their own width each time they size the canvas (only when it changes).

#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

class FiveCollageView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 33;
    static constexpr std::size_t kSlotCount = 5;
    explicit FiveCollageView(bool thumb = false) : LabSlotTemplate(thumb) {}

    // 4:3, 4:3, 1, 1:3, 5:6 in single precision.
    static const std::vector<double>& slotRatios();

    void setupViews() override;

    // The editor's canvas (the five-collage rule, the tall slot's ratio included).
    static size_rules::Result canvasSize(const size_rules::Input& in);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    LabSlotScreenshot::Traits screenshotTraits() const override { return LabSlotScreenshot::Traits::plainGrey(); }
};

}  // namespace vl
