#pragma once
// FiveSideLabView (lab type 97): five photos on paper: two tall portrait photos at the sides and,
// between them, two small photos side by side above one wide photo. Slot 0 is the left tall photo,
// 1 and 2 the small ones, 3 the wide one under them, 4 the right tall photo. Each slot is cropped
// to its entry of ratioArray; the ratios of slots 0, 1 and 4 drive the layout. The canvas height
// follows the photos ("Auto") unless a canvas ratio or the paper size is chosen.

#include <vector>

#include "canvas/lab_settings.h"
#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

struct FiveSideSettings : LabSettingsModel<FiveSideSettings, LabSettings> {
    std::vector<double> ratioArray;   // the slots' first ratios, slot order
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("ratioArray", &FiveSideSettings::ratioArray);
    }
};

class FiveSideLabView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 97;
    // 9:16, 1:1, 1:1, 16:9, 9:16 as single-precision values.
    static std::vector<double> defaultRatios();
    explicit FiveSideLabView(bool thumb = false) : LabSlotTemplate(thumb) {}

    const std::vector<double>& ratioArray() const;
    void setupViews() override;
    LabThumbGeometry thumbGeometry() const override;
    // The editor's canvas: the canvas ratio for a chosen ratio or the paper, else around the
    // photos; outside the canvas-ratio case slot 3 (the wide photo) gets the ratio of the rule.
    static size_rules::Result canvasSize(const size_rules::Input& in, const std::vector<double>& ratios);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<FiveSideSettings>(); }
    LabSlotScreenshot::Traits screenshotTraits() const override { return LabSlotScreenshot::Traits::paper(); }
};

}  // namespace vl
