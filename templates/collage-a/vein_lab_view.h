#pragma once
// VeinLabView (lab type 86): six photos in two touching columns whose seams never line up: the
// left column short, short, tall from the top, the right column tall, short, short. The short
// photos have the item ratio (4:3 at first), the tall ones are as wide and twice as high. Slots 0,
// 1 and 3 are the left column, 2, 4 and 5 the right one. The canvas height follows the photos
// ("Auto"); with a fixed canvas ratio the group is scaled to fit and centred.

#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

class VeinLabView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 86;
    explicit VeinLabView(bool thumb = false) : LabSlotTemplate(thumb) {}

    void setupViews() override;
    // The editor's canvas: the canvas ratio when its text names one, else H = 2T + 2 (W0 - 2L) / ir;
    // above the limit W = 2L + ir (Hmax - 2T) / 2.
    static size_rules::Result canvasSize(const size_rules::Input& in);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    // The tall slots 2 and 3 take half the item ratio.
    double slotRatioForItemRatio(long index, double ratio) const override {
        return index == 2 || index == 3 ? ratio * 0.5 : ratio;
    }
    LabSlotScreenshot::Traits screenshotTraits() const override { return LabSlotScreenshot::Traits::plainRounded(); }
};

}  // namespace vl
