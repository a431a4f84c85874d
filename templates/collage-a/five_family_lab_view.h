#pragma once
// FiveFamilyLabView (lab type 101): five photos on a 7:10 page with wide margins: a top row of two
// photos of equal height (slots 0 and 1, 1:2 and 16:9 at first); below it a left column of two
// 4:3 photos (slots 2 and 3) beside one tall photo filling the right half (slot 4). The layout
// reads the current ratios of slots 0, 1 and 2. The page is 7:10 at first; "Auto" sizes it around
// the photos.

#include <vector>

#include "canvas/lab_settings.h"
#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

struct FiveFamilySettings : LabSettingsModel<FiveFamilySettings, LabSettings> {
    std::vector<double> ratioArray;   // the slots' first ratios, slot order
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("ratioArray", &FiveFamilySettings::ratioArray);
    }
};

class FiveFamilyLabView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 101;
    // [0.5, 16/9, 4/3, 4/3, 0.5625] in single precision.
    static std::vector<double> defaultRatios();
    explicit FiveFamilyLabView(bool thumb = false) : LabSlotTemplate(thumb) {}

    const std::vector<double>& ratioArray() const;
    void setupViews() override;
    LabThumbGeometry thumbGeometry() const override;
    // The editor's canvas (the canvas ratio for a chosen ratio or the paper, else around the
    // photos), with slot 4 re-targeted to the shape of the tall lower-right slot in either case.
    static size_rules::Result canvasSize(const size_rules::Input& in, const std::vector<double>& ratios);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<FiveFamilySettings>(); }
    LabSlotScreenshot::Traits screenshotTraits() const override { return LabSlotScreenshot::Traits::paper(); }
};

}  // namespace vl
