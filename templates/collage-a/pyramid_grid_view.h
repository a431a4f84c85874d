#pragma once
// PyramidGridView (lab type 44): nine photos in a strip of six tracks that alternate a pair of
// small cells with one double cell, three times over: across in layout 0 (six columns), down in
// layout 1 (six rows). The small cells have the item ratio (square at first), the double cells
// half or twice it; the cells touch inside the paddings. The export lays the strip out again in
// whole pixels; an empty slot shows the canvas.

#include "canvas/lab_settings.h"
#include "canvas/lab_slot_template.h"

namespace vl {

struct PyramidSettings : LabSettingsModel<PyramidSettings, LabSettings> {
    std::int64_t layout = 0;   // 0: across; 1: down
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("layout", &PyramidSettings::layout);
    }
};

class PyramidGridView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 44;
    static constexpr std::size_t kSlotCount = 9;
    explicit PyramidGridView(bool thumb = false) : LabSlotTemplate(thumb) {}

    // Slot i is the double cell of its group when i mod 3 is 2.
    static bool doubleCell(std::size_t index) { return index % 3 == 2; }
    // The target ratio of slot `index` for an item ratio and a layout.
    static double slotRatio(std::size_t index, double itemRatio, std::int64_t layout);
    // The nine cells of a strip of small cells w x h from (pl, pt).
    static std::vector<gfx::Rect> cells(std::int64_t layout, double w, double h, double pl, double pt);

    std::int64_t layout() const;
    // A new layout crops every slot again to its role's ratio; the same layout changes nothing.
    void setLayout(std::int64_t layout);

    void setupViews() override;
    gfx::Size prepareWithMinWidth(double minWidth) override;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<PyramidSettings>(); }
    double slotRatioForItemRatio(long index, double ratio) const override;
    LabSlotScreenshot::Traits screenshotTraits() const override;
};

}  // namespace vl
